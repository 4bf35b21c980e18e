// The keyboard table both backends read: every typed character reaches the game as
// one code page byte, and no two keys give the same bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "screen/keymap.h"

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

}  // namespace
