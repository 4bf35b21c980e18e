// Whole games through the real main loop: a new game asked for at the start menu,
// moves of every kind, the turn passing in order, and the end of a game.
#include "board_checks.h"
#include "board_paths.h"
#include "file_bytes.h"
#include "files/gamefile.h"
#include "game_test.h"
#include "nearly_finished.h"
#include "rules/movelist.h"
#include "rules/players.h"
#include "screen/boardview.h"
#include "template_board.h"

namespace {

class WholeGame : public GameTest {};

TEST_F(WholeGame, NewGameWithEveryKindOfMove) {
    BoardHoles sim = LoadTemplateBoard();
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(2, owner, flags);
    int cursor = 1;

    // A count refused, then two players, a name refused as a duplicate.
    std::string keys = "N" "5\r" "2\r" "Ann\r" "Ann\r" "Bob\r" "x";
    // Ann steps.
    Move step = FindStep(sim, owner, 1);
    keys += MoveKeys(sim, cursor, step);
    // Bob chooses a piece and cancels it, "u" then has nothing to undo; he chooses
    // again, the far corner is refused (a cancel too), and he makes a single hop.
    Move hop = FindHops(sim, owner, 2, 1);
    ASSERT_GT(hop.from, 0);
    keys += CursorKeys(sim, cursor, hop.from) + "55u";
    keys += "5" + CursorKeys(sim, hop.from, 1) + "5";
    cursor = 1;
    keys += MoveKeys(sim, cursor, hop);
    // Ann makes a chain of two hops, confirming the first with "0".
    Move chain = FindHops(sim, owner, 1, 2);
    ASSERT_GT(chain.from, 0);
    ASSERT_EQ(chain.via.size(), 1u);
    keys += MoveKeys(sim, cursor, chain);
    ScriptType(keys);

    ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "Bob");
    for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, sim[h].occupant) << "hole " << h;
    EXPECT_EQ(CurrentPlayer, 2);
    EXPECT_EQ(MoveState, 1);
    EXPECT_TRUE(TextShown(400, 25, "Bob", 15));
    EXPECT_TRUE(NoSelectionRing(Board));
    ExpectBoardShown(Board, CursorHole);
}

// Keys as a French keyboard gives them without Shift: each digit on the top row types
// & \x82 " ' ( - \x8A _ \x87 \x85, and so does a 0x82 of the text.
void TypeOnFrenchKeyboard(std::string_view keys) {
    constexpr char Typed[] = "\x85&\x82\"'(-\x8A_\x87";  // on the keys 0..9
    for (char c : keys) {
        if (c >= '0' && c <= '9')
            ScriptTopRow(std::string_view(&Typed[c - '0'], 1), std::string_view(&c, 1));
        else if (c == '\x82')
            ScriptTopRow("\x82", "2");
        else
            ScriptType(std::string_view(&c, 1));
    }
}

TEST_F(WholeGame, FrenchTopRowCountsAndMovesButTypesInNames) {
    BoardHoles sim = LoadTemplateBoard();
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(2, owner, flags);
    int cursor = 1;
    const std::string setup = "N" "\x82\r" "Zo\x82\r" "Bob\r" "x";
    std::string keys = setup;
    keys += MoveKeys(sim, cursor, FindStep(sim, owner, 1));
    const Move hop = FindHops(sim, owner, 2, 1);
    ASSERT_GT(hop.from, 0);
    keys += MoveKeys(sim, cursor, hop);
    TypeOnFrenchKeyboard(keys);
    // Whether the game had asked for text when each press was handed over: from the
    // first name to the Enter of the last.
    std::string asked;
    const int total = ScriptPressesLeft();
    ScriptOnWait([&] {
        asked.resize(static_cast<size_t>(total - ScriptPressesLeft()), '?');
        asked += ScriptTextAsked() ? 'T' : '-';
    });

    ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(PlayerNames[1], "Zo\x82");
    EXPECT_EQ(PlayerNames[2], "Bob");
    for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, sim[h].occupant) << "hole " << h;
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_EQ(asked.substr(0, setup.size() + 1), "---TTTTTTTT--");
    EXPECT_FALSE(ScriptTextAsked());
}

TEST_F(WholeGame, LastMoveShowsVictoryThenLinesThenTheStartScreen) {
    int from = 0, to = 0;
    ASSERT_TRUE(WriteNearlyFinishedGame("END.IND", from, to));
    const std::string keys = KeysToWin(from, to);
    ScriptType(keys);
    ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_EQ(GameOver, 1);
    EXPECT_EQ(Winner, 1);
    EXPECT_EQ(StillPlaying[1], 0);
    EXPECT_TRUE(TextShown(400, 50, "Victoire de Ann", 15));

    // A key ends the victory message; the lines run until the next one.
    StartFreshRun();
    ScriptType(keys + "x" "y" "x");
    ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(PlayerNames[i], "??");
    EXPECT_EQ(ScreenPixel(100, 50), 7);  // the menu panel on a cleared screen
    EXPECT_EQ(ScreenPixel(Board[1].x + 7 + HoleRingRadius, Board[1].y + 8), 0);
}

