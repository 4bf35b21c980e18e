// Every move a player may make, as the rule of movement allows it.
#pragma once

#include <cstdint>

#include "rules/state.h"

// A chain of hops has at most this many holes in a listed move.
constexpr int MaxMoveHoles = 32;
// More moves than any position of the game gives one player.
constexpr int MaxPlayerMoves = 1024;

// A move as a player makes it: the hole its piece leaves, then every hole where it
// stops. A step has two holes, a chain of k hops k + 1. No holes: the player passes.
struct PlayerMove {
    int16_t count = 0;
    OneBased<int16_t, MaxMoveHoles> holes{};
};

// Every move of the player's pieces, each to a hole it can reach, by the fewest hops
// that reach it (a step when it is one); the count listed, at most "most". A hole is
// listed once for each piece that can reach it.
int ListPlayerMoves(const BoardHoles& board, const BranchTable& branchOwner, int16_t player, PlayerMove* out,
                    int most);
// True when the game accepts every stop of the move as a player's keys make it, on
// that board: a move of one stop is a step or a hop from the chosen piece, each stop of
// a chain is a hop, and every stop is an empty hole. Whose piece it is, is not asked.
bool IsPlayableMove(const BoardHoles& board, const PlayerMove& move);
// True when the player has at least one move.
bool PlayerHasMove(const BoardHoles& board, const BranchTable& branchOwner, int16_t player);
