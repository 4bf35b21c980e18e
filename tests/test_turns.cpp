// The turn controller's state machine, one transition a row, on the starting board
// of a two-player game (player 1 plays branches 1 to 3, player 2 branches 4 to 6).
#include <gtest/gtest.h>

#include "flow/turn.h"
#include "rules/players.h"
#include "rules/state.h"
#include "fresh_run.h"
#include "screen/script/script_backend.h"
#include "template_board.h"

namespace {

int Next(const BoardHoles& board, int hole, int slot) { return board[hole].neighbour[slot]; }

// Holes of the template that the rows use, found by their relations rather than by
// their numbers: the top point's lowest row stands over the empty hexagon.
struct Places {
    int piece;       // a piece of branch 1 with an empty hole below it
    int stepTo;      // that empty hole, one step away
    int hopper;      // a piece of branch 1 that can hop over `piece`
    int hopTo;       // where it lands
    int far;         // an empty hole out of reach of `piece`
    int opponent;    // a piece of player 2
};

Places FindPlaces(const BoardHoles& board) {
    Places p{};
    for (int h = 1; h <= 10; ++h) {
        int below = Next(board, h, DownLeft);
        if (below > 0 && board[below].occupant == EmptyHole) {
            int above = Next(board, h, UpRight);
            if (above > 0 && board[above].occupant == 1) {
                p.piece = h;
                p.stepTo = below;
                p.hopper = above;
                p.hopTo = below;
                break;
            }
        }
    }
    p.far = 61;  // the lowest hole of the hexagon, on no line through the top point
    for (int h = 61; h <= HoleCount; ++h)
        if (board[h].y > board[p.far].y || (board[h].y == board[p.far].y && board[h].x > board[p.far].x)) p.far = h;
    p.opponent = 31;
    return p;
}

struct Row {
    const char* what;
    MoveStateValue state;
    int cursor;   // which of the places is under the cursor
    int piece;
    const char* keys;
    MoveStateValue wantState;
    bool returns;
    int wantCursorOccupant;  // branch at the cursor afterwards, -1 empty
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

enum Place { PPiece = 1, PStep, PHopper, PHopTo, PFar, POpponent };

int Resolve(const Places& p, int which) {
    switch (which) {
    case PPiece: return p.piece;
    case PStep: return p.stepTo;
    case PHopper: return p.hopper;
    case PHopTo: return p.hopTo;
    case PFar: return p.far;
    case POpponent: return p.opponent;
    default: return 0;
    }
}

const Row Rows[] = {
    {"own piece chosen", ChoosingPiece, PPiece, PPiece, "5", PieceChosen, true, 1},
    {"own piece chosen with Enter", ChoosingPiece, PPiece, PPiece, "\r", PieceChosen, true, 1},
    {"empty hole refused", ChoosingPiece, PStep, PPiece, "5", ChoosingPiece, false, -1},
    {"opponent's piece refused", ChoosingPiece, POpponent, PPiece, "5", ChoosingPiece, false, 4},
    {"zero does nothing while choosing", ChoosingPiece, PPiece, PPiece, "0", ChoosingPiece, false, 1},
    {"step finishes the move", PieceChosen, PStep, PPiece, "5", MoveDone, true, 1},
    {"the chosen piece cancels the choice", PieceChosen, PPiece, PPiece, "5", ChoosingPiece, false, 1},
    {"a far hole cancels the choice", PieceChosen, PFar, PPiece, "5", ChoosingPiece, false, -1},
    {"zero refuses a step", PieceChosen, PStep, PPiece, "0", PieceChosen, false, -1},
    {"single hop finishes the move", PieceChosen, PHopTo, PHopper, "5", MoveDone, true, 1},
    {"zero makes one hop of a chain", PieceChosen, PHopTo, PHopper, "0", Hopping, true, 1},
    {"ending a chain on the piece", Hopping, PPiece, PPiece, "5", MoveDone, true, 1},
    {"a chain refuses a step", Hopping, PStep, PPiece, "5", Hopping, false, -1},
    {"a chain refuses an occupied hole", Hopping, PHopper, PPiece, "5", Hopping, false, 1},
    {"a chain ends with a last hop", Hopping, PHopTo, PHopper, "5", MoveDone, true, 1},
    {"a finished move ignores validation", MoveDone, PPiece, PPiece, "50", MoveDone, false, 1},
};

class TurnTransitions : public ::testing::TestWithParam<Row> {};

TEST_P(TurnTransitions, Acts) {
    const Row& row = GetParam();
    StartFreshRun();
    Board = LoadTemplateBoard();
    PlayerCount = 2;
    AssignBranches(PlayerCount, BranchOwner, StillPlaying);
    const Places places = FindPlaces(Board);
    ASSERT_GT(places.piece, 0);
    CurrentPlayer = 1;
    PreviousPlayer = 2;
    MoveState = row.state;
    CursorHole = static_cast<int16_t>(Resolve(places, row.cursor));
    PieceHole = static_cast<int16_t>(Resolve(places, row.piece));
    StartHole = row.state == ChoosingPiece ? NoHole : PieceHole;
    const int16_t cursorBefore = CursorHole;
    const int16_t pieceBefore = PieceHole;
    ScriptType(row.keys);
    ProgramEnded ended = ScriptRun([] {
        TurnState turn = GameTurnState();
        TurnController(turn);
    });
    EXPECT_EQ(ended.report == "returned", row.returns) << row.what;
    EXPECT_EQ(MoveState, row.wantState) << row.what;
    EXPECT_EQ(CursorHole, cursorBefore) << row.what;
    EXPECT_EQ(Board[CursorHole].occupant, row.wantCursorOccupant) << row.what;
    if (row.state == ChoosingPiece && row.wantState == PieceChosen) {
        EXPECT_EQ(StartHole, cursorBefore);
    }
    if (row.returns && (row.wantState == MoveDone || row.wantState == Hopping)) {
        EXPECT_EQ(PieceHole, CursorHole) << row.what;
        if (pieceBefore != CursorHole) {
            EXPECT_EQ(Board[pieceBefore].occupant, EmptyHole) << row.what;
        }
    }
    if (row.state == PieceChosen && row.wantState == ChoosingPiece) {
        EXPECT_EQ(StartHole, NoHole) << "a cancel leaves nothing to undo";
    }
    EXPECT_EQ(CurrentPlayer, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, TurnTransitions, ::testing::ValuesIn(Rows));

TEST(TurnController, CursorKeysFollowTheSlotsAndStopAtTheEdge) {
    StartFreshRun();
    Board = LoadTemplateBoard();
    PlayerCount = 2;
    AssignBranches(PlayerCount, BranchOwner, StillPlaying);
    MoveState = ChoosingPiece;
    CursorHole = 1;  // the top of the star: nothing above, left or right of it
    struct Step {
        char key;
        int slot;
    };
    const Step steps[] = {{'9', UpRight}, {'7', UpLeft}, {'6', Right}, {'4', Left}, {'8', 0}, {'2', 0},
                          {'1', DownLeft}, {'3', DownRight}, {'9', UpRight}, {'6', Right}, {'4', Left},
                          {'7', UpLeft}};
    int expected = 1;
    std::string keys;
    for (const Step& s : steps) {
        keys += s.key;
        if (s.slot != 0 && Board[expected].neighbour[s.slot] != NoHole) expected = Board[expected].neighbour[s.slot];
    }
    ScriptType(keys);
    ScriptExtended(72);  // an arrow: 0 and a dropped byte
    ScriptRun([] {
        TurnState turn = GameTurnState();
        TurnController(turn);
    });
    EXPECT_EQ(CursorHole, expected);
    EXPECT_EQ(MoveState, 1);
    EXPECT_NE(expected, 1);
}

}  // namespace
