// The start screen: the menu panel and the dialog frame pixel by pixel, the start
// menu's keys and the help box.
#include <cstring>

#include "game_test.h"
#include "rules/state.h"
#include "screen/frame.h"
#include "screen/help.h"

namespace {

// The panel as its drawing steps leave it, built pixel by pixel from its description
// and the font, independently of the drawing routines.
int ExpectedPanelPixel(int x, int y) {
    struct Glyphs {
        int x, y, colour;
        const char* text;
    };
    static const Glyphs texts[] = {
        {10, 15, 0, "M E N U : "}, {10, 35, 4, "N"}, {20, 35, 0, "ouvelle partie"}, {10, 45, 4, "S"},
        {20, 45, 0, "auvegarder"}, {10, 55, 4, "C"}, {20, 55, 0, "harger"},          {10, 65, 4, "U"},
        {20, 65, 0, "ndo"},        {10, 75, 4, "?"}, {10, 85, 4, "Q"},               {20, 85, 0, "uitter"},
    };
    bool border = y <= 5 || x <= 5 || y >= 100 || x >= 150 || (y >= 25 && y <= 30);
    int colour = border ? 8 : 7;
    for (const Glyphs& t : texts) {
        int col = x - t.x, row = y - t.y;
        if (row < 0 || row >= 8 || col < 0) continue;
        size_t i = static_cast<size_t>(col / 8);
        if (i >= std::strlen(t.text)) continue;
        if ((FontGlyphs[static_cast<uint8_t>(t.text[i])][row] >> (7 - col % 8)) & 1) colour = t.colour;
    }
    return colour;
}

int ExpectedFramePixel(int x, int y) {
    bool border = y <= 155 || y >= 365 || x <= 185 || x >= 445;
    if (!border) return 3;
    return (x + y) % 2 == 0 ? 1 : 0;  // the checker from the screen's origin
}

class StartScreen : public GameTest {};

TEST_F(StartScreen, MenuPanelHasExactlyItsPixels) {
    SetFillPattern(SolidPattern, 14);
    Bar(0, 0, 300, 200);  // something under and around the panel
    DrawMenuPanel();
    for (int y = 0; y <= 200; ++y)
        for (int x = 0; x <= 300; ++x) {
            int expected = (x <= 155 && y <= 105) ? ExpectedPanelPixel(x, y) : 14;
            ASSERT_EQ(ScreenPixel(x, y), expected) << "at " << x << "," << y;
        }
}

TEST_F(StartScreen, DialogFrameHasExactlyItsPixelsAndLeavesTheChecker) {
    DrawDialogFrame();
    DrawDialogFrame();  // drawn twice: the same picture
    for (int y = 140; y <= 380; ++y)
        for (int x = 170; x <= 460; ++x) {
            bool inside = x >= 180 && x <= 450 && y >= 150 && y <= 370;
            ASSERT_EQ(ScreenPixel(x, y), inside ? ExpectedFramePixel(x, y) : 0) << "at " << x << "," << y;
        }
    Bar(200, 200, 207, 201);  // no new fill: the frame's blue checker
    for (int x = 200; x <= 207; ++x) {
        EXPECT_EQ(ScreenPixel(x, 200), x % 2 == 0 ? 1 : 0);
        EXPECT_EQ(ScreenPixel(x, 201), x % 2 == 1 ? 1 : 0);
    }
}

TEST_F(StartScreen, QuitEndsWithOneInEitherCase) {
    for (const char* key : {"q", "Q"}) {
        StartFreshRun();
        ScriptType(key);
        ProgramEnded ended = RunGame();
        EXPECT_EQ(ended.code, 1);
        EXPECT_TRUE(ended.report.empty());
    }
}

TEST_F(StartScreen, StartScreenShowsThePanelOnBlack) {
    ScriptType("x");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(ScreenPixel(0, 0), 8);
    EXPECT_EQ(ScreenPixel(100, 50), 7);
    EXPECT_EQ(ScreenPixel(156, 0), 0);
    EXPECT_EQ(ScreenPixel(639, 479), 0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(PlayerNames[i], "??");
}

TEST_F(StartScreen, FailedScreenEndsWithOneAndNoMessage) {
    ScriptFailOpen();
    ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, 1);
    EXPECT_TRUE(ended.report.empty());
}

TEST_F(StartScreen, ExtendedKeyAndKeyTypedAheadAreDropped) {
    // An arrow's second byte and a "q" typed right behind an "x" are never acted on.
    ScriptPress({0, 'q'});
    ScriptTypeAhead("xq");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    StartFreshRun();
    ScriptPress({0, 'q'});
    ScriptType("q");
    EXPECT_EQ(RunGame().code, 1);
}

TEST_F(StartScreen, HelpBoxLeavesItsClosingKeyForTheMenu) {
    // Closed with "x", the box stays; closed with "q", the "q" quits.
    ScriptType("?x");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_TRUE(TextShown(190, 280, "Pour se d\x82placer : 1 3 4 6 7 9", 15));
    EXPECT_EQ(ScreenPixel(300, 250), 3);
    StartFreshRun();
    ScriptType("?q");
    EXPECT_EQ(RunGame().code, 1);
}

TEST_F(StartScreen, HelpBoxReturnsAtOnceWithTheKeyStillWaiting) {
    ScriptType("z");
    ProgramEnded ended = ScriptRun([] {
        ReadKey();  // the game is waiting: the "z" arrives, then "k" is typed
        PushKeyPress(reinterpret_cast<const uint8_t*>("k"), 1);
        ShowHelpScreen();
        EXPECT_TRUE(KeyWaiting());
        EXPECT_EQ(ReadKey(), 'k');
    });
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_TRUE(TextShown(190, 300, "Validation interm\x82" "diaire : 0", 15));
    EXPECT_TRUE(TextShown(190, 180, "Zirvanel", 15));
    // The separator under the heading is the frame's checker.
    EXPECT_EQ(ScreenPixel(300, 172), 1);
    EXPECT_EQ(ScreenPixel(301, 172), 0);
}

}  // namespace
