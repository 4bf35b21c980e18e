// The real window: the game's 640x480 screen shown in an SDL window, scaled by a whole
// factor, and SDL's key and text events turned into the bytes of a PC keyboard.
// The window is drawn through its window surface with framebuffer acceleration off,
// so that no renderer (and no software GL stack) is ever loaded.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/backend.h"
#include "screen/graphics.h"

namespace {

SDL_Window* window = nullptr;
bool videoUp = false;
bool fullscreen = false;
int windowedWidth = ScreenWidth, windowedHeight = ScreenHeight;  // the size before fullscreen
// Set by window events while they are drained; the window is drawn once afterwards.
bool redrawPending = false;

// The last picture the game presented, for redrawing the window when it is exposed
// or resized while the game waits.
uint8_t shown[ScreenHeight][ScreenWidth];

// SDL gives a key that has a character twice: a key event, then a text event. Keys
// whose byte comes from the key event (Enter, the keypad's digits, Ctrl and Alt
// combinations) set this, so that the text event that may follow is dropped.
bool dropNextText = false;

// Unicode of the code page's bytes 0x80..0xFF; the bytes 0x20..0x7E are ASCII.
constexpr uint16_t UpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88 ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8 ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8 Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8 ° ∙ · √ ⁿ ² ■ no-break space
};

