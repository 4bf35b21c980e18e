// The new game's player dialog.
#pragma once

#include <cstdint>

#include "rules/state.h"

// Asks for the number of players and their names in the dialog box, assigns the
// branches, shows who plays which and waits for a key.
void AskPlayers(BranchTable& branchOwner, int16_t& playerCount, PlayerFlags& stillPlaying,
                NameTable& playerNames);
