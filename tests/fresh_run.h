// A test's run starts from nothing: an empty key script, the graphics layer as at
// start-up and the game state as the program finds it when it starts, its game kept
// under REPRISE.IND.
#pragma once

#include "files/keepgame.h"
#include "rules/state.h"
#include "screen/script/script_backend.h"

inline void StartFreshRun() {
    ScriptReset();
    ResetGameState();
    ResetKeptGame();
}
