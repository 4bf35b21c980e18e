// The engine program's reader: one command line in, one answer line out, around the
// very routine the game's computer seats call (computer/computer.h).
//   newgame                      -> ok       (forgets the positions given before)
//   position P C b1 ... b121     -> ok | error <why>
//   go L                         -> move h0 h1 ... hk | pass | error <why>
//   levels                       -> levels 5
//   bench                        -> bench positions N signature XXXXXXXX
//   quit                         -> (the program ends)
// P is the count of players, C the player on turn, bi the branch of the piece in hole
// i of the new game's template or 0 for an empty hole. Words are cut at blanks, tabs
// and CRs, so blanks and CRs before and after a command change nothing. An unknown
// command is answered "error unknown command" and the word, every byte that is not a
// printable character of ASCII shown as "?". A line longer than EngineLineLimit bytes
// is answered "error line too long", the whole of it dropped. The program ends with 0
// at quit or the end of its input, and with 1 (saying why on standard error) when an
// answer cannot be written.
#pragma once

#include <string_view>

#include "rules/basics.h"

using EngineAnswer = Text<255>;

// The longest command line the engine reads.
constexpr int EngineLineLimit = 4096;

// Puts the reader back as the program starts: no position, nothing remembered.
void ResetEngine();
// The answer to one line (without its line end); quit is told by the caller.
EngineAnswer AnswerEngineLine(std::string_view line);
// True for the line that ends the program: quit, with blanks and CRs around it or not.
bool IsEngineQuit(std::string_view line);
