// The menu panel's commands during play, through the real main loop: undo, new game,
// save, load, help and quit, each in the states where it acts or does nothing.
#include <fstream>
#include <iterator>

#include "board_checks.h"
#include "board_paths.h"
#include "files/gamefile.h"
#include "rules/finish.h"
#include "screen/boardview.h"
#include "two_players.h"

namespace {

// Adjacent literals join at compile time, but adding two char pointers doesn't compile, so the
// tests wrap this in std::string before appending more keys.
constexpr const char* TwoPlayers = "N" "2\r" "Ann\r" "Bob\r" "x";

class Commands : public TwoPlayerTest {
protected:
    // Hole the script's cursor stands on. It goes to MoveKeys together with sim, so that the keys
    // of a later move start from where the earlier one ended.
    int cursor = 1;
};

void ExpectBoardIs(const BoardHoles& expected) {
    // Only occupants are compared. ASSERT leaves just this helper at the first differing hole, so
    // one hole is reported and the calling test goes on with its other checks.
    for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, expected[h].occupant) << "hole " << h;
}

// A file that cannot be opened gives an empty string, so callers check for non-empty bytes before
// relying on the result.
std::string FileBytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Commands, UndoOfAStepGivesTheTurnBackOnlyOnce) {
    // Copied before MoveKeys is called, because that call also plays the step on sim.
    const BoardHoles start = sim;
    Move step = FindStep(sim, owner, 1);
    // The first "u" comes before any move, when there is nothing to take back. Of the two after
    // the step, one undoes it and the other must change nothing.
    ScriptType(std::string(TwoPlayers) + "u" + MoveKeys(sim, cursor, step) + "uu");
    // ScriptExhausted means the keys ran out with the game still running, so the globals and the
    // screen below show the state after the last key.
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
    // "5" chooses the piece and "0" makes the hop but leaves the chain open, so it is still player
    // 1's turn when the first "u" arrives. The second "u" finds nothing more to undo.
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
    // CursorKeys only builds keys and sim was never played on, so this expects the opening board.
    ExpectBoardIs(sim);
}

TEST_F(Commands, NewGameInTheMiddleOfAChainLeavesNoSelection) {
    Move hop = FindHops(sim, owner, 1, 1);
    // The chain is still open after "0" when "n" starts a three-player game, so any selection left
    // over from the old game would show in the checks below.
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
    // Each step is searched for only after the previous MoveKeys has updated sim; a search on an
    // older board could pick a move that is no longer possible.
    Move first = FindStep(sim, owner, 1);
    std::string keys = std::string(TwoPlayers) + MoveKeys(sim, cursor, first);
    Move second = FindStep(sim, owner, 2);
    keys += MoveKeys(sim, cursor, second);
    keys += "s" "game.ind\r";
    // Taken after two moves and before the third, so it matches what "s" writes and differs from
    // the board that the load replaces.
    const BoardHoles saved = sim;
    Move third = FindStep(sim, owner, 1);
    keys += MoveKeys(sim, cursor, third);
    // Typed in another case than at the save; both must reach the same file, which is on disk as
    // GAME.IND.
    keys += "c" "Game.Ind\r";
    ScriptType(keys);
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_FALSE(FileBytes("GAME.IND").empty());
    ExpectBoardIs(saved);
    // Two moves were saved, so the turn is back with Ann. The third move had passed it to Bob, so
    // 1 here comes from the load.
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
    // No file name follows "s", since no dialog is expected to ask for one.
    ScriptType(std::string(TwoPlayers) + CursorKeys(sim, 1, step.from) + "5" "s");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(MoveState, 2);
    EXPECT_NE(ScreenPixel(300, 250), 3);  // no dialog box
}

TEST_F(Commands, ExitInEitherDialogLeavesTheGameAsItWas) {
    Move step = FindStep(sim, owner, 1);
    // The two dialogs get EXIT in different cases, and the load command is typed as a capital.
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
    // The single "5" must both close the help and act on the hole under the cursor, as no other
    // key follows it.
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
    // Quitting ends the program with code 1, which sets it apart from a script that merely ran
    // out.
    EXPECT_EQ(RunGame().code, 1);
}

