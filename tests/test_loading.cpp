// Loading a file that cannot be read costs nothing: during play and at the start
// menu the dialog tells it on its message line and asks again, the game in progress
// untouched. A template that cannot be read ends the program at the start menu, its
// report shown in the window first; during play its report is shown until a key and
// the game goes on.
#include <cstring>
#include <filesystem>
#include <vector>

#include "board_checks.h"
#include "board_paths.h"
#include "file_bytes.h"
#include "two_players.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* TwoPlayers = "N" "2\r" "Ann\r" "Bob\r" "x";

class Loading : public TwoPlayerTest {
protected:
    void SetUp() override {
        TwoPlayerTest::SetUp();
        // A good save of Ann's first step, the bytes the bad files are made from.
        int cursor = 1;
        BoardHoles saved = sim;
        const Move step = FindStep(saved, owner, 1);
        ScriptType(std::string(TwoPlayers) + MoveKeys(saved, cursor, step) + "s" "good.ind\r" "q");
        EXPECT_EQ(RunGame().code, 1);
        good = Slurp("GOOD.IND");
        EXPECT_FALSE(good.empty());
        // Each bad file, and the message the dialog shows for it.
        std::string changed = good;
        changed.replace(changed.find("\r\n0\r\n"), 5, "\r\n1\r\n");  // Ann the winner, still playing
        bad = {
            {"TRUNC.IND", good.substr(0, good.size() / 2), "Fichier illisible, ligne 72"},
            {"OTHER.IND", "\x89PNG\r\n\x1a\n", "Fichier illisible, ligne 1"},
            {"MARK.IND", "*Ne pas modifier" + good.substr(17), "Fichier illisible, ligne 1"},
            {"HUGE.IND", good + std::string(70000, ' '), "Fichier illisible"},
            {"WON.IND", changed, "Fichier illisible, ligne 8"},
        };
        for (const Bad& b : bad) Spill(b.name, b.bytes);
    }
    struct Bad {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::vector<Bad> bad;
    std::string good;
};

// The message line holds exactly this text in white.
bool MessageIs(const std::string& message) {
    for (int y = 355; y < 363; ++y)
        for (int x = 186; x <= 444; ++x) {
            const int i = (x - 190) / 8;
            bool set = false;
            if (x >= 190 && i < static_cast<int>(message.size()))
                set = (FontGlyphs[static_cast<uint8_t>(message[i])][y - 355] >> (7 - (x - 190) % 8)) & 1;
            if ((ScreenPixel(x, y) == 15) != set) return false;
        }
    return true;
}

TEST_F(Loading, UnreadableFileDuringPlayKeepsTheGame) {
    // Bob's step after Ann's: the game that the bad files must not replace.
    BoardHoles played = sim;
    int cursor = 1;
    std::string keys = std::string(TwoPlayers) + MoveKeys(played, cursor, FindStep(played, owner, 1));
    keys += MoveKeys(played, cursor, FindStep(played, owner, 2));
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        StartFreshRun();
        ScriptType(keys + "c" + b.name + "\r");
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(MessageIs(b.message));
        // The report goes to standard error, that of a file without its marker too.
        EXPECT_EQ(reported.rfind(std::string("Erreur "), 0), 0u) << reported;
        EXPECT_EQ(ScreenPixel(300, 205), 3);  // the dialog asks again

        StartFreshRun();
        ScriptType(keys + "c" + b.name + "\r" "exit\r");
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        testing::internal::GetCapturedStderr();
        for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, played[h].occupant) << "hole " << h;
        EXPECT_EQ(CurrentPlayer, 1);
        EXPECT_EQ(PlayerNames[2], "Bob");
        EXPECT_NE(StartHole, NoHole);  // Bob's move may still be taken back
        EXPECT_TRUE(TextShown(400, 25, "Ann", 15));
        ExpectBoardShown(Board, CursorHole);
    }
    // Asked again, a good file loads.
    StartFreshRun();
    ScriptType(keys + "c" "trunc.ind\r" "good.ind\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(CurrentPlayer, 2);
    EXPECT_EQ(StartHole, NoHole);
    ExpectBoardShown(Board, 1);
}

TEST_F(Loading, UnreadableFileAtTheStartMenuKeepsTheMenu) {
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        StartFreshRun();
        ScriptType(std::string("c") + b.name + "\r");
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(MessageIs(b.message));

        // EXIT: the start menu waits, and a new game starts as usual.
        StartFreshRun();
        ScriptType(std::string("c") + b.name + "\r" "exit\r" + TwoPlayers);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(PlayerCount, 2);
        EXPECT_EQ(PlayerNames[3], "??");
        for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, sim[h].occupant) << "hole " << h;
        ExpectBoardShown(Board, 1);
    }
}