TEST_F(WholeGame, ClosingScreenDrawsLinesUntilAKey) {
    int from = 0, to = 0;
    ASSERT_TRUE(WriteNearlyFinishedGame("END.IND", from, to));
    ScriptType(KeysToWin(from, to) + "x");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    // The game waits in the closing screen's loop, which has drawn over the board.
    int drawn = 0;
    for (int y = 0; y < ScreenHeight; y += 4)
        for (int x = 0; x < ScreenWidth; x += 4) drawn += ScreenPixel(x, y) != 0;
    EXPECT_GT(drawn, 0);
}

// A game of four whose first two players have finished and whose last two are walled
// in, neither with a move: player 3's pieces fill holes 51-60 and player 4's holes
// 1-10, every hole within two of theirs in any direction taken by a piece of the idle
// branches (2 and 5) or of the finished players, at home in 11-20 and 31-40. Player 3,
// on turn, is the computer.
bool WriteWalledInGame(const char* name, BoardHoles& board) {
    board = LoadTemplateBoard();
    for (int h = 1; h <= HoleCount; ++h) board[h].occupant = EmptyHole;
    constexpr int16_t Fill[] = {
        6,  // holes 1-10: player 4
        3,  // 11-20: player 2, home
        0,  // 21-30: free
        1,  // 31-40: player 1, home
        0,  // 41-50: free
        4,  // 51-60: player 3
    };
    for (int point = 0; point < 6; ++point)
        for (int h = 10 * point + 1; Fill[point] != 0 && h <= 10 * point + 10; ++h) board[h].occupant = Fill[point];
    int idle = 0;
    const auto placeIdle = [&](int h) {
        if (board[h].occupant != EmptyHole || idle == 20) return;
        board[h].occupant = static_cast<int16_t>(idle++ < 10 ? 2 : 5);
    };
    for (int h = 1; h <= HoleCount; ++h) {
        if (board[h].occupant != 4 && board[h].occupant != 6) continue;
        for (int s = 1; s <= 6; ++s) {
            const int next = board[h].neighbour[s];
            if (next == NoHole) continue;
            placeIdle(next);
            if (board[next].neighbour[s] != NoHole) placeIdle(board[next].neighbour[s]);
        }
    }
    for (int h = 21; h <= HoleCount && idle < 20; ++h) placeIdle(h);
    NameTable names{};
    const char* const seats[] = {"Ann", "Bob", "*1", "Di"};
    for (int i = 1; i <= 4; ++i) names[i].assign(seats[i - 1]);
    PlayerFlags flags{};
    flags[3] = flags[4] = 1;
    return WriteGameFile(board, name, 3, ChoosingPiece, 4, flags, 1, names);
}

// With the computer in the game a player without a move passes; when nobody has one
// the table waits for a command key, idle, drawing nothing.
TEST_F(WholeGame, ATableNobodyCanMoveOnWaitsForACommand) {
    BoardHoles walled;
    ASSERT_TRUE(WriteWalledInGame("WALLED.IND", walled));
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(4, owner, flags);
    for (int player = 3; player <= 4; ++player) ASSERT_FALSE(PlayerHasMove(walled, owner, player)) << player;

    // Keys that do nothing, a save, the help closed by a key that does nothing, and U:
    // the game taken back to where it was loaded, where it waits again.
    const std::string atTable = "x5913\r0" "s" "stuck.ind\r" "?" "x" "u" "9";
    ScriptType("C" "walled.ind\r" + atTable);
    // The picture as the table first waits.
    std::vector<uint8_t> waiting;
    int timedWaits = 0;
    ScriptOnWait([&] {
        if (waiting.empty() && ScriptPressesLeft() == static_cast<int>(atTable.size()))
            waiting.assign(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);
    });
    ScriptOnTimedWait([&] { ++timedWaits; });
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(ScriptPressesLeft(), 0);
    EXPECT_EQ(timedWaits, 0);  // the computer was never asked to think
    for (int h = 1; h <= HoleCount; ++h) ASSERT_EQ(Board[h].occupant, walled[h].occupant) << "hole " << h;
    EXPECT_EQ(CurrentPlayer, 3);
    EXPECT_EQ(MoveState, ChoosingPiece);
    EXPECT_EQ(Slurp("STUCK.IND"), Slurp("WALLED.IND"));  // the game as it stands
    ASSERT_FALSE(waiting.empty());
    EXPECT_TRUE(std::equal(waiting.begin(), waiting.end(), ScreenPixels())) << "the picture changed while it waited";
    EXPECT_TRUE(TextShown(400, 25, "*1", 15));

    // Q ends the program as during any turn.
    StartFreshRun();
    ScriptType("C" "walled.ind\r" "5" "q");
    EXPECT_EQ(RunGame().code, 1);
}

}  // namespace
