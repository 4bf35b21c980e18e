// The real window: the game's 640x480 screen shown in an SDL window, filling the
// largest 4:3 area of it, SDL's key and text events turned into the bytes of a PC
// keyboard and its button presses into presses on the picture.
// The window is drawn through its window surface with framebuffer acceleration off,
// so that no renderer (and no software GL stack) is ever loaded.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#ifdef ZIRVANEL_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/backend.h"
#include "screen/graphics.h"
#include "screen/icon.h"
#include "screen/keymap.h"
#include "screen/pointer.h"

namespace {

SDL_Window* window = nullptr;
bool videoUp = false;
bool fullscreen = false;
int windowedWidth = ScreenWidth, windowedHeight = ScreenHeight;  // the size before fullscreen
int windowedX = 0, windowedY = 0;                                // and the place
bool fullscreenByHand = false;  // fullscreen with no window manager to ask
// Set by window events while they are drained; the window is drawn once afterwards.
bool redrawPending = false;

// The last picture the game presented, for redrawing the window when it is exposed
// or resized while the game waits.
uint8_t shown[ScreenHeight][ScreenWidth];

// SDL gives a key that has a character twice: a key event, then a text event. Keys
// whose byte comes from the key event (Enter, the keypad's digits, Ctrl and Alt
// combinations) set this, so that the text event that may follow is dropped.
bool dropNextText = false;

void PushByte(uint8_t byte) { PushKeyPress(&byte, 1); }

void PushExtended(uint8_t scanCode) {
    const uint8_t bytes[2] = {KeyExtended, scanCode};
    PushKeyPress(bytes, 2);
}

void PushKey(keymap::Key key) { PushKeyPress(keymap::KeyBytes[key].bytes, keymap::KeyBytes[key].count); }

// The window's keys without a character, by their place on the keyboard.
struct NamedKey {
    SDL_Scancode scancode;
    keymap::Key key;
};
constexpr NamedKey NamedKeys[] = {
    {SDL_SCANCODE_UP, keymap::Up},          {SDL_SCANCODE_LEFT, keymap::Left},
    {SDL_SCANCODE_RIGHT, keymap::Right},    {SDL_SCANCODE_DOWN, keymap::Down},
    {SDL_SCANCODE_HOME, keymap::Home},      {SDL_SCANCODE_END, keymap::End},
    {SDL_SCANCODE_PAGEUP, keymap::PageUp},  {SDL_SCANCODE_PAGEDOWN, keymap::PageDown},
    {SDL_SCANCODE_INSERT, keymap::Insert},  {SDL_SCANCODE_DELETE, keymap::Delete},
    {SDL_SCANCODE_F1, keymap::F1},          {SDL_SCANCODE_F2, keymap::F2},
    {SDL_SCANCODE_F3, keymap::F3},          {SDL_SCANCODE_F4, keymap::F4},
    {SDL_SCANCODE_F5, keymap::F5},          {SDL_SCANCODE_F6, keymap::F6},
    {SDL_SCANCODE_F7, keymap::F7},          {SDL_SCANCODE_F8, keymap::F8},
    {SDL_SCANCODE_F9, keymap::F9},          {SDL_SCANCODE_F10, keymap::F10},
    {SDL_SCANCODE_F12, keymap::F12},        {SDL_SCANCODE_RETURN, keymap::Enter},
    {SDL_SCANCODE_RETURN2, keymap::Enter},  {SDL_SCANCODE_KP_ENTER, keymap::Enter},
    {SDL_SCANCODE_BACKSPACE, keymap::Backspace}, {SDL_SCANCODE_ESCAPE, keymap::Escape},
    {SDL_SCANCODE_TAB, keymap::Tab},
};

// The key of a scancode, or KeyCount for one that types a character or nothing.
keymap::Key FindKey(SDL_Scancode scancode) {
    for (const NamedKey& named : NamedKeys)
        if (named.scancode == scancode) return named.key;
    return keymap::KeyCount;
}

// The letter or digit of the main block a scancode is: 'A'..'Z', '0'..'9', or 0.
char PlaceOf(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return static_cast<char>('A' + (key - SDL_SCANCODE_A));
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return static_cast<char>('1' + (key - SDL_SCANCODE_1));
    if (key == SDL_SCANCODE_0) return '0';
    return 0;
}

// The keypad's digit keys give their digit whatever the NumLock state.
char KeypadDigit(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return static_cast<char>('1' + (key - SDL_SCANCODE_KP_1));
    if (key == SDL_SCANCODE_KP_0) return '0';
    return 0;
}

// Where the picture lies in the window: the largest 4:3 area that fits, centred, with
// black around it. At a whole factor each picture pixel is an even square block.
// Between whole factors the picture is as if blown up by the next whole factor and
// brought down to the area with linear filtering: blocks stay sharp, and only the
// window pixels that straddle two picture pixels mix their colours.
struct Layout {
    int surfaceWidth = 0, surfaceHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int scale = 0;  // the whole factor, or 0 between factors
};
Layout layout;

// Each window column (or row) of the area: the picture column it shows, and the weight
// out of 256 of the next column mixed in.
struct Tap {
    uint16_t source;
    uint16_t weight;
};
std::vector<Tap> columnTaps, rowTaps;

void MakeTaps(std::vector<Tap>& taps, int size, int pictureSize) {
    taps.resize(static_cast<size_t>(size));
    const int factor = (size + pictureSize - 1) / pictureSize;  // the next whole factor
    const double ratio = static_cast<double>(factor) * pictureSize / size;
    const int lastBig = factor * pictureSize - 1;
    for (int i = 0; i < size; ++i) {
        // The centre of window pixel i in the blown-up picture, and the two blown-up
        // pixels either side of it.
        double u = (i + 0.5) * ratio - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(lastBig));
        const int below = std::min(static_cast<int>(u), lastBig);
        const int above = std::min(below + 1, lastBig);
        const int source = below / factor;
        int weight = 0;
        if (above / factor != source) weight = static_cast<int>((u - below) * 256 + 0.5);
        taps[static_cast<size_t>(i)] = {static_cast<uint16_t>(source), static_cast<uint16_t>(std::min(weight, 256))};
    }
}

