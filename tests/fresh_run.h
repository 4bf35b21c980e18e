// A test's run starts from nothing: an empty key script, the graphics layer as at
// start-up and the game state as the program finds it when it starts.
#pragma once

#include "rules/state.h"
#include "screen/script/script_backend.h"

inline void StartFreshRun() {
    ScriptReset();
    ResetGameState();
}
