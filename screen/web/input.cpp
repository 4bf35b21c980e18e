// The page's input (see screen/web/input.h): the browser's key events turned into the
// bytes of a PC keyboard, clicks and taps on the canvas into presses on the picture,
// and the page's own keys and text field into key presses; each wakes the game.
#include "screen/web/input.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "screen/graphics.h"
#include "screen/keymap.h"
#include "screen/pointer.h"

namespace {

bool leftAltDown = false;

// The one character a key's name stands for ("é", "A"), or 0 for a named key
// ("Shift", "Dead") or a malformed name.
uint32_t SingleCharacter(const char* name) {
    const uint32_t c = keymap::NextCharacter(name);
    return *name == '\0' ? c : 0;
}

// Wakes the game when it waits for a key (web/page.js keeps the waiting promise).
EM_JS(void, WakeGame, (), { if (Module.zirvanelWake) Module.zirvanelWake(); });
EM_JS(void, ToggleFullscreen, (), { Module.zirvanelPage.toggleFullscreen(); });

// Each key press wakes the game, which may be waiting for one.
void PressByte(uint8_t byte) {
    keymap::PushByte(byte);
    WakeGame();
}

void PressCharacter(uint32_t unicode) {
    keymap::PushTypedCharacter(unicode);
    WakeGame();
}

void PressExtended(uint8_t scanCode) {
    keymap::PushExtended(scanCode);
    WakeGame();
}

void PressKey(keymap::Key key) {
    keymap::PushKey(key);
    WakeGame();
}

void PressTopRowKey(uint32_t unicode, char digit) {
    keymap::PushTopRowKey(unicode, digit);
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
    return keymap::TopRowDigitOfCode(code);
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
        PressByte(static_cast<uint8_t>(digit));
        return true;
    }
    if (std::strcmp(code, "NumpadDecimal") == 0 && std::strcmp(event->key, "Delete") == 0) {
        PressKey(keymap::Delete);  // the keypad's Del, NumLock off
        return true;
    }
    if (const keymap::Key named = FindKey(code); named != keymap::KeyCount) {
        PressKey(named);
        return true;
    }
    // The left Alt with a letter or digit is an extended key, as on the PC. The right
    // Alt is left alone: on many keyboards it types characters (AltGr).
    if (event->altKey && leftAltDown && !altGraph) {
        if (const uint8_t scanCode = keymap::AltCode(PlaceOf(code))) PressExtended(scanCode);
        return true;
    }
    // A key of the top row hands its place's digit along with its character. A dead key
    // there still gives its digit, and is left to the browser for its letter.
    if (const char digit = keymap::TopRowDigitOfCode(code)) {
        PressTopRowKey(character, digit);
        return character != 0;
    }
    // Any other key types its character; a named key without one (Shift, a dead key
    // that waits for its letter) is left to the browser.
    if (character == 0) return false;
    PressCharacter(character);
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

}  // namespace

// The page's on-screen keys and its text field: one key byte, or one typed character.
extern "C" EMSCRIPTEN_KEEPALIVE void WebPressKey(int byte) {
    if (byte >= 0 && byte <= 255) PressByte(static_cast<uint8_t>(byte));
}

extern "C" EMSCRIPTEN_KEEPALIVE void WebTypeCharacter(uint32_t unicode) {
    PressCharacter(unicode);
}

void ListenToInput() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, HandleKeyUp);
    emscripten_set_mousedown_callback(Canvas, nullptr, false, HandleMouseDown);
    emscripten_set_touchstart_callback(Canvas, nullptr, false, HandleTouchStart);
    emscripten_set_touchmove_callback(Canvas, nullptr, false, HandleTouchMove);
    emscripten_set_touchend_callback(Canvas, nullptr, false, HandleTouchEnd);
    emscripten_set_touchcancel_callback(Canvas, nullptr, false, HandleTouchCancel);
}
