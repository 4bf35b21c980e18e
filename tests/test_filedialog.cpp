// The file name dialog: what it accepts and returns, which message it shows for each
// refused name, and that only the last message stands on its line.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "game_test.h"

namespace {

namespace fs = std::filesystem;

const std::string Reserved = "Fichier r\x82serv\x82";
const std::string Extension = "Mauvaise extension";
const std::string Missing = "Ce fichier n existe pas";
const std::string SaveFailed = "Sauvegarde impossible";
const std::string Unreadable = "Fichier illisible";

// True when the white pixels of the message line are exactly the glyphs of this
// message ("" for no message at all).
bool OnlyMessage(const std::string& message) {
    constexpr int X = 190, Y = 355;
    for (int y = Y; y < Y + 8; ++y)
        for (int x = 180; x <= 450; ++x) {
            const int i = (x - X) / 8;
            bool set = false;
            if (x >= X && i < static_cast<int>(message.size()))
                set = (FontGlyphs[static_cast<uint8_t>(message[i])][y - Y] >> (7 - (x - X) % 8)) & 1;
            if ((ScreenPixel(x, y) == 15) != set) return false;
        }
    return true;
}

struct Asked {
    bool returned;  // false: still asking when the keys ran out
    bool exitTyped;
};

Asked Ask(const std::string& typed, bool mustExist, FileProblem problem = {}) {
    ScriptType(typed);
    bool exitTyped = false;
    const ProgramEnded ended = ScriptRun([&] { AskFileName(GameFileName, mustExist, exitTyped, problem); });
    return {ended.code == ScriptExhausted && ended.report == "returned", exitTyped};
}

class FileDialogTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        std::ofstream("saved.ind", std::ios::binary) << "x";
        fs::create_directory("DIR.IND");
        // Other ways to the template: a link to it, a second name of it, a folder path.
        fs::create_symlink("ZIRVAN2.IND", "LINK.IND");
        fs::create_hard_link("ZIRVAN2.IND", "SECOND.IND");
        fs::create_directory("sub");
        // A template of another folder, and a link to it; the game kept, and a link to it.
        fs::copy_file("ZIRVAN2.IND", "sub/ZIRVAN2.IND");
        fs::create_symlink("sub/ZIRVAN2.IND", "FAR.IND");
        std::ofstream("REPRISE.IND", std::ios::binary) << "x";
        fs::create_symlink("REPRISE.IND", "KEPT.IND");
        // The game kept by a second copy of the game, and a link to it.
        std::ofstream("REPRISE2.IND", std::ios::binary) << "x";
        fs::create_symlink("REPRISE2.IND", "KEPT2.IND");
    }
};

TEST_F(FileDialogTest, ReturnsOnlyUsableNamesOrExit) {
    struct Case {
        const char* typed;
        bool mustExist;
        bool returned;
        bool exitTyped;
        std::string name;     // the buffer afterwards
        std::string message;  // the message left on the line
    };
    const Case cases[] = {
        {"exit\r", true, true, true, "EXIT", ""},
        {"ExIt\r", false, true, true, "EXIT", ""},
        {" exit\r", false, false, false, " EXIT", Extension},
        {"zirvan2.ind\r", false, false, false, "ZIRVAN2.IND", Reserved},
        {"Zirvan2.Ind\r", true, false, false, "ZIRVAN2.IND", Reserved},
        {"\r", false, false, false, "", Extension},
        {"ind\r", false, false, false, "IND", Extension},
        {"game.txt\r", false, false, false, "GAME.TXT", Extension},
        {"game.ind\r", false, true, false, "GAME.IND", ""},
        {"\x82t\x82.ind\r", false, true, false, "\x82T\x82.IND", ""},
        {".ind\r", false, true, false, ".IND", ""},
        {"nope/game.ind\r", false, true, false, "NOPE/GAME.IND", ""},
        {"game.ind\r", true, false, false, "GAME.IND", Missing},
        {"dir.ind\r", true, false, false, "DIR.IND", Missing},
        {"game.ind\rSaved.ind\r", true, true, false, "SAVED.IND", Missing},
        {"saved.ind\r", false, true, false, "SAVED.IND", ""},
        {"zirvan2.ind\rab\r", true, false, false, "AB", Extension},
        {"ab\rzirvan2.ind\r", true, false, false, "ZIRVAN2.IND", Reserved},
        {"ab\rgame.ind\r", true, false, false, "GAME.IND", Missing},
        {"game.ind\rzirvan2.ind\rexit\r", true, true, true, "EXIT", Reserved},
        // The template, whatever way the name leads to it, for saving and for loading.
        {"./zirvan2.ind\r", false, false, false, "./ZIRVAN2.IND", Reserved},
        {"sub/../Zirvan2.ind\r", true, false, false, "SUB/../ZIRVAN2.IND", Reserved},
        {"link.ind\r", false, false, false, "LINK.IND", Reserved},
        {"second.ind\r", true, false, false, "SECOND.IND", Reserved},
        // Any template, in any folder: by its name, whether it is there or not, or a link.
        {"sub/zirvan2.ind\r", false, false, false, "SUB/ZIRVAN2.IND", Reserved},
        {"sub/zirvan2.ind\r", true, false, false, "SUB/ZIRVAN2.IND", Reserved},
        {"nope/Zirvan2.ind\r", false, false, false, "NOPE/ZIRVAN2.IND", Reserved},
        {"far.ind\r", false, false, false, "FAR.IND", Reserved},
        // The game kept by itself: never saved over, loaded like any save.
        {"reprise.ind\r", false, false, false, "REPRISE.IND", Reserved},
        {"kept.ind\r", false, false, false, "KEPT.IND", Reserved},
        {"sub/reprise.ind\r", false, false, false, "SUB/REPRISE.IND", Reserved},
        {"reprise.ind\r", true, true, false, "REPRISE.IND", ""},
        // Those of the other copies running in the folder alike, whether there or not.
        {"reprise2.ind\r", false, false, false, "REPRISE2.IND", Reserved},
        {"Reprise99.Ind\r", false, false, false, "REPRISE99.IND", Reserved},
        {"kept2.ind\r", false, false, false, "KEPT2.IND", Reserved},
        {"reprise2.ind\r", true, true, false, "REPRISE2.IND", ""},
        {"reprise1.ind\r", false, true, false, "REPRISE1.IND", ""},
        {"reprise02.ind\r", false, true, false, "REPRISE02.IND", ""},
        {"reprise100.ind\r", false, true, false, "REPRISE100.IND", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.typed << "\" mustExist " << c.mustExist);
        StartFreshRun();
        const Asked asked = Ask(c.typed, c.mustExist);
        EXPECT_EQ(asked.returned, c.returned);
        EXPECT_EQ(asked.exitTyped, c.exitTyped);
        EXPECT_EQ(GameFileName, c.name);
        EXPECT_TRUE(OnlyMessage(c.message));
    }
}