// Lays the picture out in a surface of the given size; true when that changed it.
bool PlacePicture(int surfaceWidth, int surfaceHeight) {
    if (surfaceWidth == layout.surfaceWidth && surfaceHeight == layout.surfaceHeight) return false;
    Layout l;
    l.surfaceWidth = surfaceWidth;
    l.surfaceHeight = surfaceHeight;
    if (static_cast<long long>(surfaceWidth) * 3 <= static_cast<long long>(surfaceHeight) * 4) {
        l.width = surfaceWidth;
        l.height = surfaceWidth * 3 / 4;
    } else {
        l.height = surfaceHeight;
        l.width = surfaceHeight * 4 / 3;
    }
    l.width = std::max(l.width, 1);
    l.height = std::max(l.height, 1);
    if (l.width % ScreenWidth == 0 && l.height == l.width / ScreenWidth * ScreenHeight) l.scale = l.width / ScreenWidth;
    l.left = (surfaceWidth - l.width) / 2;
    l.top = (surfaceHeight - l.height) / 2;
    layout = l;
    MakeTaps(columnTaps, l.width, ScreenWidth);
    MakeTaps(rowTaps, l.height, ScreenHeight);
    return true;
}

// The picture's rows (or columns) first..end-1 cover these window rows of the area.
void WindowSpan(const std::vector<Tap>& taps, int first, int end, int& windowFirst, int& windowEnd) {
    windowFirst = static_cast<int>(taps.size());
    windowEnd = 0;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
        const int a = taps[static_cast<size_t>(i)].source;
        const int b = taps[static_cast<size_t>(i)].weight > 0 ? a + 1 : a;
        if (b >= first && a < end) {
            windowFirst = std::min(windowFirst, i);
            windowEnd = i + 1;
        }
    }
}

// The colours of the window's format, and the shifts to build mixed ones.
struct Colours {
    Uint32 pure[16];
    uint64_t pairs[16];
    int rShift, gShift, bShift;
    Uint32 alpha;
};

Colours ColoursOf(const SDL_PixelFormat* format) {
    Colours c{};
    for (int i = 0; i < 16; ++i) {
        c.pure[i] = SDL_MapRGB(format, PaletteRgb[3 * i], PaletteRgb[3 * i + 1], PaletteRgb[3 * i + 2]);
        c.pairs[i] = (static_cast<uint64_t>(c.pure[i]) << 32) | c.pure[i];
    }
    c.rShift = format->Rshift;
    c.gShift = format->Gshift;
    c.bShift = format->Bshift;
    c.alpha = format->Amask;
    return c;
}

