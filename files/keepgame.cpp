// The game in progress kept in REPRISE.IND, written through the same safe write as a
// save and in the same format, so that it loads like any save.
#include "files/keepgame.h"

#include "files/gamefile.h"
#include "rules/state.h"

void KeepGameInProgress() {
    // A link from REPRISE.IND to the template is never followed.
    if (IsTemplateFile(KeptGameFileName)) return;
    WriteGameFile(Board, KeptGameFileName, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, PlayerNames);
}

bool IsKeptGameFile(std::string_view fileName) { return IsReservedFile(fileName, KeptGameFileName); }
