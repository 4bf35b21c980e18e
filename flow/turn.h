// The key loop of a turn: cursor keys, choosing a piece, steps and hops, and the
// command keys of the menu panel.
#pragma once

#include <cstdint>

#include "rules/state.h"

// Reads keys until a piece is chosen (MoveState 2), one hop of a chain is made (3),
// the move is finished (0), or a new or loaded game has replaced this one.
void TurnController(BoardHoles& board, int16_t& cursorHole, int16_t& currentPlayer, int16_t& previousPlayer,
                    int16_t& moveState, int16_t& pieceHole, int16_t& startHole, BranchTable& branchOwner,
                    int16_t& playerCount, int16_t& winner, NameTable& playerNames);

// Reads one command key and drops a second byte already waiting: the rest of an
// extended key, or a key typed ahead. Without a key it takes the next key of a click
// (flow/clicks.h); a key pressed meanwhile drops the clicks still waiting.
uint8_t ReadCommandKey();