// Window pixels columnFirst..columnEnd-1 of the area's row y, between whole factors.
void DrawMixedRow(Uint32* out, int y, int columnFirst, int columnEnd, const Colours& colours) {
    const Tap row = rowTaps[static_cast<size_t>(y)];
    const uint8_t* upper = shown[row.source];
    const uint8_t* lower = shown[std::min(row.source + 1, ScreenHeight - 1)];
    for (int x = columnFirst; x < columnEnd; ++x) {
        const Tap column = columnTaps[static_cast<size_t>(x)];
        const int next = std::min(column.source + 1, ScreenWidth - 1);
        if (row.weight == 0 && column.weight == 0) {
            *out++ = colours.pure[upper[column.source] & 15];
            continue;
        }
        // Four picture pixels mixed by the two weights, channel by channel.
        const uint8_t* a = &PaletteRgb[3 * (upper[column.source] & 15)];
        const uint8_t* b = &PaletteRgb[3 * (upper[next] & 15)];
        const uint8_t* c = &PaletteRgb[3 * (lower[column.source] & 15)];
        const uint8_t* d = &PaletteRgb[3 * (lower[next] & 15)];
        const int wx = column.weight, wy = row.weight;
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            const int top = a[i] * (256 - wx) + b[i] * wx;
            const int bottom = c[i] * (256 - wx) + d[i] * wx;
            channel[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
        }
        *out++ = (static_cast<Uint32>(channel[0]) << colours.rShift) | (static_cast<Uint32>(channel[1]) << colours.gShift) |
                 (static_cast<Uint32>(channel[2]) << colours.bShift) | colours.alpha;
    }
}

// Draws the picture's rows first..end-1 and columns left..right-1 into the window
// surface, and gives the window rectangle they cover.
SDL_Rect DrawPictureBox(SDL_Surface* surface, int first, int end, int leftColumn, int rightColumn) {
    SDL_Rect box = {0, 0, 0, 0};
    int rowFirst, rowEnd, columnFirst, columnEnd;
    if (layout.scale > 0) {
        rowFirst = first * layout.scale;
        rowEnd = end * layout.scale;
        columnFirst = leftColumn * layout.scale;
        columnEnd = rightColumn * layout.scale;
    } else {
        WindowSpan(rowTaps, first, end, rowFirst, rowEnd);
        WindowSpan(columnTaps, leftColumn, rightColumn, columnFirst, columnEnd);
    }
    if (rowFirst >= rowEnd || columnFirst >= columnEnd) return box;
    const Colours colours = ColoursOf(surface->format);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    auto rowStart = [&](int y) {
        return reinterpret_cast<Uint32*>(base + static_cast<ptrdiff_t>(layout.top + y) * surface->pitch) + layout.left;
    };
    if (layout.scale > 0) {
        const int scale = layout.scale;
        for (int y = first; y < end; ++y) {
            Uint32* row = rowStart(y * scale) + columnFirst;
            Uint32* out = row;
            if (scale == 2) {
                // The usual scale, done a pixel pair at a time.
                for (int x = leftColumn; x < rightColumn; ++x) {
                    std::memcpy(out, &colours.pairs[shown[y][x] & 15], sizeof(uint64_t));
                    out += 2;
                }
            } else {
                for (int x = leftColumn; x < rightColumn; ++x) {
                    const Uint32 colour = colours.pure[shown[y][x] & 15];
                    for (int i = 0; i < scale; ++i) *out++ = colour;
                }
            }
            const size_t bytes = static_cast<size_t>(out - row) * sizeof(Uint32);
            for (int i = 1; i < scale; ++i)
                std::memcpy(reinterpret_cast<uint8_t*>(row) + static_cast<ptrdiff_t>(i) * surface->pitch, row, bytes);
        }
    } else {
        for (int y = rowFirst; y < rowEnd; ++y) DrawMixedRow(rowStart(y) + columnFirst, y, columnFirst, columnEnd, colours);
    }
    box = {layout.left + columnFirst, layout.top + rowFirst, columnEnd - columnFirst, rowEnd - rowFirst};
    return box;
}

