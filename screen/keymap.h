// The keyboard as the game reads it, one table for every backend: the bytes a PC
// keyboard gives for its keys without a character, and the code page's characters in
// Unicode. A backend only says which of its own keys is which, so the same key gives
// the same bytes in the window and in the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/graphics.h"

namespace keymap {

// The keys without a character, by their place on a PC keyboard.
enum Key : uint8_t {
    Up, Left, Right, Down, Home, End, PageUp, PageDown, Insert, Delete,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F12,
    Enter, Backspace, Escape, Tab,
    KeyCount
};

// What a key gives: a control byte, or KeyExtended and the PC's scan code.
struct Bytes {
    uint8_t bytes[2];
    int count;
};

inline constexpr Bytes KeyBytes[KeyCount] = {
    {{KeyExtended, 72}, 2},   // Up
    {{KeyExtended, 75}, 2},   // Left
    {{KeyExtended, 77}, 2},   // Right
    {{KeyExtended, 80}, 2},   // Down
    {{KeyExtended, 71}, 2},   // Home
    {{KeyExtended, 79}, 2},   // End
    {{KeyExtended, 73}, 2},   // PageUp
    {{KeyExtended, 81}, 2},   // PageDown
    {{KeyExtended, 82}, 2},   // Insert
    {{KeyExtended, 83}, 2},   // Delete, also the keypad's Del with NumLock off
    {{KeyExtended, 59}, 2},   // F1
    {{KeyExtended, 60}, 2},   // F2
    {{KeyExtended, 61}, 2},   // F3
    {{KeyExtended, 62}, 2},   // F4
    {{KeyExtended, 63}, 2},   // F5
    {{KeyExtended, 64}, 2},   // F6
    {{KeyExtended, 65}, 2},   // F7
    {{KeyExtended, 66}, 2},   // F8
    {{KeyExtended, 67}, 2},   // F9
    {{KeyExtended, 68}, 2},   // F10 (F11 shows the picture full screen)
    {{KeyExtended, 134}, 2},  // F12
    {{KeyEnter, 0}, 1},       // Enter, both of them
    {{KeyBackspace, 0}, 1},   // Backspace
    {{KeyEscape, 0}, 1},      // Escape
    {{9, 0}, 1},              // Tab
};

// A backend's key presses, queued through PushKeyPress: a key without a character,
// one byte (a character or a control code), or KeyExtended with a scan code.
inline void PushKey(Key key) { PushKeyPress(KeyBytes[key].bytes, KeyBytes[key].count); }
inline void PushByte(uint8_t byte) { PushKeyPress(&byte, 1); }
inline void PushExtended(uint8_t scanCode) {
    const uint8_t bytes[2] = {KeyExtended, scanCode};
    PushKeyPress(bytes, 2);
}

// The PC's scan code for the left Alt with a letter or a digit of the main block
// ('A'..'Z', '0'..'9'), or 0 for any other key.
constexpr uint8_t AltCode(char place) {
    constexpr uint8_t Letters[26] = {
        30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
    };
    if (place >= 'A' && place <= 'Z') return Letters[place - 'A'];
    if (place >= '1' && place <= '9') return static_cast<uint8_t>(120 + (place - '1'));
    if (place == '0') return 129;
    return 0;
}

// The digit of a key of the main block's top row by its place, whatever the layout
// types there ('1'..'9', then '0' at the right), or 0 for any other key: from the
// window system's scan code (the USB usage, SDL's scancode: 30..39), or from the
// page's KeyboardEvent.code ("Digit0".."Digit9").
constexpr char TopRowDigit(int scancode) {
    if (scancode >= 30 && scancode <= 38) return static_cast<char>('1' + (scancode - 30));
    return scancode == 39 ? '0' : 0;
}
constexpr char TopRowDigitOfCode(std::string_view code) {
    if (code.size() != 6 || code.substr(0, 5) != "Digit" || code[5] < '0' || code[5] > '9') return 0;
    return code[5];
}

// Unicode of the code page's bytes 0x80..0xFF; the bytes 0x20..0x7E are ASCII.
inline constexpr uint16_t UpperHalf[128] = {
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
constexpr uint8_t ToCodePage(uint32_t unicode) {
    if (unicode >= 0x20 && unicode <= 0x7E) return static_cast<uint8_t>(unicode);
    for (int i = 0; i < 128; ++i)
        if (UpperHalf[i] == unicode) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

// A character typed, as the game gets it: its code page byte, or KeyUnshowable when
// the code page lacks it. Control characters are no typed characters: nothing.
inline void PushTypedCharacter(uint32_t unicode) {
    if (unicode < 0x20 || unicode == 0x7F) return;
    const uint8_t byte = ToCodePage(unicode);
    PushByte(byte != 0 ? byte : KeyUnshowable);
}

// A key of the top row: the character its layout types there (0 for none) and the
// digit of its place. The game reads the digit where it waits for a command or a
// digit, and the character, if the code page has it, in the name and file dialogs.
inline void PushTopRowKey(uint32_t unicode, char digit) {
    PushPlacedKeyPress(ToCodePage(unicode), static_cast<uint8_t>(digit));
}

// The character of a code page byte, the bytes below 0x80 read as ASCII.
constexpr uint32_t FromCodePage(uint8_t byte) { return byte < 0x80 ? byte : UpperHalf[byte - 0x80]; }

// Reads one UTF-8 character at text, advancing it; 0 for a malformed sequence.
inline uint32_t NextCharacter(const char*& text) {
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

// Text in the code page (a report) as UTF-8, for a terminal or a page.
inline std::string ToUtf8(std::string_view codePage) {
    std::string text;
    for (char c : codePage) {
        const uint32_t unicode = FromCodePage(static_cast<uint8_t>(c));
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
    return text;
}

}  // namespace keymap
