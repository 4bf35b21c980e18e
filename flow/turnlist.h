// The list of the game's turns: the position at the start of each, which U takes the
// game back to with everything the moves since changed (the board, the player on
// turn, who is still playing, the winner).
#pragma once

#include <cstdint>

#include "flow/turn.h"
#include "rules/state.h"

// The start of one turn: what a take-back puts back.
struct TurnStart {
    OneBased<int16_t, HoleCount> occupants;
    PlayerFlags stillPlaying;
    int16_t currentPlayer;
    int16_t previousPlayer;
    int16_t winner;
};

// The turns the list keeps; the oldest are let go beyond that.
constexpr int MaxTurns = 4096;

// Begun afresh whenever a game begins (a new one, a loaded one) with its first
// position, and one more position each time a turn begins.
void StartTurnList();
void RecordTurnStart();
// The turns kept, the oldest first, the last the turn under way.
int TurnCount();
const TurnStart& TurnStartAt(int index);
// One more whenever the list changes, so that a move planned for a turn that is no
// longer the one under way is dropped.
uint32_t TurnListSerial();

// U. A chain of hops under way on a person's turn is put back to where it began. In a
// game of people, between moves, the last move is taken back, once. In a game with
// the computer, between a person's moves back to the start of his previous turn; on
// the computer's turn back to the last turn of a person (with the computer alone, one
// move back). A piece chosen and not moved is not taken back. The names panel and the
// board are drawn again, the game is kept on disk; true when something was taken back.
bool UndoMove(TurnState& turn);
// The chain of hops under way put back to the hole where its move began, drawn; the
// player chooses again.
void PutChainBack(TurnState& turn);
