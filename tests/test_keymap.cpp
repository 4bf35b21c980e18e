// The keyboard table both backends read: every typed character reaches the game as
// one code page byte, no two keys give the same bytes, and a key of the top row gives
// its digit or its character as the game's wait wants.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "screen/keymap.h"
#include "screen/script/script_backend.h"

namespace {

TEST(Keymap, EveryPrintableByteSurvivesUnicodeAndUtf8) {
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        SCOPED_TRACE(b);
        const uint32_t unicode = keymap::FromCodePage(byte);
        const std::string text = keymap::ToUtf8(std::string(1, static_cast<char>(byte)));
        const char* p = text.c_str();
        EXPECT_EQ(keymap::NextCharacter(p), unicode);
        EXPECT_EQ(*p, '\0');
        // The control bytes are keys (Enter, Backspace, Escape), never typed.
        const bool control = b < 0x20 || b == 0x7F;
        EXPECT_EQ(keymap::ToCodePage(unicode), control ? 0 : byte);
    }
    EXPECT_EQ(keymap::ToCodePage(0x20AC), 0);  // the euro sign: not in the code page
    const char* broken = "\xC3(";
    EXPECT_EQ(keymap::NextCharacter(broken), 0u);
}

TEST(Keymap, NoTwoKeysGiveTheSameBytes) {
    std::set<std::pair<int, int>> seen;
    for (int k = 0; k < keymap::KeyCount; ++k) {
        const keymap::Bytes& b = keymap::KeyBytes[k];
        ASSERT_TRUE(b.count == 1 || (b.count == 2 && b.bytes[0] == KeyExtended)) << k;
        EXPECT_TRUE(seen.insert({b.bytes[0], b.count == 2 ? b.bytes[1] : -1}).second) << k;
    }
    for (const char* place = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; *place != '\0'; ++place) {
        ASSERT_NE(keymap::AltCode(*place), 0) << *place;
        EXPECT_TRUE(seen.insert({KeyExtended, keymap::AltCode(*place)}).second) << *place;
    }
    EXPECT_EQ(keymap::AltCode('a'), 0);
}

TEST(Keymap, TopRowByPlace) {
    const std::pair<int, char> scancodes[] = {{30, '1'}, {38, '9'}, {39, '0'}, {29, 0}, {40, 0}, {89, 0}, {98, 0}};
    for (auto [scancode, digit] : scancodes) EXPECT_EQ(keymap::TopRowDigit(scancode), digit) << scancode;
    const std::pair<const char*, char> codes[] = {
        {"Digit1", '1'}, {"Digit0", '0'}, {"Digit9", '9'}, {"Numpad2", 0}, {"Digit", 0},
        {"Digit10", 0},  {"DigitA", 0},   {"KeyE", 0},     {"digit2", 0},  {"", 0},
    };
    for (auto [code, digit] : codes) EXPECT_EQ(keymap::TopRowDigitOfCode(code), digit) << code;
}

// What the game reads for one top-row key: in a wait for a command or a digit, and in
// text entry (-1: nothing, the next key comes).
TEST(Keymap, TopRowGivesTheDigitButTypesInText) {
    struct Case {
        const char* what;
        uint32_t typed;
        char digit;
        int command, text;
    };
    const Case cases[] = {
        {"French 2 (\u00e9)", 0xE9, '2', '2', 0x82},
        {"French 1 (&)", '&', '1', '1', '&'},
        {"French 0 (\u00e0)", 0xE0, '0', '0', 0x85},
        {"French Shift 5", '5', '5', '5', '5'},
        {"US 7", '7', '7', '7', '7'},
        {"US Shift 1 (!)", '!', '1', '1', '!'},
        {"Czech 2 (\u011b), not in the code page", 0x11B, '2', '2', -1},
        {"a dead key on 6", 0, '6', '6', -1},
    };
    for (const Case& c : cases)
        for (bool text : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (text ? " in text" : " in a command wait"));
            ScriptReset();
            int read = 0, next = 0;
            ScriptRun([&] {
                if (text) StartTextEntry();
                keymap::PushTopRowKey(c.typed, c.digit);
                keymap::PushByte('x');
                read = ReadKey();
                next = ReadKey();
            });
            EXPECT_EQ(read, text ? (c.text < 0 ? 'x' : c.text) : c.command);
            EXPECT_EQ(next, text && c.text < 0 ? 0 : 'x');
        }
}

// The press is read for what the game waits for when it takes it, not when it came.
TEST(Keymap, TopRowKeyTypedAheadCountsForTheWaitThatTakesIt) {
    ScriptReset();
    uint8_t read = 0;
    bool asked = false;
    ScriptRun([&] {
        keymap::PushTopRowKey(0xE9, '2');
        StartTextEntry();
        asked = ScriptTextAsked();
        read = ReadKey();
        EndTextEntry();
    });
    EXPECT_EQ(read, 0x82);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(ScriptTextAsked());
}

}  // namespace
