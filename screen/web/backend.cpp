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
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/backend.h"
#include "screen/graphics.h"
#include "screen/keymap.h"
#include "screen/pointer.h"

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

// The one character a key's name stands for ("é", "A"), or 0 for a named key
// ("Shift", "Dead") or a malformed name.
uint32_t SingleCharacter(const char* name) {
    const uint32_t c = keymap::NextCharacter(name);
    return *name == '\0' ? c : 0;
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

void PushKey(keymap::Key key) {
    PushKeyPress(keymap::KeyBytes[key].bytes, keymap::KeyBytes[key].count);
    WakeGame();
}

// The page's keys without a character, by their place on the keyboard
// (KeyboardEvent.code). F5, F11 and F12 belong to the browser.
struct NamedKey {
    const char* code;
    keymap::Key key;
};
constexpr NamedKey NamedKeys[] = {
    {"ArrowUp", keymap::Up},       {"ArrowLeft", keymap::Left},  {"ArrowRight", keymap::Right},
    {"ArrowDown", keymap::Down},   {"Home", keymap::Home},       {"End", keymap::End},
    {"PageUp", keymap::PageUp},    {"PageDown", keymap::PageDown}, {"Insert", keymap::Insert},
    {"Delete", keymap::Delete},    {"F1", keymap::F1},           {"F2", keymap::F2},
    {"F3", keymap::F3},            {"F4", keymap::F4},           {"F6", keymap::F6},
    {"F7", keymap::F7},            {"F8", keymap::F8},           {"F9", keymap::F9},
    {"F10", keymap::F10},          {"Enter", keymap::Enter},     {"NumpadEnter", keymap::Enter},
    {"Backspace", keymap::Backspace}, {"Escape", keymap::Escape}, {"Tab", keymap::Tab},
};

// The keys the browser keeps for itself: reload, fullscreen, its developer tools.
constexpr const char* BrowserKeys[] = {"F5", "F11", "F12"};

// The key of a code, or KeyCount for one that types a character or nothing.
keymap::Key FindKey(const char* code) {
    for (const NamedKey& named : NamedKeys)
        if (std::strcmp(named.code, code) == 0) return named.key;
    return keymap::KeyCount;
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
        PushKey(keymap::Delete);  // the keypad's Del, NumLock off
        return true;
    }
    if (const keymap::Key named = FindKey(code); named != keymap::KeyCount) {
        PushKey(named);
        return true;
    }
    // The left Alt with a letter or digit is an extended key, as on the PC. The right
    // Alt is left alone: on many keyboards it types characters (AltGr).
    if (event->altKey && leftAltDown && !altGraph) {
        if (const uint8_t scanCode = keymap::AltCode(PlaceOf(code))) PushExtended(scanCode);
        return true;
    }
    // Any other key types its character; a named key without one (Shift, a dead key
    // that waits for its letter) is left to the browser.
    if (character == 0) return false;
    if (uint8_t byte = keymap::ToCodePage(character)) PushByte(byte);
    return true;
}

EM_BOOL HandleKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    if (std::strcmp(event->code, "AltLeft") == 0) leftAltDown = false;
    return false;
}

// ---- The pointer: presses on the canvas, placed on the picture through the size the
// page gives the canvas (positions come in the page's own pixels).
constexpr const char* Canvas = "#ecran";
// A touch held this long, without moving away, is a right click; a shorter one a left.
constexpr double LongPressMilliseconds = 500;
// How far a touch may wander and still be a press, in the page's pixels.
constexpr long TouchSlack = 12;

void PushPress(long pageX, long pageY, int button) {
    double width = 0, height = 0;
    if (emscripten_get_element_css_size(Canvas, &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) return;
    if (width <= 0 || height <= 0 || pageX < 0 || pageY < 0) return;
    const int x = static_cast<int>(static_cast<double>(pageX) * ScreenWidth / width);
    const int y = static_cast<int>(static_cast<double>(pageY) * ScreenHeight / height);
    PushPointerPress(x, y, button);
    WakeGame();
}

EM_BOOL HandleMouseDown(int, const EmscriptenMouseEvent* event, void*) {
    const int button = event->button == 0 ? PointerLeft : event->button == 2 ? PointerRight : 0;
    if (button == 0) return false;
    PushPress(event->targetX, event->targetY, button);
    return true;
}

// The one touch being followed, from its start; a second finger ends it (a pinch).
struct Touch {
    bool on = false;
    long identifier = 0, x = 0, y = 0;
    double start = 0;
};
Touch touch;

EM_BOOL HandleTouchStart(int, const EmscriptenTouchEvent* event, void*) {
    if (event->numTouches != 1) {
        touch.on = false;
        return false;
    }
    const EmscriptenTouchPoint& point = event->touches[0];
    touch = {true, point.identifier, point.targetX, point.targetY, emscripten_get_now()};
    return true;
}

EM_BOOL HandleTouchMove(int, const EmscriptenTouchEvent* event, void*) {
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& point = event->touches[i];
        if (touch.on && point.identifier == touch.identifier &&
            (labs(point.targetX - touch.x) > TouchSlack || labs(point.targetY - touch.y) > TouchSlack))
            touch.on = false;
    }
    return false;
}

// Taken at the lift, when its length is known. Handled, it makes no mouse press of
// its own in the browser.
EM_BOOL HandleTouchEnd(int, const EmscriptenTouchEvent* event, void*) {
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& point = event->touches[i];
        if (!point.isChanged || !touch.on || point.identifier != touch.identifier) continue;
        touch.on = false;
        const bool longPress = emscripten_get_now() - touch.start >= LongPressMilliseconds;
        PushPress(touch.x, touch.y, longPress ? PointerRight : PointerLeft);
        return true;
    }
    return false;
}

EM_BOOL HandleTouchCancel(int, const EmscriptenTouchEvent*, void*) {
    touch.on = false;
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
    if (uint8_t byte = keymap::ToCodePage(unicode)) PushByte(byte);
}

// Opening the page also readies the games folder: emscripten's runtime starts with a
// umask that would leave every saved game unreadable.
bool BackendOpen() {
    umask(022);
    if (chdir(GamesFolder) != 0) return false;
    ProvideTemplate();
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyUp);
    emscripten_set_mousedown_callback(Canvas, nullptr, false, HandleMouseDown);
    emscripten_set_touchstart_callback(Canvas, nullptr, false, HandleTouchStart);
    emscripten_set_touchmove_callback(Canvas, nullptr, false, HandleTouchMove);
    emscripten_set_touchend_callback(Canvas, nullptr, false, HandleTouchEnd);
    emscripten_set_touchcancel_callback(Canvas, nullptr, false, HandleTouchCancel);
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
    const std::string text = keymap::ToUtf8(report);
    ShowEnd(code, text.c_str());
    for (;;) AwaitNothing();
}