// The code page byte of a typed character, or 0 when the code page lacks it. The
// glyphs of 0x01..0x1F and 0x7F are not typed characters: those bytes are the
// keyboard's control keys (13 Enter, 8 Backspace, 27 Escape).
uint8_t ToCodePage(uint32_t unicode) {
    if (unicode >= 0x20 && unicode <= 0x7E) return static_cast<uint8_t>(unicode);
    for (int i = 0; i < 128; ++i)
        if (UpperHalf[i] == unicode) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

// Reads one UTF-8 character at text, advancing it; 0 for a malformed sequence.
uint32_t NextCharacter(const char*& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t c = *p++;
    int more = 0;
    if (c >= 0xF0 && c < 0xF8) {
        c &= 0x07;
        more = 3;
    } else if (c >= 0xE0) {
        c &= 0x0F;
        more = 2;
    } else if (c >= 0xC0) {
        c &= 0x1F;
        more = 1;
    } else if (c >= 0x80) {
        c = 0;
    }
    for (; more > 0; --more) {
        if ((*p & 0xC0) != 0x80) {
            c = 0;
            break;
        }
        c = (c << 6) | (*p++ & 0x3F);
    }
    text = reinterpret_cast<const char*>(p);
    return c;
}

void PushByte(uint8_t byte) { PushKeyPress(&byte, 1); }

void PushExtended(uint8_t scanCode) {
    const uint8_t bytes[2] = {KeyExtended, scanCode};
    PushKeyPress(bytes, 2);
}

// Keys without a character and the second byte the PC gives for each.
struct ExtendedKey {
    SDL_Scancode key;
    uint8_t code;
};
constexpr ExtendedKey ExtendedKeys[] = {
    {SDL_SCANCODE_UP, 72},        {SDL_SCANCODE_LEFT, 75},      {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_HOME, 71},      {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_PAGEUP, 73},    {SDL_SCANCODE_PAGEDOWN, 81},  {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_DELETE, 83},    {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},        {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},        {SDL_SCANCODE_F7, 65},        {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},        {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_F12, 134},
};

// Keys whose one byte is a control code rather than a typed character.
constexpr ExtendedKey ControlKeys[] = {
    {SDL_SCANCODE_RETURN, KeyEnter},    {SDL_SCANCODE_RETURN2, KeyEnter}, {SDL_SCANCODE_KP_ENTER, KeyEnter},
    {SDL_SCANCODE_BACKSPACE, KeyBackspace}, {SDL_SCANCODE_ESCAPE, KeyEscape}, {SDL_SCANCODE_TAB, 9},
};

// The PC's second byte for Alt and a letter, by letter (the key's place on the board).
constexpr uint8_t AltLetterCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

uint8_t FindKey(const ExtendedKey* table, int count, SDL_Scancode key) {
    for (int i = 0; i < count; ++i)
        if (table[i].key == key) return table[i].code;
    return 0;
}

// The keypad's digit keys give their digit whatever the NumLock state.
char KeypadDigit(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return static_cast<char>('1' + (key - SDL_SCANCODE_KP_1));
    if (key == SDL_SCANCODE_KP_0) return '0';
    return 0;
}

// Paints the last picture into the window surface, whole and centred, at the largest
// whole scale that fits, with black around it.
void DrawWindow() {
    if (window == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    const int scale = std::max(1, std::min(surface->w / ScreenWidth, surface->h / ScreenHeight));
    const int width = ScreenWidth * scale;
    const int height = ScreenHeight * scale;
    const int left = (surface->w - width) / 2;
    const int top = (surface->h - height) / 2;

    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect margins[4] = {
        {0, 0, surface->w, top},                                   // above
        {0, top + height, surface->w, surface->h - top - height},  // below
        {0, top, left, height},                                    // left
        {left + width, top, surface->w - left - width, height},   // right
    };
    for (const SDL_Rect& margin : margins)
        if (margin.w > 0 && margin.h > 0) SDL_FillRect(surface, &margin, black);

    if (surface->format->BytesPerPixel != 4) {
        // An unusual window format: let SDL convert, slowly but correctly.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(shown, ScreenWidth, ScreenHeight, 8, ScreenWidth,
                                                                  SDL_PIXELFORMAT_INDEX8);
        if (picture == nullptr) return;
        SDL_Color colours[16];
        for (int c = 0; c < 16; ++c)
            colours[c] = {PaletteRgb[3 * c], PaletteRgb[3 * c + 1], PaletteRgb[3 * c + 2], 255};
        SDL_SetPaletteColors(picture->format->palette, colours, 0, 16);
        SDL_Rect target = {left, top, width, height};
        SDL_BlitScaled(picture, nullptr, surface, &target);
        SDL_FreeSurface(picture);
        return;
    }

    Uint32 colours[16];
    for (int c = 0; c < 16; ++c)
        colours[c] = SDL_MapRGB(surface->format, PaletteRgb[3 * c], PaletteRgb[3 * c + 1], PaletteRgb[3 * c + 2]);
    uint64_t pairs[16];
    for (int c = 0; c < 16; ++c) pairs[c] = (static_cast<uint64_t>(colours[c]) << 32) | colours[c];
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // Only a window smaller than the picture (scale 1) cuts it; the cut is centred too.
    const int firstColumn = std::max(0, -left);
    const int endColumn = std::min(ScreenWidth, (surface->w - left) / scale);
    const int firstRow = std::max(0, -top);
    const int endRow = std::min(ScreenHeight, (surface->h - top) / scale);
    auto* base = static_cast<uint8_t*>(surface->pixels);
    for (int y = firstRow; y < endRow; ++y) {
        auto* row = reinterpret_cast<Uint32*>(base + static_cast<ptrdiff_t>(top + y * scale) * surface->pitch) +
                    left + firstColumn * scale;
        Uint32* out = row;
        if (scale == 2) {
            // The usual scale, done a pixel pair at a time: the copy to the window is
            // the dearest part of the closing screen's frames.
            for (int x = firstColumn; x < endColumn; ++x) {
                std::memcpy(out, &pairs[shown[y][x] & 15], sizeof(uint64_t));
                out += 2;
            }
        } else {
            for (int x = firstColumn; x < endColumn; ++x) {
                const Uint32 colour = colours[shown[y][x] & 15];
                for (int i = 0; i < scale; ++i) *out++ = colour;
            }
        }
        const size_t bytes = static_cast<size_t>(out - row) * sizeof(Uint32);
        for (int i = 1; i < scale; ++i)
            std::memcpy(reinterpret_cast<uint8_t*>(row) + static_cast<ptrdiff_t>(i) * surface->pitch, row, bytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void ShowWindow() {
    DrawWindow();
    if (window != nullptr) SDL_UpdateWindowSurface(window);
    redrawPending = false;
}

// Back from fullscreen the window gets its old size again explicitly: without a
// window manager SDL would go on believing it still covers the desktop.
void ToggleFullscreen() {
    if (!fullscreen) SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen) SDL_SetWindowSize(window, windowedWidth, windowedHeight);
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
        PushExtended(83);  // the keypad's Del
        return;
    }
    if (uint8_t byte = FindKey(ControlKeys, std::size(ControlKeys), key)) {
        PushByte(byte);
        return;
    }
    if (uint8_t code = FindKey(ExtendedKeys, std::size(ExtendedKeys), key)) {
        PushExtended(code);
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
        if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) PushExtended(AltLetterCodes[key - SDL_SCANCODE_A]);
        if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) PushExtended(static_cast<uint8_t>(120 + (key - SDL_SCANCODE_1)));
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
        if (uint8_t byte = ToCodePage(NextCharacter(text))) PushByte(byte);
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

// The largest whole scale at which the picture fits the desktop's usable area.
int StartScale(SDL_Rect& usable) {
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));
}

