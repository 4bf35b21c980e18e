// The game in progress, kept on disk after every move and every undo, so that a game
// left in any way (Q, the window closed, the page reloaded, a crash) is never lost:
// C and REPRISE.IND bring it back.
#pragma once

#include <string_view>

constexpr std::string_view KeptGameFileName = "REPRISE.IND";

// Writes the game as S would to REPRISE.IND in the current folder. A write that fails
// costs nothing: the game goes on and the next move tries again.
void KeepGameInProgress();
// True when the name leads to REPRISE.IND, which only the game writes: S refuses it.
bool IsKeptGameFile(std::string_view fileName);
