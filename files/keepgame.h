// The game in progress, kept on disk after every move and every undo, so that a game
// left in any way (Q, the window closed, the page reloaded, a crash) is never lost:
// C and REPRISE.IND bring it back. Each copy of the game running in a folder keeps
// its own: the first under REPRISE.IND, the next ones, while it runs, under
// REPRISE2.IND, REPRISE3.IND and so on, so that no copy ever replaces the game of
// another.
#pragma once

#include <string_view>

constexpr std::string_view KeptGameFileName = "REPRISE.IND";
// REPRISE.IND, then REPRISE2.IND to REPRISE99.IND.
constexpr int KeptGameNameCount = 99;

// Called once as the program starts, in the folder of the saved games: takes the
// first of the kept games' names that no running copy holds, and holds it for the
// whole run (a file lock beside it: REPRISE.IND itself is left as it is). A number
// from 1 to KeptGameNameCount is a name the platform has claimed already (a page,
// through the browser's locks); 0 leaves it to the file locks; KeptNumberLater
// (screen/backend.h) asks the platform again when the name is first needed. Without a
// claim the game is kept under REPRISE.IND.
void ClaimKeptGameName(int claimedNumber);
// Back to the program's start, before its claim: REPRISE.IND, nothing said yet.
void ResetKeptGame();
// The name this copy keeps its game under; empty when every name is held by others.
std::string_view OwnKeptGameName();
// Writes the game as S would under this copy's kept name in the current folder. A
// write that fails costs nothing: the game goes on and the next move tries again; the
// first failure after a write that worked says so on standard error (or the page).
void KeepGameInProgress();
// True when the name leads to REPRISE.IND or REPRISE2.IND ... REPRISE99.IND, which
// only the game writes: S refuses them.
bool IsKeptGameFile(std::string_view fileName);