// Events the game has no use for would only wake it while it waits for a key.
constexpr Uint32 IgnoredEvents[] = {
    SDL_KEYUP,           SDL_TEXTEDITING,    SDL_TEXTEDITING_EXT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN,
    SDL_MOUSEBUTTONUP,   SDL_MOUSEWHEEL,     SDL_FINGERDOWN,      SDL_FINGERUP,    SDL_FINGERMOTION,
    SDL_DROPFILE,        SDL_DROPTEXT,       SDL_DROPBEGIN,       SDL_DROPCOMPLETE,
};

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
    int scale = StartScale(usable);
    window = SDL_CreateWindow("Zirvanel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth * scale,
                              ScreenHeight * scale, SDL_WINDOW_RESIZABLE);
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
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_SetWindowMinimumSize(window, ScreenWidth, ScreenHeight);
    if (SDL_GetWindowSurface(window) == nullptr) {
        BackendClose();
        return Opened::NoSurface;
    }
    std::memset(shown, 0, sizeof shown);
    fullscreen = false;
    dropNextText = false;
    SDL_StartTextInput();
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
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    if (videoUp) SDL_Quit();
    videoUp = false;
}

void BackendPresent(const uint8_t* pixels) {
    std::memcpy(shown, pixels, sizeof shown);
    ShowWindow();
}

void BackendPollKeys() { DrainEvents(); }

void BackendWaitKeys() {
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 0) HandleEvent(event);
    DrainEvents();
}

uint32_t BackendMilliseconds() { return SDL_GetTicks(); }

void BackendEnd(int code, std::string_view report) {
    BackendClose();
    if (!report.empty()) {
        // The report is in the code page; the terminal reads UTF-8.
        for (char c : report) {
            const auto byte = static_cast<uint8_t>(c);
            const uint32_t unicode = byte < 0x80 ? byte : UpperHalf[byte - 0x80];
            if (unicode < 0x80) {
                std::fputc(static_cast<int>(unicode), stderr);
            } else if (unicode < 0x800) {
                std::fputc(static_cast<int>(0xC0 | (unicode >> 6)), stderr);
                std::fputc(static_cast<int>(0x80 | (unicode & 0x3F)), stderr);
            } else {
                std::fputc(static_cast<int>(0xE0 | (unicode >> 12)), stderr);
                std::fputc(static_cast<int>(0x80 | ((unicode >> 6) & 0x3F)), stderr);
                std::fputc(static_cast<int>(0x80 | (unicode & 0x3F)), stderr);
            }
        }
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    std::exit(code);
}
