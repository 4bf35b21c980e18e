// The key loop of a turn: cursor keys, choosing a piece, steps and hops, and the
// command keys of the menu panel.
#pragma once

#include <cstdint>

#include "rules/state.h"

// The parts of the game state that a turn changes, as the turn controller and the
// commands it runs are handed them.
struct TurnState {
    BoardHoles& board;
    int16_t& cursorHole;
    int16_t& currentPlayer;
    int16_t& previousPlayer;
    MoveStateValue& moveState;
    int16_t& pieceHole;
    int16_t& startHole;
    BranchTable& branchOwner;
    int16_t& playerCount;
    int16_t& winner;
    NameTable& playerNames;
};

// The turn of the one game state of the program.
TurnState GameTurnState();

// Reads keys until a piece is chosen (PieceChosen), one hop of a chain is made
// (Hopping), the move is finished (MoveDone), or a new or loaded game has replaced
// this one.
void TurnController(TurnState& turn);

// While nobody in the game can move: waits for a command key, which acts as on a
// person's turn (Q N C S U ?); every other key does nothing. Returns once the game has
// been replaced or a turn taken back.
void WaitForCommand(TurnState& turn);

// Reads one command key and drops a second byte already waiting: the rest of an
// extended key, or a key typed ahead. Without a key it takes the next key of a click
// (flow/clicks.h); a key pressed meanwhile drops the clicks still waiting.
uint8_t ReadCommandKey();