// Templates that cannot be read, and the report each gives.
struct BrokenTemplate {
    const char* what;
    int code;
    const char* reportStart;
    bool present;
    std::string bytes;
};

std::vector<BrokenTemplate> BrokenTemplates() {
    std::string lfOnly = Slurp(fs::path(ZIRVANEL_SOURCE_DIR) / "data" / "ZIRVAN2.IND");
    for (size_t at; (at = lfOnly.find('\r')) != std::string::npos;) lfOnly.erase(at, 1);
    return {
        {"missing", 2, "Erreur 2 : zirvan2.ind : fichier introuvable", false, ""},
        {"lines ended by LF alone", 1, "Erreur 1 : zirvan2.ind, ligne 1 : pas un fichier de partie", true, lfOnly},
        {"a letter for a number", 106, "Erreur 106 : zirvan2.ind, ligne 2 : nombre invalide",
         true, "*Ne pas modifier*\r\nx\r\n"},
    };
}

void PutTemplate(const BrokenTemplate& t) {
    fs::remove("ZIRVAN2.IND");
    if (t.present) Spill("ZIRVAN2.IND", t.bytes);
}

TEST_F(Loading, TemplateThatCannotBeReadEndsTheStartMenuWithItsReportShown) {
    for (const BrokenTemplate& t : BrokenTemplates()) {
        SCOPED_TRACE(t.what);
        PutTemplate(t);
        StartFreshRun();
        bool shown = false;
        ScriptOnWait([&] {
            if (ScriptPressesLeft() == 1)
                shown = TextShown(190, 160, std::string(t.reportStart).substr(0, 24), 15) &&
                        TextShown(190, 355, "Appuyez sur une touche", 15);
        });
        ScriptType("N" "x");
        ProgramEnded ended = RunGame();
        EXPECT_TRUE(shown);
        EXPECT_EQ(ended.code, t.code);
        EXPECT_EQ(ended.report.rfind(t.reportStart, 0), 0u) << ended.report;

        // Closing the window while the report is shown ends the program the same way.
        StartFreshRun();
        ScriptOnWait([] {
            if (ScriptPressesLeft() == 0) EndProgram(1);
        });
        ScriptType("n");
        ended = RunGame();
        EXPECT_EQ(ended.code, t.code);
        EXPECT_EQ(ended.report.rfind(t.reportStart, 0), 0u) << ended.report;
    }

    // With no window nothing is shown and nothing is waited for.
    StartFreshRun();
    const ProgramEnded ended = ScriptRun([&] { FailProgram(2, "Erreur 2 : zirvan2.ind : fichier introuvable"); });
    EXPECT_EQ(ended.code, 2);
    EXPECT_EQ(ended.report, "Erreur 2 : zirvan2.ind : fichier introuvable");
}

TEST_F(Loading, TemplateThatCannotBeReadDuringPlayIsToldAndTheGameGoesOn) {
    Spill("GOOD.IND", good);
    for (const BrokenTemplate& t : BrokenTemplates()) {
        SCOPED_TRACE(t.what);
        PutTemplate(t);
        StartFreshRun();
        std::vector<uint8_t> before(ScreenWidth * ScreenHeight);
        bool shown = false;
        ScriptOnWait([&] {
            if (ScriptPressesLeft() == 2) std::memcpy(before.data(), ScreenPixels(), before.size());
            if (ScriptPressesLeft() == 1)
                shown = TextShown(190, 160, std::string(t.reportStart).substr(0, 24), 15) &&
                        TextShown(190, 355, "Appuyez sur une touche", 15);
        });
        // Bob to move in Ann's saved game; "x" closes the report.
        ScriptType("c" "good.ind\r" "n" "x");
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(shown);
        EXPECT_EQ(reported.rfind(t.reportStart, 0), 0u) << reported;
        EXPECT_TRUE(std::memcmp(before.data(), ScreenPixels(), before.size()) == 0) << "the board is not back";
        EXPECT_EQ(CurrentPlayer, 2);
        EXPECT_EQ(PlayerNames[1], "Ann");
        EXPECT_EQ(PlayerCount, 2);
        BoardHoles played = sim;
        int cursor = 1;
        MoveKeys(played, cursor, FindStep(played, owner, 1));
        for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, played[h].occupant) << "hole " << h;
    }
}

}  // namespace