// An unusual window format: SDL converts and scales, slowly but correctly.
void DrawConverted(SDL_Surface* surface) {
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormatFrom(shown, ScreenWidth, ScreenHeight, 8, ScreenWidth, SDL_PIXELFORMAT_INDEX8);
    if (picture == nullptr) return;
    SDL_Color colours[16];
    for (int c = 0; c < 16; ++c) colours[c] = {PaletteRgb[3 * c], PaletteRgb[3 * c + 1], PaletteRgb[3 * c + 2], 255};
    SDL_SetPaletteColors(picture->format->palette, colours, 0, 16);
    SDL_Rect target = {layout.left, layout.top, layout.width, layout.height};
    SDL_BlitScaled(picture, nullptr, surface, &target);
    SDL_FreeSurface(picture);
}

// Paints the whole window: the picture and the black around it.
void DrawWindow(SDL_Surface* surface) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const int right = layout.left + layout.width, bottom = layout.top + layout.height;
    const SDL_Rect margins[4] = {
        {0, 0, surface->w, layout.top},                      // above
        {0, bottom, surface->w, surface->h - bottom},        // below
        {0, layout.top, layout.left, layout.height},         // left
        {right, layout.top, surface->w - right, layout.height},  // right
    };
    for (const SDL_Rect& margin : margins)
        if (margin.w > 0 && margin.h > 0) SDL_FillRect(surface, &margin, black);
    if (surface->format->BytesPerPixel != 4) {
        DrawConverted(surface);
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    DrawPictureBox(surface, 0, ScreenHeight, 0, ScreenWidth);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void ShowWindow() {
    redrawPending = false;
    if (window == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    PlacePicture(surface->w, surface->h);
    DrawWindow(surface);
    SDL_UpdateWindowSurface(window);
}

// The runs of picture rows that differ between the new picture and the one shown,
// each with the columns that differ in it; a run ends at a row that is the same.
struct Band {
    int first, end, left, right;
};
constexpr int MaxBands = 16;

int ChangedBands(const uint8_t* pixels, Band* bands) {
    int count = 0;
    for (int y = 0; y < ScreenHeight; ++y) {
        const uint8_t* now = pixels + static_cast<ptrdiff_t>(y) * ScreenWidth;
        if (std::memcmp(now, shown[y], ScreenWidth) == 0) continue;
        int left = 0, right = ScreenWidth;
        while (now[left] == shown[y][left]) ++left;
        while (now[right - 1] == shown[y][right - 1]) --right;
        // A row goes on the band above it; with too many bands, the last one reaches on
        // over the rows between.
        if (count > 0 && (bands[count - 1].end == y || count == MaxBands)) {
            Band& band = bands[count - 1];
            band.end = y + 1;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
        } else {
            bands[count++] = {y, y + 1, left, right};
        }
    }
    return count;
}

// Shows the new picture: only the window rectangles of what changed, unless the
// whole window must be drawn again.
void PresentPicture(const uint8_t* pixels) {
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || redrawPending || PlacePicture(surface->w, surface->h) ||
        surface->format->BytesPerPixel != 4) {
        std::memcpy(shown, pixels, sizeof shown);
        ShowWindow();
        return;
    }
    Band bands[MaxBands];
    const int count = ChangedBands(pixels, bands);
    if (count == 0) return;
    std::memcpy(shown, pixels, sizeof shown);
    SDL_Rect rects[MaxBands];
    int shownRects = 0;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (int i = 0; i < count; ++i) {
        const SDL_Rect box = DrawPictureBox(surface, bands[i].first, bands[i].end, bands[i].left, bands[i].right);
        if (box.w > 0 && box.h > 0) rects[shownRects++] = box;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (shownRects > 0) SDL_UpdateWindowSurfaceRects(window, rects, shownRects);
}

// A loop that draws and shows frames with no wait for input between them (the closing
// screen) hands its frames to a second thread, and goes on drawing while the frame is
// laid out in the window and copied to the window system; a frame shown before a wait
// (a key's answer) is shown at once by the game's own thread. This is done on X alone:
// there SDL's window surface is an image in shared memory put by Xlib, which SDL has
// made safe for threads, and nothing ties a window to the thread that made it. The two
// threads still never use SDL's video at once: once it has handed a frame over, the
// game's thread leaves SDL alone until the frame is shown. Its looks at the input are
// skipped meanwhile (what came in waits in the queue for the next look), and anything
// else it does with the window first waits for the frame.
struct Presenter {
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
    bool busy = false;  // a frame handed over and not yet shown
    bool stop = false;
    uint8_t frame[ScreenHeight][ScreenWidth];  // the picture as it was handed over

    void Run() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [this] { return busy || stop; });
            if (stop) return;
            held.unlock();
            PresentPicture(&frame[0][0]);
            held.lock();
            busy = false;
            changed.notify_all();
        }
    }

    // Waits until the frame handed over, if any, is shown.
    void Finish() {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return !busy; });
    }

    bool Showing() {
        std::lock_guard<std::mutex> held(lock);
        return busy;
    }

    // Copies the picture for the thread to show; first waits for the last frame, so
    // that a window system too slow for the loop's frames holds the loop back and its
    // frames are spaced out.
    void HandOver(const uint8_t* pixels) {
        if (!thread.joinable()) thread = std::thread([this] { Run(); });
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [this] { return !busy; });
            std::memcpy(frame, pixels, sizeof frame);
            busy = true;
        }
        changed.notify_all();
    }

    void Stop() {
        if (!thread.joinable()) return;
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [this] { return !busy; });
            stop = true;
        }
        changed.notify_all();
        thread.join();
        stop = false;
    }

    ~Presenter() { Stop(); }
};
Presenter presenter;
bool presenterAllowed = false;  // the window is an X one
bool waitedSinceShown = true;   // the game has waited for input since its last frame

