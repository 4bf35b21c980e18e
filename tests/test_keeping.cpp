// The game in progress kept in REPRISE.IND: after every move and every undo it holds
// what a save at that moment would hold, so that Q (or a closed window, or a crash)
// loses nothing and C brings the game back; N and C leave it alone until the next
// move; a write that fails is said once and the game goes on unchanged; copies of the
// game running at once in one folder each keep their own game.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_paths.h"
#include "file_bytes.h"
#include "files/fileaccess.h"
#include "files/keepgame.h"
#include "screen/backend.h"
#include "two_players.h"

namespace {

namespace fs = std::filesystem;

// Another copy of the game, a process of its own in the current folder: it claims
// its kept game's name as the program does at start-up, plays its keys, tells the
// name it holds, and waits until it is told to quit.
class Copy {
public:
    explicit Copy(const std::string& keys) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            StartFreshRun();
            ClaimKeptGameName(0);
            ScriptType(keys);
            ScriptOnWait([&] {
                if (ScriptPressesLeft() > 0) return;
                const std::string name = std::string(OwnKeptGameName()) + "\n";
                char go = 0;
                if (write(up[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()) ||
                    read(down[0], &go, 1) != 1)
                    _exit(3);
                ScriptType("q");
            });
            _exit(ScriptRun([] { RunZirvanel(); }).code == 1 ? 0 : 4);
        }
        close(up[1]);
        close(down[0]);
        said_ = up[0];
        quit_ = down[1];
    }
    ~Copy() { Quit(); }
    // The name it keeps its game under, once its keys are played.
    std::string KeptName() {
        std::string name;
        char c;
        while (said_ >= 0 && read(said_, &c, 1) == 1 && c != '\n') name += c;
        return name;
    }
    // Tells it to quit; true when it ended as Q ends the game.
    bool Quit() {
        if (pid_ <= 0) return false;
        const bool told = write(quit_, "q", 1) == 1;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        close(said_);
        close(quit_);
        pid_ = -1;
        return told && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    int said_ = -1, quit_ = -1;
};

// A pointer, not a std::string: it joins with + only when the other side is a std::string, so a
// case that adds plain literals has to wrap it first.
constexpr const char* TwoPlayers = "N" "2\r" "Ann\r" "Bob\r" "x";

class Keeping : public TwoPlayerTest {
protected:
    // Runs the keys from a fresh start, the folder holding the template alone.
    ProgramEnded RunFresh(const std::string& keys) {
        // A REPRISE.IND left by the run before could otherwise pass for one this run wrote. A link
        // is removed itself, not what it points to.
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename() != "ZIRVAN2.IND") fs::remove_all(entry.path());
        StartFreshRun();
        ScriptType(keys);
        return RunGame();
    }
};

// Each moment is played twice from a fresh start, once ended by q alone and once saved by name
// first; the two files must match byte for byte. A third run then loads the kept one.
TEST_F(Keeping, AfterEveryMoveAndUndoItHoldsWhatASaveWouldAndLoadsBack) {
    BoardHoles board = sim;
    int cursor = 1;
    // MoveKeys also plays the move on board, so Bob's step is sought on the board Ann's step left;
    // the two lines can't change places.
    const std::string annStepped = TwoPlayers + MoveKeys(board, cursor, FindStep(board, owner, 1));
    const std::string bobStepped = annStepped + MoveKeys(board, cursor, FindStep(board, owner, 2));
    // The undone chain starts from the opening position, and board already has both steps on it by
    // now.
    BoardHoles fresh = sim;
    const Move hop = FindHops(fresh, owner, 1, 1);
    const struct {
        const char* what;
        std::string keys;
    } moments[] = {
        {"Ann's step", annStepped},
        {"Bob's step", bobStepped},
        {"the undo of Bob's step", bobStepped + "u"},
        {"the undo of a chain before any move", TwoPlayers + CursorKeys(fresh, 1, hop.from) + "5" +
                                                     CursorKeys(fresh, hop.from, hop.to) + "0" "u"},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.what);
        ASSERT_EQ(RunFresh(m.keys + "q").code, 1);
        // File, board and player are copied here because the next run empties the folder and plays
        // over the same globals.
        const std::string kept = Slurp("REPRISE.IND");
        const BoardHoles left = Board;
        const int16_t player = CurrentPlayer;

        ASSERT_EQ(RunFresh(m.keys + "s" "now.ind\r" "q").code, 1);
        EXPECT_EQ(kept, Slurp("NOW.IND"));

        // The saving run wrote a REPRISE.IND of its own; this puts back the bytes of the run that
        // only quit. RunFresh would delete them, so the game is started by hand.
        Spill("REPRISE.IND", kept);
        StartFreshRun();
        ScriptType("c" "reprise.ind\r");
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        EXPECT_EQ(Board, left);
        EXPECT_EQ(CurrentPlayer, player);
        EXPECT_EQ(PlayerNames[1], "Ann");
        EXPECT_EQ(PlayerNames[2], "Bob");
        EXPECT_TRUE(TextShown(400, 25, player == 1 ? "Ann" : "Bob", 15));
    }
}

