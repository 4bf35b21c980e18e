// The board on the screen. Squares and rings are drawn apart: a square never touches
// a ring, and the screen itself is the only record of which rings are shown.
#include "screen/boardview.h"

#include "screen/graphics.h"

void DrawPlayerName(const NameTable& playerNames, int player, int colour) {
    SetColour(colour);
    DrawText(400, 25, playerNames[player].view());
}

void DrawRing(const BoardHoles& board, int hole, int colour, int radius) {
    const Hole& h = board[hole];
    SetColour(colour);
    Circle(h.x + 7, h.y + 8, radius);
}

void DrawHoles(const BoardHoles& board) {
    for (int hole = 1; hole <= HoleCount; ++hole) {
        const Hole& h = board[hole];
        int colour = h.occupant >= 1 ? h.occupant : 0;
        SetFillPattern(SolidPattern, colour);
        Bar(h.x, h.y, h.x + 14, h.y + 14);
    }
}

void MoveCursor(int16_t& cursorHole, int16_t newHole, const BoardHoles& board) {
    DrawRing(board, cursorHole, HoleRingColour, HoleRingRadius);
    DrawRing(board, newHole, CursorRingColour, HoleRingRadius);
    cursorHole = newHole;
}