#ifdef ZIRVANEL_X11
// The X display and window under SDL's window, when it is an X one.
bool GetXWindow(::Display*& display, ::Window& xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return display != nullptr;
}
#endif

// Whether a window manager looks after the window: without one (a bare X server) no
// one answers SDL's request for fullscreen, and the window is laid over the display
// by hand.
bool HasWindowManager() {
#ifdef ZIRVANEL_X11
    ::Display* display = nullptr;
    ::Window xWindow = 0;
    if (!GetXWindow(display, xWindow)) return true;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
#else
    return true;
#endif
}

// Back from fullscreen the window gets its old size again explicitly: without a
// window manager SDL would go on believing it still covers the desktop.
void ToggleFullscreen() {
    if (!fullscreen) {
        SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
        SDL_GetWindowPosition(window, &windowedX, &windowedY);
        fullscreenByHand = !HasWindowManager();
    }
    fullscreen = !fullscreen;
    if (fullscreenByHand) {
        SDL_Rect bounds = {0, 0, windowedWidth, windowedHeight};
        if (fullscreen) SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds);
        const int x = fullscreen ? bounds.x : windowedX, y = fullscreen ? bounds.y : windowedY;
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_SetWindowPosition(window, x, y);
    } else {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullscreen) SDL_SetWindowSize(window, windowedWidth, windowedHeight);
    }
    redrawPending = true;
}

void HandleKeyDown(const SDL_KeyboardEvent& event) {
    const SDL_Scancode key = event.keysym.scancode;
    const Uint16 mod = event.keysym.mod;
    const bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
    dropNextText = true;

    // The fullscreen toggle belongs to the window; the game never sees it.
    if ((enter && (mod & KMOD_ALT)) || key == SDL_SCANCODE_F11) {
        if (event.repeat == 0) ToggleFullscreen();
        return;
    }
    if (char digit = KeypadDigit(key)) {
        PushByte(static_cast<uint8_t>(digit));
        return;
    }
    if (key == SDL_SCANCODE_KP_PERIOD && (mod & KMOD_NUM) == 0) {
        PushKey(keymap::Delete);  // the keypad's Del
        return;
    }
    if (const keymap::Key named = FindKey(key); named != keymap::KeyCount) {
        PushKey(named);
        return;
    }
    // Ctrl with a letter gives its control code, Ctrl with anything else nothing.
    if (mod & KMOD_CTRL) {
        const SDL_Keycode symbol = event.keysym.sym;
        if (symbol >= SDLK_a && symbol <= SDLK_z) PushByte(static_cast<uint8_t>(symbol - SDLK_a + 1));
        return;
    }
    // The left Alt with a letter or digit is an extended key, as on the PC. The right
    // Alt is left alone: on many keyboards it types characters (AltGr).
    if (mod & KMOD_LALT) {
        if (const uint8_t code = keymap::AltCode(PlaceOf(key))) PushExtended(code);
        return;
    }
    // Any other key types its character through the text event that follows.
    dropNextText = false;
}

void HandleText(const char* text) {
    if (dropNextText) {
        dropNextText = false;
        return;
    }
    while (*text != '\0')
        if (uint8_t byte = keymap::ToCodePage(keymap::NextCharacter(text))) PushByte(byte);
}

