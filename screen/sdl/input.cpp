// The window's input (see screen/sdl/input.h): SDL's key and text events turned into
// the bytes of a PC keyboard, dead keys composed from a small table of the code
// page's characters, and button presses placed on the picture.
#include "screen/sdl/input.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "screen/graphics.h"
#include "screen/keymap.h"
#include "screen/pointer.h"
#include "screen/sdl/layout.h"
#include "screen/sdl/present.h"
#include "screen/sdl/window.h"

namespace sdl {

namespace {

// SDL gives a key that has a character twice: a key event, then a text event. Keys
// whose byte comes from the key event (Enter, the keypad's digits, Ctrl and Alt
// combinations) set this, so that the text event that may follow is dropped.
bool dropNextText = false;
// The digit of the top-row key just pressed, for its text event; 0 after any other key.
char topRowDigit = 0;
static_assert(keymap::TopRowDigit(SDL_SCANCODE_1) == '1' && keymap::TopRowDigit(SDL_SCANCODE_0) == '0');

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
    return keymap::TopRowDigit(key);
}

// The keypad's digit keys give their digit whatever the NumLock state.
char KeypadDigit(SDL_Scancode key) {
    if (key >= SDL_SCANCODE_KP_1 && key <= SDL_SCANCODE_KP_9) return static_cast<char>('1' + (key - SDL_SCANCODE_KP_1));
    if (key == SDL_SCANCODE_KP_0) return '0';
    return 0;
}

void HandleKeyDown(const SDL_KeyboardEvent& event) {
    const SDL_Scancode key = event.keysym.scancode;
    const Uint16 mod = event.keysym.mod;
    const bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
    dropNextText = true;
    topRowDigit = 0;

    // The fullscreen toggle belongs to the window; the game never sees it.
    if ((enter && (mod & KMOD_ALT)) || key == SDL_SCANCODE_F11) {
        if (event.repeat == 0) ToggleFullscreen();
        return;
    }
    if (char digit = KeypadDigit(key)) {
        keymap::PushByte(static_cast<uint8_t>(digit));
        return;
    }
    if (key == SDL_SCANCODE_KP_PERIOD && (mod & KMOD_NUM) == 0) {
        keymap::PushKey(keymap::Delete);  // the keypad's Del
        return;
    }
    if (const keymap::Key named = FindKey(key); named != keymap::KeyCount) {
        keymap::PushKey(named);
        return;
    }
    // Ctrl with a letter gives its control code, Ctrl with anything else nothing.
    if (mod & KMOD_CTRL) {
        const SDL_Keycode symbol = event.keysym.sym;
        if (symbol >= SDLK_a && symbol <= SDLK_z) keymap::PushByte(static_cast<uint8_t>(symbol - SDLK_a + 1));
        return;
    }
    // The left Alt with a letter or digit is an extended key, as on the PC. The right
    // Alt is left alone: on many keyboards it types characters (AltGr).
    if (mod & KMOD_LALT) {
        if (const uint8_t code = keymap::AltCode(PlaceOf(key))) keymap::PushExtended(code);
        return;
    }
    // Any other key types its character through the text event that follows; a key of
    // the top row hands its place's digit along with it.
    dropNextText = false;
    topRowDigit = keymap::TopRowDigit(key);
}

void HandleText(const char* text) {
    if (dropNextText) {
        dropNextText = false;
        return;
    }
    if (topRowDigit != 0 && *text != '\0') {
        keymap::PushTopRowKey(keymap::NextCharacter(text), topRowDigit);
        topRowDigit = 0;
    }
    while (*text != '\0')
        keymap::PushTypedCharacter(keymap::NextCharacter(text));
}

// A press of the left or right button, at the picture pixel under the pointer.
void HandleButton(const SDL_MouseButtonEvent& event) {
    // A resize that came in the same batch of events is laid out before the press is
    // placed on the picture.
    const PictureLayout& layout = FitPicture();
    if (event.which == SDL_TOUCH_MOUSEID) return;
    const int button = event.button == SDL_BUTTON_LEFT ? PointerLeft : event.button == SDL_BUTTON_RIGHT ? PointerRight : 0;
    int x = 0, y = 0;
    if (button == 0 || !PicturePoint(layout, event.x, event.y, x, y)) return;
    PushPointerPress(x, y, button);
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
                    AskRedraw();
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

// Events the game has no use for would only wake it while it waits for a key.
constexpr Uint32 IgnoredEvents[] = {
    SDL_KEYUP,        SDL_TEXTEDITING, SDL_TEXTEDITING_EXT, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP,
    SDL_MOUSEWHEEL,   SDL_FINGERDOWN,  SDL_FINGERUP,        SDL_FINGERMOTION, SDL_DROPFILE,
    SDL_DROPTEXT,     SDL_DROPBEGIN,   SDL_DROPCOMPLETE,
};

}  // namespace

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

void IgnoreUnusedEvents() {
    for (Uint32 type : IgnoredEvents) SDL_EventState(type, SDL_IGNORE);
}

void StartInput() {
    dropNextText = false;
    topRowDigit = 0;
    SDL_StartTextInput();
}

void DrainEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
    RedrawIfAsked();
}

void WaitForInput() {
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 0) HandleEvent(event);
    DrainEvents();
}

void WaitForInputFor(uint32_t milliseconds) {
    SDL_Event event;
    if (milliseconds > 0 && SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) != 0) HandleEvent(event);
    DrainEvents();
}

}  // namespace sdl
