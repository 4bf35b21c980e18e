// Sharing the branches out, and the new game's dialog for the player count and the
// names, typed as a person would type them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/playerdialog.h"
#include "rules/players.h"
#include "screen/font.h"
#include "screen/graphics.h"
#include "fresh_run.h"
#include "screen/script/script_backend.h"

namespace {

std::vector<int> Owners(const BranchTable& owner) {
    std::vector<int> v;
    for (int k = 1; k <= BranchCount; ++k) v.push_back(owner[k]);
    return v;
}
std::vector<int> Flags(const PlayerFlags& flags) {
    std::vector<int> v;
    for (int i = 1; i <= MaxPlayers; ++i) v.push_back(flags[i]);
    return v;
}

TEST(AssignBranchesTest, TableOfEachCountAndFlagsFollowingIt) {
    struct Case {
        int16_t count;
        std::vector<int> owners, flags;
    };
    const std::vector<int> before{6, 5, 4, 3, 2, 1};
    const Case cases[] = {
        {2, {1, 1, 1, 2, 2, 2}, {1, 1, 0, 0, 0, 0}},
        {3, {1, 1, 2, 2, 3, 3}, {1, 1, 1, 0, 0, 0}},
        {4, {1, -1, 2, 3, -1, 4}, {1, 1, 1, 1, 0, 0}},
        {6, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
        // Counts without a table keep the branches as they were.
        {1, before, {1, 0, 0, 0, 0, 0}},
        {5, before, {1, 1, 1, 1, 1, 0}},
        {0, before, {0, 0, 0, 0, 0, 0}},
        {-3, before, {0, 0, 0, 0, 0, 0}},
        {9, before, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        BranchTable owner;
        PlayerFlags flags;
        for (int k = 1; k <= BranchCount; ++k) owner[k] = static_cast<int16_t>(before[k - 1]);
        for (int i = 1; i <= MaxPlayers; ++i) flags[i] = static_cast<uint8_t>(i % 2);
        AssignBranches(c.count, owner, flags);
        EXPECT_EQ(Owners(owner), c.owners) << "count " << c.count;
        EXPECT_EQ(Flags(flags), c.flags) << "count " << c.count;
    }
}

// Whether the screen shows the text's glyphs at (x, y) in white, and nothing white
// in the character cell after it.
testing::AssertionResult ShowsText(int x, int y, std::string_view text) {
    for (size_t i = 0; i <= text.size(); ++i)
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                const bool set = i < text.size() && ((FontGlyphs[static_cast<uint8_t>(text[i])][row] >> (7 - bit)) & 1);
                const int px = x + 8 * static_cast<int>(i) + bit, py = y + row;
                if ((ScreenPixel(px, py) == 15) != set)
                    return testing::AssertionFailure() << "pixel (" << px << ", " << py << ") of '" << text << "'";
            }
    return testing::AssertionSuccess();
}

bool AnyWhite(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (ScreenPixel(x, y) == 15) return true;
    return false;
}

class AskPlayersTest : public ::testing::Test {
protected:
    uint8_t keyAfter = 255;

    void SetUp() override { StartFreshRun(); }
    void TearDown() override {
        if (HasFailure()) WriteScreenPng(::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".png"));
    }
    // Runs the dialog on the game state, then reads what the key queue still holds.
    ProgramEnded Run() {
        return ScriptRun([this] {
            AskPlayers(BranchOwner, PlayerCount, StillPlaying, PlayerNames);
            // What the dialog left set: a bar comes out solid cyan, a line white.
            Bar(630, 470, 639, 479);
            Line(0, 479, 9, 479);
            if (KeyWaiting()) keyAfter = ReadKey();
        });
    }
};

TEST_F(AskPlayersTest, FourPlayersWithRefusedAnswers) {
    // Refused counts, then "42", which counts as 4.
    ScriptType("5\r" "\r" "x\r");
    // A name taken twice, the same in other letters, a long one; for player 4 player
    // 3's name, then a longer line that begins with it: the whole line is compared
    // before it is cut.
    const std::string rest = "42\r" "Ann\r" "Ann\r" "ann\r" "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r"
                             "ABCDEFGHIJKLMNOPQRST\r" "ABCDEFGHIJKLMNOPQRST!!\r";
    ScriptType(rest);
    ScriptExtended(KeyDown);  // the closing key, taken whole

    bool refusedLinesShown = false;
    ScriptOnWait([&] {
        if (ScriptPressesLeft() != static_cast<int>(rest.size()) + 1) return;  // just before the "42"
        // "5", the empty line and "x" stand in the window's first three rows.
        refusedLinesShown = AnyWhite(192, 208, 199, 223) && !AnyWhite(200, 208, 439, 223) &&
                            !AnyWhite(192, 224, 439, 239) && AnyWhite(192, 240, 199, 255) &&
                            !AnyWhite(200, 240, 439, 255);
    });
    const ProgramEnded r = Run();
    EXPECT_EQ(r.code, ScriptExhausted);
    EXPECT_EQ(r.report, "returned");
    EXPECT_TRUE(refusedLinesShown);

    EXPECT_EQ(PlayerCount, 4);
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "ann");
    EXPECT_EQ(PlayerNames[3], "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(PlayerNames[4], "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(PlayerNames[5], "??");
    EXPECT_EQ(PlayerNames[6], "??");
    EXPECT_EQ(Owners(BranchOwner), (std::vector<int>{1, -1, 2, 3, -1, 4}));
    EXPECT_EQ(Flags(StillPlaying), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(keyAfter, 255);  // nothing of the arrow is left waiting
    EXPECT_EQ(ScriptPressesLeft(), 0);

    EXPECT_TRUE(ShowsText(190, 160, "Entrez le nombre de joueurs "));
    EXPECT_TRUE(ShowsText(190, 190, "Nom du joueur 4 : "));
    EXPECT_TRUE(ShowsText(195, 215, "Branche 1 a Ann"));
    EXPECT_TRUE(ShowsText(195, 230, "Branche 2 inactive"));
    EXPECT_TRUE(ShowsText(195, 245, "Branche 3 a ann"));
    EXPECT_TRUE(ShowsText(195, 260, "Branche 4 a ABCDEFGHIJKLMNOPQRST"));
    EXPECT_TRUE(ShowsText(195, 275, "Branche 5 inactive"));
    EXPECT_TRUE(ShowsText(195, 290, "Branche 6 a ABCDEFGHIJKLMNOPQRST"));
    // The separator in the frame's blue checker.
    for (int y = 170; y <= 175; ++y)
        for (int x = 180; x <= 450; ++x) ASSERT_TRUE(ScreenPixel(x, y) == 1 || ScreenPixel(x, y) == 0) << x << ", " << y;
    EXPECT_NE(ScreenPixel(300, 172), ScreenPixel(301, 172));
    EXPECT_EQ(ScreenPixel(635, 475), 3);
    EXPECT_EQ(ScreenPixel(5, 479), 15);
}

TEST_F(AskPlayersTest, OnlyNamesGivenInThisDialogAreRefused) {
    // The entries hold a replaced game's names (and "??", an empty one): a rematch in
    // the same order takes them all again; a name given earlier in this dialog is
    // refused, "??" and the empty line included once a player took them.
    StartFreshRun();
    const char* before[] = {"Al", "Bo", "??", "", "Ed", "Fa"};
    for (int i = 1; i <= 6; ++i) PlayerNames[i].assign(before[i - 1]);
    ScriptType("66\r");
    ScriptType("Al\r");
    ScriptType("Al\r" "Bo\r");
    ScriptType("??\r");
    ScriptType("??\r" "Bo\r" "\r");
    ScriptType("\r" "Ed\r");
    ScriptType("Fa\r");
    ScriptType(" ");
    const ProgramEnded r = Run();
    EXPECT_EQ(r.report, "returned");
    EXPECT_EQ(PlayerCount, 6);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(PlayerNames[i], before[i - 1]) << "player " << i;
    EXPECT_EQ(Owners(BranchOwner), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(ShowsText(195, 290, "Branche 6 a Fa"));
    EXPECT_EQ(keyAfter, 255);  // the blank closed the dialog and nothing is left
}

TEST_F(AskPlayersTest, EmptyNameOnceThenRefused) {
    ScriptType("2\r" "\r" "\r" "Bea\r" "x");
    const ProgramEnded r = Run();
    EXPECT_EQ(r.report, "returned");
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(PlayerNames[1], "");
    EXPECT_EQ(PlayerNames[2], "Bea");
    EXPECT_EQ(PlayerNames[3], "??");
    EXPECT_EQ(Owners(BranchOwner), (std::vector<int>{1, 1, 1, 2, 2, 2}));
    EXPECT_TRUE(ShowsText(195, 215, "Branche 1 a "));
    EXPECT_TRUE(ShowsText(195, 290, "Branche 6 a Bea"));
}

TEST_F(AskPlayersTest, WaitsForTheClosingKey) {
    ScriptType("3\r" "A\r" "B\r" "C\r");
    const ProgramEnded r = Run();
    EXPECT_EQ(r.code, ScriptExhausted);
    EXPECT_EQ(r.report, "");  // still waiting after the summary
    EXPECT_EQ(PlayerCount, 3);
    EXPECT_EQ(Owners(BranchOwner), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(ShowsText(195, 260, "Branche 4 a B"));
}

}  // namespace
