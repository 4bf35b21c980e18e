// The seats the computer plays: which ones they are, and the keys of a computer's turn,
// pressed at a person's pace through the same turn controller.
#pragma once

#include <cstdint>

// The computer's level for the player's seat (a name that begins with "*"), 0 for a
// person.
int ComputerLevelOfSeat(int player);
// True when at least one seat of the game in progress is the computer's.
bool GameHasComputer();

// True in a game with a computer when the player on turn has no move at all: his turn
// passes. (In a game of people only nobody is ever passed over.)
bool PlayerMustPass();
// True when nobody still in the game has a move: in a game with a computer the turn
// would pass round for ever.
bool NobodyCanMove();
// The next key of the computer's turn: thinks in slices, then gives the keys of its
// move at a person's pace, while the window stays alive; a command key pressed or
// clicked meanwhile (Q N C ? S U) is given at once, other keys are dropped.
uint8_t ReadComputerKey();
