// The board of the new game's template, built into the programs that know the board
// without reading a file: the engine program and the tests of the computer players.
#pragma once

#include <cstdint>

#include "rules/state.h"

// Each hole's row of the template: x, y, the six neighbours, the branch of its piece.
extern const int16_t TemplateHoleRows[HoleCount][9];

// The template's holes with their starting pieces.
void FillTemplateBoard(BoardHoles& board);