TEST_F(Keeping, NewGameAndLoadLeaveItAsItWasUntilTheNextMove) {
    BoardHoles board = sim;
    int cursor = 1;
    const std::string step = MoveKeys(board, cursor, FindStep(board, owner, 1));
    ASSERT_EQ(RunFresh(TwoPlayers + step + "s" "good.ind\r" "q").code, 1);
    const std::string good = Slurp("GOOD.IND");
    // No game is saved as this text, so a write during a run shows as a difference.
    const std::string dropped = "*Ne pas modifier*\r\nthe game that was dropped\r\n";
    const struct {
        const char* what;
        std::string keys;
        // True only where a move is completed in the run itself: loading a game that already has a
        // move in it, or choosing a piece with 5, doesn't count.
        bool written;
    } runs[] = {
        {"a new game from the start menu", TwoPlayers, false},
        {"a game loaded from the start menu", "c" "good.ind\r", false},
        {"a new game during play", "c" "good.ind\r" "n" "3\r" "Cy\r" "Di\r" "Ed\r" "x", false},
        {"a game loaded during play", std::string(TwoPlayers) + "c" "good.ind\r", false},
        {"a piece chosen, not moved", TwoPlayers + CursorKeys(sim, 1, FindStep(sim, owner, 1).from) + "5", false},
        {"the first move of the new game", TwoPlayers + step, true},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename() != "ZIRVAN2.IND") fs::remove_all(entry.path());
        Spill("GOOD.IND", good);
        Spill("REPRISE.IND", dropped);
        StartFreshRun();
        ScriptType(r.keys + "q");
        EXPECT_EQ(RunGame().code, 1);
        // The closing q is tested too: in the unwritten cases it must end the game without
        // touching the file.
        EXPECT_EQ(Slurp("REPRISE.IND") != dropped, r.written);
    }
}

TEST_F(Keeping, WriteThatFailsChangesNothingElse) {
    BoardHoles board = sim;
    int cursor = 1;
    std::string keys = TwoPlayers + MoveKeys(board, cursor, FindStep(board, owner, 1));
    keys += MoveKeys(board, cursor, FindStep(board, owner, 2));
    ASSERT_EQ(RunFresh(keys).code, ScriptExhausted);
    const std::vector<uint8_t> picture(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);
    const std::string templateBytes = Slurp("ZIRVAN2.IND");
    const std::string other = "*Ne pas modifier*\r\nanother game\r\n";

    // REPRISE.IND a folder, or a link to the template or to another saved game: none
    // of them is written over.
    const struct {
        const char* what;
        void (*make)();
    } obstacles[] = {
        {"a folder", [] { fs::create_directory("REPRISE.IND"); }},
        {"a link to the template", [] { fs::create_symlink("ZIRVAN2.IND", "REPRISE.IND"); }},
        {"a link to another saved game", [] { fs::create_symlink("OTHER.IND", "REPRISE.IND"); }},
    };
    for (const auto& o : obstacles) {
        SCOPED_TRACE(o.what);
        fs::remove_all("REPRISE.IND");
        Spill("OTHER.IND", other);
        o.make();
        StartFreshRun();
        ScriptType(keys);
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        EXPECT_EQ(Board, board);
        EXPECT_EQ(CurrentPlayer, 1);
        EXPECT_TRUE(std::memcmp(picture.data(), ScreenPixels(), picture.size()) == 0) << "the picture changed";
        EXPECT_EQ(Slurp("ZIRVAN2.IND"), templateBytes);
        EXPECT_EQ(Slurp("OTHER.IND"), other);
        ASSERT_EQ(ScriptToldLines().size(), 1u) << "both moves failed: said once";
        EXPECT_NE(ScriptToldLines()[0].find("REPRISE.IND"), std::string::npos) << ScriptToldLines()[0];
    }
}

