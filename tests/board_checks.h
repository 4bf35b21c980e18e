// What the game's tests check of the board on the screen: squares, rings and the red
// selection ring, each at a pixel that nothing else of the board draws.
#pragma once

#include <gtest/gtest.h>

#include "rules/state.h"
#include "screen/boardview.h"
#include "screen/graphics.h"

// The selection ring's rightmost pixel lies on no other drawing of the board.
inline bool SelectionRingAt(const BoardHoles& board, int hole) {
    return ScreenPixel(board[hole].x + 7 + SelectionRingRadius, board[hole].y + 8) == SelectionRingColour;
}

inline bool NoSelectionRing(const BoardHoles& board) {
    for (int h = 1; h <= HoleCount; ++h)
        if (SelectionRingAt(board, h)) return false;
    return true;
}

// Every square shows its piece and every hole its ring, the cursor's in magenta.
inline void ExpectBoardShown(const BoardHoles& board, int16_t cursorHole) {
    for (int h = 1; h <= HoleCount; ++h) {
        int colour = board[h].occupant > 0 ? board[h].occupant : 0;
        ASSERT_EQ(ScreenPixel(board[h].x + 7, board[h].y + 7), colour) << "square of hole " << h;
        int ring = h == cursorHole ? CursorRingColour : HoleRingColour;
        ASSERT_EQ(ScreenPixel(board[h].x + 7 - HoleRingRadius, board[h].y + 8), ring) << "ring of hole " << h;
        ASSERT_EQ(ScreenPixel(board[h].x + 7 + HoleRingRadius, board[h].y + 8), ring) << "ring of hole " << h;
    }
}
