// The commands of the menu panel during play: new game, save, load, help. Undo goes
// back through the list of turns (flow/turnlist.h); quit needs no routine of its own.
#pragma once

#include <cstdint>

#include "flow/turn.h"
#include "rules/state.h"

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
