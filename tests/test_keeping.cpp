// The game in progress kept in REPRISE.IND: after every move and every undo it holds
// what a save at that moment would hold, so that Q (or a closed window, or a crash)
// loses nothing and C brings the game back; N and C leave it alone until the next
// move; a write that fails is silent and the game goes on unchanged.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board_paths.h"
#include "file_bytes.h"
#include "two_players.h"

namespace {

namespace fs = std::filesystem;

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
    // With no q the run ends when the keys do, the game still in progress, which gives the picture
    // to compare with.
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
        // The name must be free before make, since a link can't be created over an existing file.
        // The template survives the removal of a link to it.
        fs::remove_all("REPRISE.IND");
        Spill("OTHER.IND", other);
        o.make();
        StartFreshRun();
        ScriptType(keys);
        EXPECT_EQ(RunGame().code, ScriptExhausted);
        // MoveKeys played both steps on board, so it is the position expected here, with the turn
        // back at player 1.
        EXPECT_EQ(Board, board);
        EXPECT_EQ(CurrentPlayer, 1);
        EXPECT_TRUE(std::memcmp(picture.data(), ScreenPixels(), picture.size()) == 0) << "the picture changed";
        // A write that followed the link would show in the bytes of its target, here or in
        // OTHER.IND.
        EXPECT_EQ(Slurp("ZIRVAN2.IND"), templateBytes);
        EXPECT_EQ(Slurp("OTHER.IND"), other);
    }
}

}  // namespace
