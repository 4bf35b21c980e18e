// The web page: the game's 640x480 screen painted on the page's canvas, the browser's
// key events turned into the bytes of a PC keyboard exactly as the SDL window turns
// its own, and the game's waits turned into yields to the browser (the program is
// built with emscripten's asyncify, so a wait here suspends the whole call stack).
// The saved games live in a folder of the browser's persistent storage, mounted and
// read back by web/page.js before the program starts; the page's buttons, its scaling
// and its end panel are in web/page.js as well.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "screen/backend.h"
#include "screen/graphics.h"

namespace {

// Where the page keeps the saved games (the program's current folder), and the new
// game's template as the page ships it.
constexpr const char* GamesFolder = "/parties";
constexpr const char* ShippedTemplate = "/modele/ZIRVAN2.IND";
constexpr const char* TemplateName = "ZIRVAN2.IND";

// A drawing loop gives the browser its turn at least this often.
constexpr double YieldMilliseconds = 16;

// The last picture shown, to paint only the rows that changed, and its RGBA form.
uint8_t shown[ScreenHeight][ScreenWidth];
uint32_t rgba[ScreenHeight][ScreenWidth];
bool shownValid = false;
double lastYield = 0;
bool leftAltDown = false;

// Unicode of the code page's bytes 0x80..0xFF, as the window has it; 0x20..0x7E are ASCII.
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
// bytes below 0x20 and 0x7F are the keyboard's control keys, never typed characters.
uint8_t ToCodePage(uint32_t unicode) {
    if (unicode >= 0x20 && unicode <= 0x7E) return static_cast<uint8_t>(unicode);
    for (int i = 0; i < 128; ++i)
        if (UpperHalf[i] == unicode) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

// The one character a key's name stands for ("é", "A"), or 0 for a named key
// ("Shift", "Dead") or a malformed name.
uint32_t SingleCharacter(const char* name) {
    const auto* p = reinterpret_cast<const unsigned char*>(name);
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
        return 0;
    }
    for (; more > 0; --more) {
        if ((*p & 0xC0) != 0x80) return 0;
        c = (c << 6) | (*p++ & 0x3F);
    }
    return *p == '\0' ? c : 0;
}

// Wakes the game when it waits for a key (web/page.js keeps the waiting promise).
EM_JS(void, WakeGame, (), { if (Module.zirvanelWake) Module.zirvanelWake(); });
// Suspends the game until WakeGame.
EM_ASYNC_JS(void, AwaitInput, (), { await new Promise(function(wake) { Module.zirvanelWake = wake; }); Module.zirvanelWake = null; });
// Gives the browser one frame: it paints and handles its events meanwhile.
EM_ASYNC_JS(void, AwaitFrame, (), { await new Promise(function(next) { requestAnimationFrame(function() { next(); }); }); });
// Suspends the game for good: the page has shown its end.
EM_ASYNC_JS(void, AwaitNothing, (), { await new Promise(function() {}); });
EM_JS(void, PaintRows, (const uint32_t* pixels, int firstRow, int rowCount), {
    Module.zirvanelPage.paint(pixels, firstRow, rowCount);
});
EM_JS(void, ShowEnd, (int code, const char* report), {
    Module.zirvanelPage.showEnd(code, UTF8ToString(report));
});
EM_JS(void, ToggleFullscreen, (), { Module.zirvanelPage.toggleFullscreen(); });

void PushByte(uint8_t byte) {
    PushKeyPress(&byte, 1);
    WakeGame();
}

void PushExtended(uint8_t scanCode) {
    const uint8_t bytes[2] = {KeyExtended, scanCode};
    PushKeyPress(bytes, 2);
    WakeGame();
}

// Keys without a character, by their place on the keyboard (KeyboardEvent.code), and
// the second byte the PC gives for each. F5, F11 and F12 belong to the browser.
struct NamedKey {
    const char* code;
    uint8_t byte;
};
constexpr NamedKey ExtendedKeys[] = {
    {"ArrowUp", 72}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"ArrowDown", 80}, {"Home", 71},
    {"End", 79},     {"PageUp", 73},    {"PageDown", 81},   {"Insert", 82},    {"Delete", 83},
    {"F1", 59},      {"F2", 60},        {"F3", 61},         {"F4", 62},        {"F6", 64},
    {"F7", 65},      {"F8", 66},        {"F9", 67},         {"F10", 68},
};

// Keys whose one byte is a control code rather than a typed character.
constexpr NamedKey ControlKeys[] = {
    {"Enter", KeyEnter}, {"NumpadEnter", KeyEnter}, {"Backspace", KeyBackspace}, {"Escape", KeyEscape}, {"Tab", 9},
};

// The keys the browser keeps for itself: reload, fullscreen, its developer tools.
constexpr const char* BrowserKeys[] = {"F5", "F11", "F12"};

// The PC's second byte for Alt and a letter, by letter (the key's place on the board).
constexpr uint8_t AltLetterCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

template <size_t N>
uint8_t FindKey(const NamedKey (&table)[N], const char* code) {
    for (const NamedKey& key : table)
        if (std::strcmp(key.code, code) == 0) return key.byte;
    return 0;
}

// "Numpad0".."Numpad9" give their digit whatever NumLock says.
char KeypadDigit(const char* code) {
    if (std::strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == '\0') return code[6];
    return 0;
}

// The letter or digit key of a place on the board: 'A'..'Z', '0'..'9', or 0.
char PlaceOf(const char* code) {
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') return code[3];
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0') return code[5];
    return 0;
}

