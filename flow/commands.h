// The commands of the menu panel during play: undo, new game, save, load, help.
// Quit needs no routine of its own.
#pragma once

#include <cstdint>

#include "flow/turn.h"
#include "rules/state.h"

// Takes back the last completed move (while a piece is being chosen) or the chain of
// hops under way, and keeps the game in REPRISE.IND; does nothing otherwise.
void UndoMove(TurnState& turn);
// Drops the game in progress and starts a new one from the template; false, the game
// in progress going on, when the template cannot be read (its report is shown until
// a key is pressed).
bool StartNewGame(TurnState& turn);
// Asks for a file name and writes the game there; asks again while it cannot be
// written, until it is or EXIT is typed.
void SaveGame(const BoardHoles& board, int16_t currentPlayer, MoveStateValue moveState, int16_t playerCount,
              int16_t winner, const NameTable& playerNames);
// Asks for a saved game and loads it over this one; false when EXIT was typed.
bool LoadGame(TurnState& turn);
// The help box over the board, which is put back once a key is waiting.
void ShowHelpDuringPlay();