// Text typed as a window or the page hands it over: a character the code page lacks
// makes the file name refused whole, never shortened to the rest of it.
TEST_F(FileDialogTest, NameWithACharacterTheGameCannotShowIsRefused) {
    const struct {
        const char* typed;
        bool returned;
        std::string name;
        std::string message;
    } cases[] = {
        {"smile\U0001F600.ind\r", false, "SMILE.IND", Extension},
        {"\u2603.ind\r", false, ".IND", Extension},
        {"exit\u00A9\r", false, "EXIT", Extension},
        {"smile\U0001F600.ind\rsmile.ind\r", true, "SMILE.IND", Extension},
        {"\u00E9t\u00E9.ind\r", true, "\x82T\x82.IND", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        StartFreshRun();
        ScriptTypeText(c.typed);
        bool exitTyped = false;
        const ProgramEnded ended = ScriptRun([&] { AskFileName(GameFileName, false, exitTyped); });
        EXPECT_EQ(ended.report == "returned", c.returned);
        EXPECT_FALSE(exitTyped);
        EXPECT_EQ(GameFileName, c.name);
        EXPECT_TRUE(OnlyMessage(c.message));
    }
    // In a whole game: a name typed in the player dialog keeps the characters it can
    // show, as it always has; the save under such a name writes nothing.
    StartFreshRun();
    ScriptTypeText("N2\rZo\u00E9\U0001F600\rBob\rx" "s" "smile\U0001F600.ind\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(PlayerNames[1], "Zo\x82");
    EXPECT_TRUE(OnlyMessage(Extension));
    EXPECT_FALSE(fs::exists("SMILE.IND"));
}

TEST_F(FileDialogTest, DrawsItsScreenAndLeavesWhite) {
    Ask("exit\r", false);
    EXPECT_TRUE(TextShown(190, 160, "Entrez votre nom de fichier", 15));
    EXPECT_TRUE(TextShown(190, 170, "Tapez exit pour quitter", 15));
    EXPECT_TRUE(TextShown(190, 190, "Extension .ind obligatoire", 15));
    EXPECT_TRUE(TextShown(190, 200, "?", 15));
    // The separator joins the frame's sides in its blue checker.
    for (int x = 180; x <= 450; x += 45) {
        EXPECT_EQ(ScreenPixel(x, 182) | ScreenPixel(x + 1, 182), 1) << x;
        EXPECT_NE(ScreenPixel(x, 182), ScreenPixel(x + 1, 182)) << x;
    }
    Circle(20, 460, 5);
    EXPECT_EQ(ScreenPixel(25, 460), 15);
}

TEST_F(FileDialogTest, OpeningProblemIsToldUntilTheNextRefusal) {
    const FileProblem saveFailed{FileProblem::SaveFailed, 0};
    Ask("", false, saveFailed);
    EXPECT_TRUE(OnlyMessage(SaveFailed));
    StartFreshRun();
    Ask("zirvan2.ind\r", false, saveFailed);
    EXPECT_TRUE(OnlyMessage(Reserved));
    StartFreshRun();
    Ask("exit\r", false);
    EXPECT_TRUE(OnlyMessage(""));

    StartFreshRun();
    Ask("", true, FileProblem{FileProblem::Unreadable, 12});
    EXPECT_TRUE(OnlyMessage(Unreadable + ", ligne 12"));
    StartFreshRun();
    Ask("x\r", true, FileProblem{FileProblem::Unreadable, 12345});
    EXPECT_TRUE(OnlyMessage(Extension));
    StartFreshRun();
    Ask("", true, FileProblem{FileProblem::Unreadable, 0});
    EXPECT_TRUE(OnlyMessage(Unreadable));
}

}  // namespace