TEST_F(Commands, FailedSaveKeepsTheGameAndTheEarlierFile) {
    Move step = FindStep(sim, owner, 1);
    std::string keys = std::string(TwoPlayers) + MoveKeys(sim, cursor, step) + "s" "keep.ind\r";
    // The second save goes to a folder that does not exist, then to a name that is a
    // folder: both fail, the dialog says so, and EXIT gives up.
    std::filesystem::create_directory(folder_ / "BUSY.IND");
    // The script stops here with the dialog still open, so the first run can check the message on
    // the screen.
    keys += "s" "nowhere/game.ind\r";
    ScriptType(keys);
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_TRUE(TextShown(190, 355, "Sauvegarde impossible", 15));
    const std::string earlier = FileBytes("KEEP.IND");
    ASSERT_FALSE(earlier.empty());

    // The files stay in the folder between runs. The second run repeats all the keys, writes
    // KEEP.IND again from the same game, then goes through both failures before EXIT.
    StartFreshRun();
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
    StartFreshRun();
    // The first "c" is given up with EXIT, which must lead back to the start menu, where the
    // second "c" loads the game.
    ScriptType("c" "exit\r" "c" "two.ind\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    ExpectBoardIs(sim);
    EXPECT_EQ(CurrentPlayer, 2);
    for (int i = 3; i <= 6; ++i) EXPECT_EQ(PlayerNames[i], "??");
    ExpectBoardShown(Board, 1);
    EXPECT_EQ(ScreenPixel(100, 50), 7);
}

// Three players of whom Ann and Bob each need one step to finish: each has a piece at
// "out", next to the hole "home" still free in its target point. Cy waits in the
// hexagon, out of their way.
struct ThreeNearlyDone {
    BoardHoles board;
    // Holes count from 1, so 0 means not found yet; the search for annAside relies on that.
    int annOut = 0, annHome = 0, annAside = 0, bobOut = 0, bobHome = 0;
};

// A hole of the branch's target point with a neighbour in the hexagon: the point's
// free hole and that neighbour.
bool FindDoorOfPoint(const BoardHoles& board, int branch, int& home, int& out) {
    // Points take up holes 1 to 60 and the hexagon starts at 61, so a neighbour above 60 is a way
    // out of the point. On failure home and out are left untouched.
    for (int i = 1; i <= 10; ++i)
        for (int s = 1; s <= 6; ++s)
            if (board[TargetBase(branch) + i].neighbour[s] > 60) {
                home = TargetBase(branch) + i;
                out = board[home].neighbour[s];
                return true;
            }
    return false;
}

// Fills the target points of branches 1 to 4, moves one piece of Ann's and one of Bob's just
// outside, places Cy's twenty and saves the game with Ann on turn. Returns false if a hole is
// lacking or the write fails.
bool WriteThreeNearlyDone(const char* name, ThreeNearlyDone& game) {
    BoardHoles& board = game.board;
    board = LoadTemplateBoard();
    for (int h = 1; h <= HoleCount; ++h) board[h].occupant = EmptyHole;
    for (int k = 1; k <= 4; ++k)
        for (int i = 1; i <= 10; ++i) board[TargetBase(k) + i].occupant = static_cast<int16_t>(k);
    if (!FindDoorOfPoint(board, 1, game.annHome, game.annOut) || !FindDoorOfPoint(board, 3, game.bobHome, game.bobOut))
        return false;
    board[game.annHome].occupant = EmptyHole;
    board[game.annOut].occupant = 1;
    board[game.bobHome].occupant = EmptyHole;
    board[game.bobOut].occupant = 3;
    // Ann's other step, out of her point's way.
    for (int s = 1; s <= 6 && game.annAside == 0; ++s) {
        // Bob's piece is already placed, so the test for an empty hole also keeps annAside off
        // bobOut.
        const int n = board[game.annOut].neighbour[s];
        if (n > 60 && board[n].occupant == EmptyHole) game.annAside = n;
    }
    if (game.annAside == 0) return false;
    // Cy's pieces on hexagon holes that touch none of those.
    int placed = 0;
    for (int h = 61; h <= HoleCount && placed < 20; ++h) {
        bool near = board[h].occupant != EmptyHole || h == game.annAside;
        for (int s = 1; s <= 6; ++s) {
            const int n = board[h].neighbour[s];
            near = near || n == game.annOut || n == game.bobOut || n == game.annAside;
        }
        // The counter picks the branch: pieces 0 to 9 give 5 + 0 = 5 and pieces 10 to 19 give 5 +
        // 1 = 6, ten for each of Cy's branches.
        if (!near) board[h].occupant = static_cast<int16_t>(5 + placed++ / 10);
    }
    if (placed < 20) return false;
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("Bob");
    names[3].assign("Cy");
    PlayerFlags flags{};
    flags[1] = flags[2] = flags[3] = 1;
    return WriteGameFile(board, name, 1, ChoosingPiece, 3, flags, 0, names);
}

class UndoOfAFinish : public GameTest {};

// Ann finishes, Bob takes her move back with U, she steps aside instead, and Bob
// finishes: he is the first to have finished, Ann plays on.
TEST_F(UndoOfAFinish, GivesTheFinisherBackHisPlace) {
    ThreeNearlyDone game;
    ASSERT_TRUE(WriteThreeNearlyDone("THREE.IND", game));
    BoardHoles sim = game.board;
    const BranchTable owner = {{1, 1, 2, 2, 3, 3}};
    int cursor = 1;
    const std::string annFinishes = "C" "three.ind\r" + MoveKeys(sim, cursor, {game.annOut, game.annHome, {}});
    // MoveKeys played the finishing move on sim, but "u" takes it back in the game, so sim returns
    // to the loaded position before the next keys are built.
    sim = game.board;
    ScriptType(annFinishes + "u");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_EQ(StillPlaying[1], 1);
    EXPECT_EQ(Winner, 0);
    EXPECT_EQ(Board[game.annOut].occupant, 1);

    // The second run loads the same file again and goes on past the undo, with Ann stepping aside
    // and Bob finishing.
    StartFreshRun();
    std::string keys = annFinishes + "u" + MoveKeys(sim, cursor, {game.annOut, game.annAside, {}});
    keys += MoveKeys(sim, cursor, {game.bobOut, game.bobHome, {}});
    ScriptType(keys);
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(GameOver, 0);
    // Ann reached home first, but her finish was undone, so the first place goes to player 2 and
    // her own flag stays 1.
    EXPECT_EQ(Winner, 2);
    EXPECT_EQ(StillPlaying[1], 1);
    EXPECT_EQ(StillPlaying[2], 0);
    EXPECT_EQ(CurrentPlayer, 3);
    EXPECT_FALSE(HasPlayerFinished(Board, owner, 1));
    EXPECT_TRUE(TextShown(400, 25, "Cy", 15));
    EXPECT_FALSE(TextShown(400, 50, "Victoire de Ann", 15));
}

}  // namespace
