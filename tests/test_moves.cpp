// The rule of movement on the real star: steps, hops of every length along the rows
// and both diagonals, and the hops that must be refused.
#include <gtest/gtest.h>

#include <vector>

#include "rules/moves.h"
#include "template_board.h"

namespace {

// A lattice place of the star: column c at x = 13 + 25 c, row r at y = 8 + 28 r.
struct Place {
    int c, r;
};

class MoveTest : public ::testing::Test {
protected:
    BoardHoles board = LoadTemplateBoard();

    void SetUp() override {
        for (int h = 1; h <= HoleCount; ++h) board[h].occupant = EmptyHole;
    }
    int16_t At(Place p) {
        const int h = HoleAt(board, 13 + 25 * p.c, 8 + 28 * p.r);
        if (h < 1) ADD_FAILURE() << "no hole at column " << p.c << " row " << p.r;
        return static_cast<int16_t>(h);
    }
    void Put(Place p, int branch) { board[At(p)].occupant = static_cast<int16_t>(branch); }

    // The result with the mover standing on the from-hole, checked to be the same
    // with the two ends swapped.
    bool Move(Place from, Place to, MoveStateValue state) {
        const int16_t a = At(from), b = At(to);
        board[a].occupant = 1;
        const bool forward = ValidateMove(board, a, b, state);
        board[a].occupant = EmptyHole;
        board[b].occupant = 1;
        const bool backward = ValidateMove(board, b, a, state);
        board[b].occupant = EmptyHole;
        EXPECT_EQ(forward, backward) << "ends swapped";
        return forward;
    }
};

struct MoveCase {
    const char* what;
    Place from, to;
    std::vector<Place> pieces;
    bool legal;
};

TEST_F(MoveTest, CasesOfStepsAndHops) {
    const MoveCase cases[] = {
        // Along the middle row, holes at columns 4, 6, 8, 10, 12.
        {"row, piece in the middle", {4, 8}, {12, 8}, {{8, 8}}, true},
        {"row, piece off the middle", {4, 8}, {12, 8}, {{6, 8}}, false},
        {"row, two pieces, one in the middle", {4, 8}, {12, 8}, {{6, 8}, {8, 8}}, false},
        {"row, nothing between", {4, 8}, {12, 8}, {}, false},
        {"up-right diagonal over the adjacent hole", {8, 8}, {10, 6}, {{9, 7}}, true},
        {"down-right diagonal over the adjacent hole", {12, 8}, {14, 10}, {{13, 9}}, true},
        {"row over the adjacent hole", {12, 8}, {16, 8}, {{14, 8}}, true},
        {"up-right diagonal, middle empty", {8, 8}, {10, 6}, {{11, 5}}, false},
        {"down-right diagonal, middle empty", {12, 8}, {14, 10}, {}, false},
        {"row, middle empty", {12, 8}, {16, 8}, {{10, 8}, {18, 8}}, false},
        {"row, odd distance (dx 150)", {4, 8}, {10, 8}, {{6, 8}}, false},
        {"row, odd distance, both between occupied", {4, 8}, {10, 8}, {{6, 8}, {8, 8}}, false},
        {"diagonal, odd distance", {0, 4}, {3, 7}, {{1, 5}}, false},
        {"off every line: dx 100, dy 56", {8, 8}, {12, 10}, {{10, 8}, {10, 10}}, false},
        {"off every line: dx 0, dy 56", {12, 8}, {12, 10}, {{11, 9}}, false},
        {"off every line: dx 0, dy 56, both between occupied", {12, 8}, {12, 10}, {{11, 9}, {13, 9}}, false},
        {"pieces beside the line do not count", {4, 8}, {12, 8}, {{8, 8}, {7, 7}, {9, 9}}, true},
    };
    for (const MoveCase& c : cases) {
        SetUp();
        for (Place p : c.pieces) Put(p, 3);
        EXPECT_EQ(Move(c.from, c.to, PieceChosen), c.legal) << c.what << ", state 2";
        EXPECT_EQ(Move(c.from, c.to, Hopping), c.legal) << c.what << ", state 3";
    }
}

TEST_F(MoveTest, AdjacentHoleIsAStepOnlyAsTheWholeMove) {
    const Place middle{12, 8};
    const Place around[6] = {{13, 7}, {11, 7}, {14, 8}, {10, 8}, {13, 9}, {11, 9}};
    for (Place p : around) {
        EXPECT_TRUE(Move(middle, p, PieceChosen)) << "to column " << p.c << " row " << p.r;
        EXPECT_FALSE(Move(middle, p, Hopping)) << "to column " << p.c << " row " << p.r;
    }
}

TEST_F(MoveTest, LongHopsAcrossTheWholeStar) {
    struct Line {
        const char* what;
        Place start;
        int dc, dr;  // one step along the line
    };
    // The three lines of 13 holes through the middle of the star.
    const Line lines[] = {
        {"row", {0, 4}, 2, 0},
        {"down-right diagonal", {0, 4}, 1, 1},
        {"up-right diagonal", {0, 12}, 1, -1},
    };
    for (const Line& line : lines)
        for (int k = 1; k <= 6; ++k) {
            auto along = [&](int i) { return Place{line.start.c + i * line.dc, line.start.r + i * line.dr}; };
            const Place from = along(0), to = along(2 * k);
            SetUp();
            Put(along(k), 2);
            EXPECT_TRUE(Move(from, to, Hopping)) << line.what << " k " << k;
            if (k >= 2) {
                Put(along(k - 1), 4);
                EXPECT_FALSE(Move(from, to, Hopping)) << line.what << " k " << k << ", second piece";
                SetUp();
                Put(along(k + 1), 2);
                EXPECT_FALSE(Move(from, to, Hopping)) << line.what << " k " << k << ", piece off the middle";
                SetUp();
                Put(along(k - 1), 2);
                EXPECT_FALSE(Move(from, to, Hopping)) << line.what << " k " << k << ", piece off the middle";
            }
        }
}

TEST_F(MoveTest, AnyBranchMayBeJumped) {
    for (int branch = 1; branch <= 6; ++branch) {
        SetUp();
        Put({14, 8}, branch);
        EXPECT_TRUE(Move({12, 8}, {16, 8}, Hopping)) << "branch " << branch;
    }
}

TEST_F(MoveTest, OnTheStartingPosition) {
    board = LoadTemplateBoard();
    EXPECT_TRUE(ValidateMove(board, 7, 61, PieceChosen));   // a step out of the top point
    EXPECT_TRUE(ValidateMove(board, 4, 61, Hopping));   // a hop over hole 7 into the hexagon
    EXPECT_FALSE(ValidateMove(board, 1, 61, Hopping));  // three pieces between, on the diagonal
    EXPECT_FALSE(ValidateMove(board, 1, 8, PieceChosen));   // on no line from the tip
}

// A board whose links lead off the board or round in a circle refuses the hop
// instead of walking off it.
TEST_F(MoveTest, BrokenLinksRefuseTheHop) {
    struct Damage {
        const char* what;
        Place hole;
        int slot;
        int value;  // -2 for the hole itself
    };
    const Damage damages[] = {
        {"walk meets the board's end", {0, 4}, Right, NoHole},
        {"walk meets hole 0", {0, 4}, Right, 0},
        {"walk meets a number past the board", {0, 4}, Right, 500},
        {"walk goes round in a circle", {2, 4}, Right, -2},
    };
    for (const Damage& d : damages) {
        board = LoadTemplateBoard();
        SetUp();
        Put({4, 4}, 5);
        const int16_t hole = At(d.hole);
        board[hole].neighbour[d.slot] = static_cast<int16_t>(d.value == -2 ? hole : d.value);
        EXPECT_FALSE(ValidateMove(board, At({0, 4}), At({8, 4}), Hopping)) << d.what;
        EXPECT_FALSE(ValidateMove(board, At({8, 4}), At({0, 4}), Hopping)) << d.what;
    }
}

}  // namespace