// True when the key was the game's: the browser then does nothing more with it.
EM_BOOL HandleKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
    const char* code = event->code;
    if (std::strcmp(code, "AltLeft") == 0) leftAltDown = true;
    for (const char* own : BrowserKeys)
        if (std::strcmp(code, own) == 0) return false;
    const bool enter = std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0;
    // A character typed with AltGr comes with Ctrl and Alt both held on some systems.
    const uint32_t character = SingleCharacter(event->key);
    const bool altGraph = event->ctrlKey && event->altKey && character != 0;
    if (event->metaKey || (event->ctrlKey && !altGraph)) return false;

    // The fullscreen toggle belongs to the page; the game never sees it.
    if (enter && event->altKey) {
        if (!event->repeat) ToggleFullscreen();
        return true;
    }
    if (char digit = KeypadDigit(code)) {
        PushByte(static_cast<uint8_t>(digit));
        return true;
    }
    if (std::strcmp(code, "NumpadDecimal") == 0 && std::strcmp(event->key, "Delete") == 0) {
        PushExtended(83);  // the keypad's Del, NumLock off
        return true;
    }
    if (uint8_t byte = FindKey(ControlKeys, code)) {
        PushByte(byte);
        return true;
    }
    if (uint8_t byte = FindKey(ExtendedKeys, code)) {
        PushExtended(byte);
        return true;
    }
    // The left Alt with a letter or digit is an extended key, as on the PC. The right
    // Alt is left alone: on many keyboards it types characters (AltGr).
    if (event->altKey && leftAltDown && !altGraph) {
        const char place = PlaceOf(code);
        if (place >= 'A' && place <= 'Z') PushExtended(AltLetterCodes[place - 'A']);
        if (place >= '1' && place <= '9') PushExtended(static_cast<uint8_t>(120 + (place - '1')));
        if (place == '0') PushExtended(129);
        return true;
    }
    // Any other key types its character; a named key without one (Shift, a dead key
    // that waits for its letter) is left to the browser.
    if (character == 0) return false;
    if (uint8_t byte = ToCodePage(character)) PushByte(byte);
    return true;
}

EM_BOOL HandleKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    if (std::strcmp(event->code, "AltLeft") == 0) leftAltDown = false;
    return false;
}

// The new game's template, copied from the page into the games folder when the folder
// has none (the first visit).
void ProvideTemplate() {
    struct stat info;
    if (stat(TemplateName, &info) == 0) return;
    FILE* in = std::fopen(ShippedTemplate, "rb");
    if (in == nullptr) return;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    FILE* out = std::fopen(TemplateName, "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool flushed = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !written || !flushed) std::remove(TemplateName);
}

}  // namespace

// The page's on-screen keys and its text field: one key byte, or one typed character.
extern "C" EMSCRIPTEN_KEEPALIVE void WebPressKey(int byte) {
    if (byte >= 0 && byte <= 255) PushByte(static_cast<uint8_t>(byte));
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebTypeCharacter(uint32_t unicode) {
    if (uint8_t byte = ToCodePage(unicode)) PushByte(byte);
}

// Opening the page also readies the games folder: emscripten's runtime starts with a
// umask that would leave every saved game unreadable.
bool BackendOpen() {
    umask(022);
    if (chdir(GamesFolder) != 0) return false;
    ProvideTemplate();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyUp);
    shownValid = false;
    lastYield = emscripten_get_now();
    return true;
}

// The page stays as it is: the end panel, or the next run, replaces the picture.
void BackendClose() {}

void BackendPresent(const uint8_t* pixels) {
    int first = 0, last = ScreenHeight - 1;
    if (shownValid) {
        while (first < ScreenHeight && std::memcmp(shown[first], pixels + first * ScreenWidth, ScreenWidth) == 0)
            ++first;
        if (first == ScreenHeight) return;
        while (std::memcmp(shown[last], pixels + last * ScreenWidth, ScreenWidth) == 0) --last;
    }
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c)
        colours[c] = 0xFF000000u | static_cast<uint32_t>(PaletteRgb[3 * c + 2]) << 16 |
                     static_cast<uint32_t>(PaletteRgb[3 * c + 1]) << 8 | PaletteRgb[3 * c];
    for (int y = first; y <= last; ++y) {
        const uint8_t* row = pixels + y * ScreenWidth;
        std::memcpy(shown[y], row, ScreenWidth);
        for (int x = 0; x < ScreenWidth; ++x) rgba[y][x] = colours[row[x] & 15];
    }
    shownValid = true;
    PaintRows(&rgba[0][0], first, last - first + 1);
}

// The key events arrive while the game is suspended; a loop that keeps drawing
// suspends itself once a frame so that they can.
void BackendPollKeys() {
    if (emscripten_get_now() - lastYield >= YieldMilliseconds) {
        AwaitFrame();
        lastYield = emscripten_get_now();
    }
}

void BackendWaitKeys() {
    AwaitInput();
    lastYield = emscripten_get_now();
}

uint32_t BackendMilliseconds() { return static_cast<uint32_t>(emscripten_get_now()); }

// The report is in the code page; the page reads UTF-8.
void BackendEnd(int code, std::string_view report) {
    std::string text;
    for (char c : report) {
        const auto byte = static_cast<uint8_t>(c);
        const uint32_t unicode = byte < 0x80 ? byte : UpperHalf[byte - 0x80];
        if (unicode < 0x80) {
            text += static_cast<char>(unicode);
        } else if (unicode < 0x800) {
            text += static_cast<char>(0xC0 | (unicode >> 6));
            text += static_cast<char>(0x80 | (unicode & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (unicode >> 12));
            text += static_cast<char>(0x80 | ((unicode >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unicode & 0x3F));
        }
    }
    ShowEnd(code, text.c_str());
    for (;;) AwaitNothing();
}
