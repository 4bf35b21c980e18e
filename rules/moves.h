// The rule of movement.
#pragma once

#include <cstdint>

#include "rules/state.h"

// True when the piece at fromHole may go to toHole: with state 2 by a step or one
// hop, with state 3 by one hop only. The two holes differ; nothing is changed.
bool ValidateMove(const BoardHoles& board, int16_t fromHole, int16_t toHole, int16_t state);