// A press of the left or right button, at the picture pixel under the pointer.
void HandleButton(const SDL_MouseButtonEvent& event) {
    // A resize that came in the same batch of events is laid out before the press is
    // placed on the picture.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr && PlacePicture(surface->w, surface->h)) redrawPending = true;
    if (event.which == SDL_TOUCH_MOUSEID || layout.width <= 0 || layout.height <= 0) return;
    const int button = event.button == SDL_BUTTON_LEFT ? PointerLeft : event.button == SDL_BUTTON_RIGHT ? PointerRight : 0;
    const int x = event.x - layout.left, y = event.y - layout.top;
    if (button == 0 || x < 0 || y < 0 || x >= layout.width || y >= layout.height) return;
    PushPointerPress(x * ScreenWidth / layout.width, y * ScreenHeight / layout.height, button);
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            EndProgram(1);
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    EndProgram(1);
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    redrawPending = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            HandleKeyDown(event.key);
            break;
        case SDL_TEXTINPUT:
            HandleText(event.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
            HandleButton(event.button);
            break;
        default:
            break;
    }
}

void DrainEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
    if (redrawPending) ShowWindow();
}

// Drivers that show nothing; SDL falls back to them when there is no display.
bool IsBlindDriver(const char* driver) {
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
           SDL_strcasecmp(driver, "evdev") == 0;
}

// Whether the Wayland driver could reach a compositor at all. Without a runtime
// folder its library writes an error to standard error while SDL merely probes it.
bool CanReachWayland() {
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    return SDL_getenv("WAYLAND_SOCKET") != nullptr || (display != nullptr && display[0] == '/') ||
           (runtime != nullptr && runtime[0] != '\0');
}

// Unless SDL_VIDEODRIVER names the drivers to try, SDL tries every driver with a
// screen, in its own order, and none that shows nothing.
bool ChooseDrivers() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0') return true;
    static char drivers[256];
    drivers[0] = '\0';
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || IsBlindDriver(driver)) continue;
        if (SDL_strcasecmp(driver, "wayland") == 0 && !CanReachWayland()) continue;
        if (drivers[0] != '\0') SDL_strlcat(drivers, ",", sizeof drivers);
        SDL_strlcat(drivers, driver, sizeof drivers);
    }
    if (drivers[0] == '\0') return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    return true;
}

// A window on a driver that shows nothing is no screen, unless SDL_VIDEODRIVER asked
// for that driver by name.
bool IsScreenDriver(const char* driver) {
    if (driver == nullptr) return false;
    if (!IsBlindDriver(driver)) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const size_t length = std::strlen(driver);
    for (const char* p = asked; p != nullptr && *p != '\0';) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
        p = comma != nullptr ? comma + 1 : nullptr;
    }
    return false;
}

