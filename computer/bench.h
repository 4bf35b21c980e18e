// The engine's bench: a fixed set of positions searched at every level, to tell at
// once whether a change to the computer changes its play, and how much work it does.
#pragma once

#include <cstdint>

#include "computer/engine.h"

struct BenchResult {
    int positions;     // the positions of the set
    int64_t searched;  // the positions searched over all of them, at every level
    uint32_t signature;  // a hash of every move chosen
};

BenchResult RunBench();
// The engine's answer to "bench": bench positions N signature XXXXXXXX, N the positions
// searched, XXXXXXXX the hash of the moves.
EngineAnswer AnswerBench();
