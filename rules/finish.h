// The finish test after each completed move.
#pragma once

#include <cstdint>

#include "rules/state.h"

// True when every piece of every branch the player plays stands in that branch's
// target point (a player with no branch has not finished).
bool HasPlayerFinished(const BoardHoles& board, const BranchTable& branchOwner, int16_t player);
// Clears the player's StillPlaying flag when every branch he plays is home, makes him
// the winner if nobody finished before; true when exactly one player is left playing.
bool CheckFinish(const BoardHoles& board, const BranchTable& branchOwner, PlayerFlags& stillPlaying,
                 int16_t player, int16_t& winner);
