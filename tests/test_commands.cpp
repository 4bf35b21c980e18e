// The menu panel's commands during play, through the real main loop: undo, new game,
// save, load, help and quit, each in the states where it acts or does nothing.
#include <fstream>
#include <iterator>

#include "board_checks.h"
#include "board_paths.h"
#include "screen/boardview.h"
#include "two_players.h"

namespace {

// Drives the whole program with typed keys and, once the run has ended, checks the rules' globals,
// the pixels and the files it left behind. The scripts that play begin with these keys, which name
// Ann player 1 and Bob player 2. The fixture's board `sim` follows the script: MoveKeys returns a
// move's keys and also plays it there, so moves must be found and joined in order of play. A run
// ending with ScriptExhausted has used up its keys in mid-game, and that state is what the checks
// see.
constexpr const char* TwoPlayers = "N" "2\r" "Ann\r" "Bob\r" "x";

class Commands : public TwoPlayerTest {
protected:
    // Where the script has brought the cursor so far. A new game puts it on hole 1, and each
    // move's keys start from where the one before left it.
    int cursor = 1;
};

// Compares occupants only. The ASSERT stops at the first hole that differs but leaves just this
// helper, so the calling test goes on.
void ExpectBoardIs(const BoardHoles& expected) {
    for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, expected[h].occupant) << "hole " << h;
}

// A file that cannot be opened gives an empty string, so tests check for that before they rely on
// the bytes.
std::string FileBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Commands, UndoOfAStepGivesTheTurnBackOnlyOnce) {
    // Copied now because MoveKeys below plays the step on `sim`.
    const BoardHoles start = sim;
    Move step = FindStep(sim, owner, 1);
    // The first "u" comes before any move and the last after the only one is taken back: neither
    // has anything to undo.
    ScriptType(std::string(TwoPlayers) + "u" + MoveKeys(sim, cursor, step) + "uu");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    ExpectBoardIs(start);
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_EQ(StartHole, NoHole);
    EXPECT_TRUE(TextShown(400, 25, "Ann", 15));
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(Commands, UndoOfAChainPutsThePieceBackAndKeepsThePlayer) {
    const BoardHoles start = sim;
    Move hop = FindHops(sim, owner, 1, 1);
    // "0" lands the hop but leaves the chain open, so the turn has not passed to Bob when undo is
    // pressed.
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, hop.from) + "5" + CursorKeys(sim, hop.from, hop.to) +
               "0" "u" "u");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    ExpectBoardIs(start);
    EXPECT_EQ(MoveState, 1);
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_TRUE(NoSelectionRing(Board));
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(Commands, UndoDoesNothingWhileAPieceIsChosen) {
    Move step = FindStep(sim, owner, 1);
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, step.from) + "5" "u");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(MoveState, 2);
    EXPECT_TRUE(SelectionRingAt(Board, step.from));
    // CursorKeys only walks and plays nothing on `sim`, which is therefore still the starting
    // board.
    ExpectBoardIs(sim);
}

TEST_F(Commands, NewGameInTheMiddleOfAChainLeavesNoSelection) {
    Move hop = FindHops(sim, owner, 1, 1);
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, hop.from) + "5" + CursorKeys(sim, hop.from, hop.to) +
               "0" "n" "3\r" "Cy\r" "Di\r" "Ed\r" "x");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(PlayerCount, 3);
    EXPECT_EQ(PlayerNames[1], "Cy");
    EXPECT_EQ(MoveState, 1);
    EXPECT_EQ(StartHole, NoHole);
    EXPECT_EQ(CursorHole, 1);
    ExpectBoardIs(LoadTemplateBoard());
    EXPECT_TRUE(NoSelectionRing(Board));
    ExpectBoardShown(Board, 1);
    EXPECT_TRUE(TextShown(400, 25, "Cy", 15));
    EXPECT_EQ(ScreenPixel(100, 50), 7);  // the menu panel drawn again
}

