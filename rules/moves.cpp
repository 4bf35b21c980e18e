// The rule of movement: a step to an adjacent hole, or one hop along a row or a
// diagonal over a single piece standing exactly in the middle.
#include "rules/moves.h"

namespace {

// The to-hole's slots in the order the step test looks at them.
constexpr int StepSlotOrder[6] = {DownRight, DownLeft, UpRight, UpLeft, Left, Right};

// How the walk between the two ends of a hop follows its line.
struct LineWalk {
    int walkingSlot;  // taken from the left end towards the right end
    int stopSlot;     // of the right end: the last hole strictly between the ends
};

enum LineKind : int { RowLine, DownRightLine, UpRightLine };

constexpr LineWalk LineWalks[3] = {
    {Right, Left},         // row
    {DownRight, UpLeft},   // down-right diagonal
    {UpRight, DownLeft},   // up-right diagonal
};

bool IsStep(const BoardHoles& board, int16_t fromHole, int16_t toHole) {
    for (int slot : StepSlotOrder)
        if (board[toHole].neighbour[slot] == fromHole) return true;
    return false;
}

bool IsHoleNumber(int hole) { return hole >= 1 && hole <= HoleCount; }

bool IsHop(const BoardHoles& board, int16_t fromHole, int16_t toHole) {
    // Equal x makes the to-hole the right end.
    const bool fromIsRight = board[fromHole].x > board[toHole].x;
    const int16_t rightEnd = fromIsRight ? fromHole : toHole;
    const int16_t leftEnd = fromIsRight ? toHole : fromHole;

    // The lattice arithmetic is done in 16 bits, as the coordinates are stored.
    const auto dx = static_cast<int16_t>(board[rightEnd].x - board[leftEnd].x);
    const auto dy = static_cast<int16_t>(board[rightEnd].y - board[leftEnd].y);

    LineKind kind;
    if (dx % 100 == 0 && dy == 0) {
        kind = RowLine;
    } else {
        if (dy % 56 != 0 || dx % 50 != 0) return false;
        const auto downRightDx = static_cast<int16_t>(static_cast<int16_t>(50 * dy) / 56);
        const auto upRightDx = static_cast<int16_t>(static_cast<int16_t>(-50 * dy) / 56);
        if (dx == downRightDx)
            kind = DownRightLine;
        else if (dx == upRightDx)
            kind = UpRightLine;
        else
            return false;
    }

    const LineWalk& walk = LineWalks[kind];
    const int16_t stopHole = board[rightEnd].neighbour[walk.stopSlot];
    int16_t current = leftEnd;
    int count = 0;
    int jumpedX = 0;
    // A line of the star holds at most 13 holes; the bound only ends the walk on a
    // board whose links run in a circle.
    for (int steps = 0; current != stopHole && count < 2; ++steps) {
        const int16_t next = board[current].neighbour[walk.walkingSlot];
        // A walk that leaves the board never reaches the right end: no hop there.
        if (!IsHoleNumber(next) || steps >= HoleCount) return false;
        current = next;
        if (board[current].occupant != EmptyHole) {
            ++count;
            jumpedX = board[current].x;
        }
    }
    return count == 1 && 2 * jumpedX == board[fromHole].x + board[toHole].x;
}

}  // namespace

bool ValidateMove(const BoardHoles& board, int16_t fromHole, int16_t toHole, MoveStateValue state) {
    if (state == PieceChosen && IsStep(board, fromHole, toHole)) return true;
    return IsHop(board, fromHole, toHole);
}
