// The game in progress kept in REPRISE.IND, written through the same safe write as a
// save and in the same format, so that it loads like any save.
#include "files/keepgame.h"

#include "files/fileaccess.h"
#include "files/gamefile.h"
#include "rules/state.h"

void KeepGameInProgress() {
    // Nobody asked for this write: it never goes through a link to the template or to
    // a file of another name, which a move would otherwise replace unseen.
    if (IsTemplateFile(KeptGameFileName)) return;
    if (GameFileExists(KeptGameFileName) && !LeadsToFileNamed(KeptGameFileName, KeptGameFileName)) return;
    WriteGameFile(Board, KeptGameFileName, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, PlayerNames);
}

bool IsKeptGameFile(std::string_view fileName) { return IsReservedFile(fileName, KeptGameFileName); }