TEST_F(Keeping, FailureIsSaidAgainOnlyAfterAWriteThatWorked) {
    BoardHoles board = sim;
    int cursor = 1;
    std::string moves[4];
    for (int i = 0; i < 4; ++i) moves[i] = MoveKeys(board, cursor, FindStep(board, owner, i % 2 + 1));
    fs::create_directory("REPRISE.IND");
    StartFreshRun();
    ScriptType(TwoPlayers + moves[0] + moves[1] + moves[2] + moves[3]);
    // Two moves fail (a folder in the way), the third is kept, the fourth fails (the
    // disk keeps nothing).
    std::vector<size_t> toldBefore;
    ScriptOnWait([&] {
        const int left = ScriptPressesLeft();
        if (left == static_cast<int>(moves[2].size() + moves[3].size())) {
            toldBefore.push_back(ScriptToldLines().size());
            fs::remove("REPRISE.IND");
        }
        if (left == static_cast<int>(moves[3].size())) {
            toldBefore.push_back(ScriptToldLines().size());
            EXPECT_TRUE(fs::is_regular_file("REPRISE.IND"));
            InjectedFileFaults.syncFails = true;
        }
    });
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    InjectedFileFaults = FileFaults{};
    EXPECT_EQ(toldBefore, (std::vector<size_t>{1, 1}));
    EXPECT_EQ(ScriptToldLines().size(), 2u);
    EXPECT_EQ(Board, board) << "the game went on through every failure";
}

// A page starts before the browser has answered its lock: the name comes later, and
// the first move keeps the game under it, with no file lock of its own taken.
TEST_F(Keeping, ClaimAnsweredAfterTheStartNamesTheKeptGame) {
    BoardHoles board = sim;
    int cursor = 1;
    const std::string annStepped = TwoPlayers + MoveKeys(board, cursor, FindStep(board, owner, 1));
    ASSERT_EQ(RunFresh(annStepped + "s" "b.ind\r" "q").code, 1);
    const std::string gameOfB = Slurp("B.IND");
    fs::remove("B.IND");
    fs::remove("REPRISE.IND");
    StartFreshRun();
    ScriptClaimKeptGame(KeptNumberLater);
    ClaimKeptGameName(BackendKeptGameNumber());
    ScriptType(annStepped + "q");
    bool answered = false;
    ScriptOnWait([&] {
        if (answered) return;
        answered = true;  // the browser's answer, once the first picture is shown
        ScriptClaimKeptGame(2);
    });
    EXPECT_EQ(RunGame().code, 1);
    EXPECT_EQ(OwnKeptGameName(), "REPRISE2.IND");
    EXPECT_EQ(Slurp("REPRISE2.IND"), gameOfB);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"REPRISE2.IND", "ZIRVAN2.IND"}));
}

TEST_F(Keeping, TwoCopiesInOneFolderKeepTheirOwnGames) {
    BoardHoles board = sim;
    int cursor = 1;
    const std::string annStepped = TwoPlayers + MoveKeys(board, cursor, FindStep(board, owner, 1));
    const std::string bobStepped = annStepped + MoveKeys(board, cursor, FindStep(board, owner, 2));
    // What saves would hold after each copy's moves.
    ASSERT_EQ(RunFresh(bobStepped + "s" "a.ind\r" "q").code, 1);
    const std::string gameOfA = Slurp("A.IND");
    ASSERT_EQ(RunFresh(annStepped + "s" "b.ind\r" "q").code, 1);
    const std::string gameOfB = Slurp("B.IND");
    ASSERT_NE(gameOfA, gameOfB);
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.path().filename() != "ZIRVAN2.IND") fs::remove_all(entry.path());

    // A plays two moves, then B one, while A still runs.
    Copy a(bobStepped);
    EXPECT_EQ(a.KeptName(), "REPRISE.IND");
    Copy b(annStepped);
    EXPECT_EQ(b.KeptName(), "REPRISE2.IND");
    EXPECT_EQ(Slurp("REPRISE.IND"), gameOfA);
    EXPECT_EQ(Slurp("REPRISE2.IND"), gameOfB);
    {
        // A third copy holds the next name, and makes no file of it before a move.
        Copy c("");
        EXPECT_EQ(c.KeptName(), "REPRISE3.IND");
        EXPECT_TRUE(c.Quit());
        EXPECT_FALSE(fs::exists("REPRISE3.IND"));
    }
    // A quits: the next copy takes REPRISE.IND back and loads A's game from it, which
    // stays as A left it until that copy's first move; B's is still B's.
    EXPECT_TRUE(a.Quit());
    Copy d("c" "reprise.ind\r");
    EXPECT_EQ(d.KeptName(), "REPRISE.IND");
    EXPECT_TRUE(d.Quit());
    EXPECT_TRUE(b.Quit());
    EXPECT_EQ(Slurp("REPRISE.IND"), gameOfA);
    EXPECT_EQ(Slurp("REPRISE2.IND"), gameOfB);
    // The locks are hidden files beside the games, and hold nothing.
    for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename().string();
        if (name == "ZIRVAN2.IND" || name == "REPRISE.IND" || name == "REPRISE2.IND") continue;
        EXPECT_EQ(name[0], '.') << name;
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << name;
    }
}

}  // namespace