// Dead keys (and the Compose key) with the letters and signs of the code page.
constexpr char ComposeTable[] = R"(
<dead_acute> <a> : "á"
<dead_acute> <e> : "é"
<dead_acute> <i> : "í"
<dead_acute> <o> : "ó"
<dead_acute> <u> : "ú"
<dead_acute> <E> : "É"
<dead_acute> <space> : "'"
<dead_grave> <a> : "à"
<dead_grave> <e> : "è"
<dead_grave> <i> : "ì"
<dead_grave> <o> : "ò"
<dead_grave> <u> : "ù"
<dead_grave> <space> : "`"
<dead_grave> <dead_grave> : "`"
<dead_circumflex> <a> : "â"
<dead_circumflex> <e> : "ê"
<dead_circumflex> <i> : "î"
<dead_circumflex> <o> : "ô"
<dead_circumflex> <u> : "û"
<dead_circumflex> <space> : "^"
<dead_circumflex> <dead_circumflex> : "^"
<dead_diaeresis> <a> : "ä"
<dead_diaeresis> <e> : "ë"
<dead_diaeresis> <i> : "ï"
<dead_diaeresis> <o> : "ö"
<dead_diaeresis> <u> : "ü"
<dead_diaeresis> <y> : "ÿ"
<dead_diaeresis> <A> : "Ä"
<dead_diaeresis> <O> : "Ö"
<dead_diaeresis> <U> : "Ü"
<dead_diaeresis> <space> : "\""
<dead_tilde> <n> : "ñ"
<dead_tilde> <N> : "Ñ"
<dead_tilde> <space> : "~"
<dead_tilde> <dead_tilde> : "~"
<dead_cedilla> <c> : "ç"
<dead_cedilla> <C> : "Ç"
<dead_abovering> <a> : "å"
<dead_abovering> <A> : "Å"
<dead_abovering> <space> : "°"
<Multi_key> <apostrophe> <a> : "á"
<Multi_key> <apostrophe> <e> : "é"
<Multi_key> <apostrophe> <i> : "í"
<Multi_key> <apostrophe> <o> : "ó"
<Multi_key> <apostrophe> <u> : "ú"
<Multi_key> <apostrophe> <E> : "É"
<Multi_key> <grave> <a> : "à"
<Multi_key> <grave> <e> : "è"
<Multi_key> <grave> <i> : "ì"
<Multi_key> <grave> <o> : "ò"
<Multi_key> <grave> <u> : "ù"
<Multi_key> <asciicircum> <a> : "â"
<Multi_key> <asciicircum> <e> : "ê"
<Multi_key> <asciicircum> <i> : "î"
<Multi_key> <asciicircum> <o> : "ô"
<Multi_key> <asciicircum> <u> : "û"
<Multi_key> <asciicircum> <2> : "²"
<Multi_key> <quotedbl> <a> : "ä"
<Multi_key> <quotedbl> <e> : "ë"
<Multi_key> <quotedbl> <i> : "ï"
<Multi_key> <quotedbl> <o> : "ö"
<Multi_key> <quotedbl> <u> : "ü"
<Multi_key> <quotedbl> <y> : "ÿ"
<Multi_key> <quotedbl> <A> : "Ä"
<Multi_key> <quotedbl> <O> : "Ö"
<Multi_key> <quotedbl> <U> : "Ü"
<Multi_key> <asciitilde> <n> : "ñ"
<Multi_key> <asciitilde> <N> : "Ñ"
<Multi_key> <comma> <c> : "ç"
<Multi_key> <comma> <C> : "Ç"
<Multi_key> <o> <a> : "å"
<Multi_key> <o> <A> : "Å"
<Multi_key> <o> <o> : "°"
<Multi_key> <s> <s> : "ß"
<Multi_key> <a> <e> : "æ"
<Multi_key> <A> <E> : "Æ"
<Multi_key> <question> <question> : "¿"
<Multi_key> <exclam> <exclam> : "¡"
<Multi_key> <less> <less> : "«"
<Multi_key> <greater> <greater> : "»"
<Multi_key> <plus> <minus> : "±"
<Multi_key> <1> <2> : "½"
<Multi_key> <1> <4> : "¼"
<Multi_key> <L> <minus> : "£"
<Multi_key> <Y> <equal> : "¥"
<Multi_key> <c> <bar> : "¢"
)";

// The X library composes dead keys from the locale's table of some 6000 sequences,
// and reading it takes longer than all the rest of opening the window. The game can
// show only the characters of its code page, so unless the user has a table of his
// own it is given one of just those, in a file that lives in memory for the run.
void UseSmallComposeTable() {
    static bool done = false;
    if (done) return;
    done = true;
    if (SDL_getenv("XCOMPOSEFILE") != nullptr) return;
    if (const char* home = SDL_getenv("HOME")) {
        const std::string own = std::string(home) + "/.XCompose";
        if (access(own.c_str(), F_OK) == 0) return;
    }
    const int file = memfd_create("compose", MFD_CLOEXEC);
    if (file < 0) return;
    const size_t size = sizeof ComposeTable - 1;
    if (write(file, ComposeTable, size) != static_cast<ssize_t>(size)) {
        close(file);
        return;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(file);
    setenv("XCOMPOSEFILE", name.c_str(), 1);
}

// The display the pointer is on, or the first.
int PointerDisplay() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const SDL_Point pointer = {x, y};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) return d;
    }
    return 0;
}

// The largest whole scale at which the picture fits the display's usable area.
int StartScale(int display, SDL_Rect& usable) {
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));
}

// Events the game has no use for would only wake it while it waits for a key.
constexpr Uint32 IgnoredEvents[] = {
    SDL_KEYUP,        SDL_TEXTEDITING, SDL_TEXTEDITING_EXT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP,
    SDL_MOUSEWHEEL,   SDL_FINGERDOWN,  SDL_FINGERUP,        SDL_FINGERMOTION, SDL_DROPFILE,
    SDL_DROPTEXT,     SDL_DROPBEGIN,   SDL_DROPCOMPLETE,
};

