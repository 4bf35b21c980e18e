// Presenting the game's pictures in the window, from the game's thread or a second
// one; the rules of the two threads are in screen/sdl/present.h.
#include "screen/sdl/present.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "screen/sdl/window.h"

namespace sdl {

namespace {

// The last picture the game presented, for redrawing the window when it is exposed
// or resized while the game waits, and where it lies in the window.
uint8_t shown[ScreenHeight][ScreenWidth];
PictureLayout layout;
// Set by window events while they are drained; the window is drawn once afterwards.
bool redrawPending = false;

PixelColours ColoursOf(const SDL_PixelFormat* format) {
    PixelColours c{};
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

// Draws the picture's rows first..end-1 and columns left..right-1 into the window
// surface, and gives the window rectangle they cover.
SDL_Rect DrawPictureBox(SDL_Surface* surface, int first, int end, int left, int right) {
    const WindowBox box = DrawPictureBox(layout, shown, static_cast<uint8_t*>(surface->pixels), surface->pitch,
                                         ColoursOf(surface->format), first, end, left, right);
    return {box.x, box.y, box.w, box.h};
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
        {0, 0, surface->w, layout.top},                          // above
        {0, bottom, surface->w, surface->h - bottom},            // below
        {0, layout.top, layout.left, layout.height},             // left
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
    SDL_Window* window = GameWindow();
    if (window == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    PlacePicture(layout, surface->w, surface->h);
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
// whole window must be drawn again. Called by either thread (see present.h).
void PresentPicture(const uint8_t* pixels) {
    SDL_Window* window = GameWindow();
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || redrawPending || PlacePicture(layout, surface->w, surface->h) ||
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

// The second thread and its hand-over.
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

    // Copies the picture for the thread to show; first waits for the last frame.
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

}  // namespace

void StartPresenting() {
    std::memset(shown, 0, sizeof shown);
    layout = PictureLayout{};
#ifdef ZIRVANEL_X11
    presenterAllowed = SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
#endif
    waitedSinceShown = true;
}

void StopPresenting() {
    presenter.Stop();
    presenterAllowed = false;
}

void PresentFrame(const uint8_t* pixels) {
    const bool drawingLoop = !waitedSinceShown;
    waitedSinceShown = false;
    if (drawingLoop && presenterAllowed) {
        presenter.HandOver(pixels);
        return;
    }
    presenter.Finish();
    PresentPicture(pixels);
}

bool FrameInFlight() { return presenter.Showing(); }

void EndDrawingLoop() {
    waitedSinceShown = true;
    presenter.Finish();
}

void AskRedraw() { redrawPending = true; }

void RedrawIfAsked() {
    if (redrawPending) ShowWindow();
}

const PictureLayout& FitPicture() {
    SDL_Window* window = GameWindow();
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface != nullptr && PlacePicture(layout, surface->w, surface->h)) redrawPending = true;
    return layout;
}

}  // namespace sdl
