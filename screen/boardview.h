// The board on the screen: a square per hole in its piece's colour, and the rings.
#pragma once

#include <cstdint>

#include "rules/state.h"

// Ring radii and colours of the board.
constexpr int HoleRingRadius = 13;      // white around every hole; magenta at the cursor
constexpr int SelectionRingRadius = 18; // red around the chosen or hopping piece
constexpr int HoleRingColour = 15;
constexpr int CursorRingColour = 5;
constexpr int SelectionRingColour = 4;

// Every hole's square, in its occupant's colour; draws no ring.
void DrawHoles(const BoardHoles& board);
// Turns the cursor ring at cursorHole back into a hole ring, draws it at newHole.
void MoveCursor(int16_t& cursorHole, int16_t newHole, const BoardHoles& board);
// A player's name in the name slot at the top right; drawn in black it erases the
// name that stands there.
void DrawPlayerName(const NameTable& playerNames, int player, int colour);
// A circle of the given colour and radius around the hole's ring centre.
void DrawRing(const BoardHoles& board, int hole, int colour, int radius);