TEST_F(Commands, SaveThenLoadRestoresBoardPlayersAndTurn) {
    Move first = FindStep(sim, owner, 1);
    std::string keys = std::string(TwoPlayers) + MoveKeys(sim, cursor, first);
    Move second = FindStep(sim, owner, 2);
    keys += MoveKeys(sim, cursor, second);
    keys += "s" "game.ind\r";
    // The copy must stand between the second and third moves, since the next MoveKeys changes
    // `sim` again.
    const BoardHoles saved = sim;
    // Played only to be lost: without it the board would match even if loading did nothing.
    Move third = FindStep(sim, owner, 1);
    keys += MoveKeys(sim, cursor, third);
    keys += "c" "Game.Ind\r";
    ScriptType(keys);
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    // Typed as "game.ind" and loaded as "Game.Ind", the name reaches the disk in capitals.
    EXPECT_FALSE(FileBytes("GAME.IND").empty());
    ExpectBoardIs(saved);
    // Two moves were saved, so the turn is Ann's again; had the load failed, the third move would
    // leave it at 2.
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_EQ(MoveState, 1);
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "Bob");
    EXPECT_EQ(CursorHole, 1);
    EXPECT_EQ(StartHole, NoHole);
    EXPECT_TRUE(TextShown(400, 25, "Ann", 15));
    ExpectBoardShown(Board, 1);
}

TEST_F(Commands, SaveActsOnlyBetweenMoves) {
    Move step = FindStep(sim, owner, 1);
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, step.from) + "5" "s");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(MoveState, 2);
    EXPECT_NE(ScreenPixel(300, 250), 3);  // no dialog box
}

TEST_F(Commands, ExitInEitherDialogLeavesTheGameAsItWas) {
    Move step = FindStep(sim, owner, 1);
    ScriptType(std::string(TwoPlayers) + MoveKeys(sim, cursor, step) + "s" "exit\r" "C" "eXiT\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    // The template, and the game kept after the move: nothing saved.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);
    EXPECT_TRUE(std::filesystem::is_regular_file("REPRISE.IND"));
    ExpectBoardIs(sim);
    EXPECT_EQ(CurrentPlayer, 2);
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(Commands, HelpClosedWithFiveChoosesThePiece) {
    Move step = FindStep(sim, owner, 1);
    // The one "5" both closes the help and chooses the piece under the cursor.
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, step.from) + "?" "5");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(MoveState, 2);
    EXPECT_EQ(StartHole, step.from);
    EXPECT_TRUE(SelectionRingAt(Board, step.from));
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(Commands, QuitDuringAMoveEndsWithOne) {
    Move step = FindStep(sim, owner, 1);
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, step.from) + "5" "q");
    EXPECT_EQ(RunGame().code, 1);
}

TEST_F(Commands, FailedSaveKeepsTheGameAndTheEarlierFile) {
    Move step = FindStep(sim, owner, 1);
    std::string keys = std::string(TwoPlayers) + MoveKeys(sim, cursor, step) + "s" "keep.ind\r";
    // The second save goes to a folder that does not exist, then to a name that is a
    // folder: both fail, the dialog says so, and EXIT gives up.
    std::filesystem::create_directory(folder_ / "BUSY.IND");
    keys += "s" "nowhere/game.ind\r";
    // The first run stops with the dialog still open on its error, so that the message can be read
    // from the screen.
    ScriptType(keys);
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_TRUE(TextShown(190, 355, "Sauvegarde impossible", 15));
    const std::string earlier = FileBytes("KEEP.IND");
    ASSERT_FALSE(earlier.empty());

    StartFreshRun();
    // The same keys play the same game and write KEEP.IND anew, so its bytes must match. The
    // dialog is still open after the first failure, which is why "busy.ind" needs no new "s".
    ScriptType(keys + "busy.ind\r" "exit\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(FileBytes("KEEP.IND"), earlier);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "BUSY.IND"));
    ExpectBoardIs(sim);
    EXPECT_EQ(CurrentPlayer, 2);
    EXPECT_EQ(MoveState, 1);
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(Commands, LoadFromTheStartMenuAfterExit) {
    Move step = FindStep(sim, owner, 1);
    ScriptType(std::string(TwoPlayers) + MoveKeys(sim, cursor, step) + "s" "two.ind\r" "q");
    EXPECT_EQ(RunGame().code, 1);
    // Clears the game from memory, so what is checked below can only have come from the file.
    StartFreshRun();
    ScriptType("c" "exit\r" "c" "two.ind\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    ExpectBoardIs(sim);
    EXPECT_EQ(CurrentPlayer, 2);
    for (int i = 3; i <= 6; ++i) EXPECT_EQ(PlayerNames[i], "??");
    ExpectBoardShown(Board, 1);
    EXPECT_EQ(ScreenPixel(100, 50), 7);
}

}  // namespace