// The game's icon at every size it is drawn in. On X the window gets them all, for
// the title bar, the task list and the window switcher to take each the size they
// show; elsewhere it gets the largest.
void SetIcon() {
    constexpr int Largest = IconSizes[std::size(IconSizes) - 1];
    std::vector<uint8_t> rgba(static_cast<size_t>(Largest) * Largest * 4);
#ifdef ZIRVANEL_X11
    ::Display* display = nullptr;
    ::Window xWindow = 0;
    if (GetXWindow(display, xWindow)) {
        // Each size as its width, its height and its pixels as ARGB, one to a long.
        std::vector<unsigned long> property;
        for (int size : IconSizes) {
            DrawIcon(size, rgba.data());
            property.push_back(static_cast<unsigned long>(size));
            property.push_back(static_cast<unsigned long>(size));
            for (int i = 0; i < size * size; ++i) {
                const uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
                property.push_back((static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                                   (static_cast<unsigned long>(p[1]) << 8) | p[2]);
            }
        }
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        XChangeProperty(display, xWindow, icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
        XFlush(display);
        return;
    }
#endif
    DrawIcon(Largest, rgba.data());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), Largest, Largest, 32, Largest * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

enum class Opened { Yes, No, NoSurface };

// Opens the window, its surface drawn in software, or through SDL's renderer when
// accelerated (which loads a GL stack).
Opened OpenWindow(bool accelerated) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!ChooseDrivers()) return Opened::No;
    UseSmallComposeTable();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Opened::No;
    videoUp = true;
    if (!IsScreenDriver(SDL_GetCurrentVideoDriver())) {
        BackendClose();
        return Opened::No;
    }
    for (Uint32 type : IgnoredEvents) SDL_EventState(type, SDL_IGNORE);

    SDL_Rect usable = {0, 0, ScreenWidth, ScreenHeight};
    const int display = PointerDisplay();
    int scale = StartScale(display, usable);
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    window = SDL_CreateWindow("Zirvanel", centred, centred, ScreenWidth * scale, ScreenHeight * scale,
                              SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        BackendClose();
        return Opened::No;
    }
    // The frame the window manager puts around the window must fit the desktop too.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (scale > 1 && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        (ScreenWidth * scale + left + right > usable.w || ScreenHeight * scale + top + bottom > usable.h)) {
        --scale;
        SDL_SetWindowSize(window, ScreenWidth * scale, ScreenHeight * scale);
        SDL_SetWindowPosition(window, centred, centred);
    }
    // A smaller window shows the whole picture scaled down.
    SDL_SetWindowMinimumSize(window, ScreenWidth / 4, ScreenHeight / 4);
    if (SDL_GetWindowSurface(window) == nullptr) {
        BackendClose();
        return Opened::NoSurface;
    }
    std::memset(shown, 0, sizeof shown);
    layout = Layout{};
    fullscreen = false;
    dropNextText = false;
    SetIcon();
    SDL_StartTextInput();
#ifdef ZIRVANEL_X11
    presenterAllowed = SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
#endif
    waitedSinceShown = true;
    return Opened::Yes;
}

}  // namespace

bool BackendOpen() {
    const Opened opened = OpenWindow(false);
    // Some drivers (Wayland's) have no software surface of their own.
    if (opened == Opened::NoSurface) return OpenWindow(true) == Opened::Yes;
    return opened == Opened::Yes;
}

void BackendClose() {
    presenter.Stop();
    presenterAllowed = false;
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    if (videoUp) SDL_Quit();
    videoUp = false;
}

void BackendPresent(const uint8_t* pixels) {
    const bool drawingLoop = !waitedSinceShown;
    waitedSinceShown = false;
    if (drawingLoop && presenterAllowed) {
        presenter.HandOver(pixels);
        return;
    }
    presenter.Finish();
    PresentPicture(pixels);
}

void BackendPollKeys() {
    if (presenter.Showing()) return;
    DrainEvents();
}

void BackendWaitKeys() {
    waitedSinceShown = true;
    presenter.Finish();
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 0) HandleEvent(event);
    DrainEvents();
}

uint32_t BackendMilliseconds() { return SDL_GetTicks(); }

void BackendEnd(int code, std::string_view report) {
    BackendClose();
    if (!report.empty()) {
        // The report is in the code page; the terminal reads UTF-8.
        const std::string text = keymap::ToUtf8(report);
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    std::exit(code);
}
