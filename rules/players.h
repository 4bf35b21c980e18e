// Sharing the branches out among the players, and whose turn comes next.
#pragma once

#include <cstdint>

#include "rules/state.h"

// BranchOwner from the fixed table of the count (2, 3, 4 or 6; any other count leaves
// it as it was), and the StillPlaying flags of players 1..count set, the rest clear.
void AssignBranches(int16_t playerCount, BranchTable& branchOwner, PlayerFlags& stillPlaying);
// The player on turn after the given one: the next in turn order among players
// 1..playerCount still playing, or 0 when none is.
int16_t NextPlayer(const PlayerFlags& stillPlaying, int16_t playerCount, int16_t player);
