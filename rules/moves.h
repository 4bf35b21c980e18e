// The rule of movement.
#pragma once

#include <cstdint>

#include "rules/state.h"

// True when the piece at fromHole may go to toHole: for a piece just chosen by a step
// or one hop, for one hopping by one hop only. The two holes differ; nothing is changed.
bool ValidateMove(const BoardHoles& board, int16_t fromHole, int16_t toHole, MoveStateValue state);
