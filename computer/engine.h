// The engine program's reader: one command line in, one answer line out, around the
// very routine the game's computer seats call (computer/computer.h).
//   newgame                      -> ok       (forgets the positions given before)
//   position P C b1 ... b121     -> ok | error <why>
//   go L                         -> move h0 h1 ... hk | pass | error <why>
//   levels                       -> levels 5
//   bench                        -> bench positions N signature XXXXXXXX
//   quit                         -> (the program ends)
// P is the count of players, C the player on turn, bi the branch of the piece in hole
// i of the new game's template or 0 for an empty hole.
#pragma once

#include <string_view>

#include "rules/basics.h"

using EngineAnswer = Text<255>;

// Puts the reader back as the program starts: no position, nothing remembered.
void ResetEngine();
// The answer to one line (without its line end); quit is told by the caller.
EngineAnswer AnswerEngineLine(std::string_view line);
