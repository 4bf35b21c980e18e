// The commands of the menu panel during play. They draw over one another on the one
// screen, so the order of their steps matters; each dialog's rectangle is saved
// before it and put back after it so that the board is whole again.
#include "flow/commands.h"

#include "files/filedialog.h"
#include "files/gamefile.h"
#include "files/keepgame.h"
#include "screen/boardview.h"
#include "screen/frame.h"
#include "screen/graphics.h"
#include "screen/help.h"

namespace {

constexpr int DialogX1 = 180, DialogY1 = 150, DialogX2 = 450, DialogY2 = 370;

uint8_t* SaveDialogRect() {
    uint8_t* buffer = TakeRectBuffer(RectSize(DialogX1, DialogY1, DialogX2, DialogY2));
    SaveRect(DialogX1, DialogY1, DialogX2, DialogY2, buffer);
    return buffer;
}

void RestoreDialogRect(uint8_t* buffer) {
    RestoreRect(DialogX1, DialogY1, buffer);
    ReleaseRectBuffer(buffer);
}

bool IsHoleNumber(int16_t hole) { return hole >= 1 && hole <= HoleCount; }

}  // namespace

bool StartNewGame(TurnState& turn) {
    // The template is read and judged whole before anything of this game is dropped:
    // one that cannot be read is told over the board, and the game goes on.
    GameFileContents contents;
    GameFileRefusal refusal;
    if (!CheckNewGameTemplate(contents, refusal)) {
        uint8_t* saved = SaveDialogRect();
        ShowReport(refusal.report);
        ReadWholeKey();
        RestoreDialogRect(saved);
        return false;
    }
    turn.startHole = NoHole;
    GameFileName.assign(TemplateFileName);
    uint8_t* saved = SaveDialogRect();
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 0);
    EnterGameFile(contents, turn.board, turn.currentPlayer, turn.moveState, turn.playerCount, StillPlaying,
                  turn.winner, turn.branchOwner, true, turn.playerNames);
    DrawMenuPanel();
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 15);
    // The old game's rings come back with the rectangle; those of a selection and of
    // the cursor are turned back into what the new game shows there.
    RestoreDialogRect(saved);
    if (IsHoleNumber(turn.pieceHole)) DrawRing(turn.board, turn.pieceHole, 0, SelectionRingRadius);
    DrawRing(turn.board, turn.cursorHole, HoleRingColour, HoleRingRadius);
    turn.cursorHole = 1;
    DrawRing(turn.board, turn.cursorHole, CursorRingColour, HoleRingRadius);
    return true;
}

void SaveGame(const BoardHoles& board, int16_t currentPlayer, MoveStateValue moveState, int16_t playerCount,
              int16_t winner, const NameTable& playerNames) {
    FileProblem problem;
    for (;;) {
        bool exitTyped = false;
        uint8_t* saved = SaveDialogRect();
        AskFileName(GameFileName, false, exitTyped, problem);
        RestoreDialogRect(saved);
        if (exitTyped) return;
        if (WriteGameFile(board, GameFileName.view(), currentPlayer, moveState, playerCount, StillPlaying, winner,
                          playerNames))
            return;
        problem.kind = FileProblem::SaveFailed;
    }
}

bool LoadGame(TurnState& turn) {
    // The chosen file is read and judged whole first: one that cannot be read costs
    // the game in progress nothing, and the dialog asks again.
    GameFileContents contents;
    FileProblem problem;
    for (;;) {
        bool exitTyped = false;
        uint8_t* saved = SaveDialogRect();
        AskFileName(GameFileName, true, exitTyped, problem);
        RestoreDialogRect(saved);
        if (exitTyped) return false;
        if (CheckSavedGame(GameFileName.view(), contents, problem.line)) break;
        problem.kind = FileProblem::Unreadable;
    }
    turn.startHole = NoHole;
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 0);
    EnterGameFile(contents, turn.board, turn.currentPlayer, turn.moveState, turn.playerCount, StillPlaying,
                  turn.winner, turn.branchOwner, false, turn.playerNames);
    DrawMenuPanel();
    DrawRing(turn.board, 1, CursorRingColour, HoleRingRadius);
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 15);
    turn.cursorHole = 1;
    return true;
}

void ShowHelpDuringPlay() {
    uint8_t* saved = SaveDialogRect();
    ShowHelpScreen();
    RestoreDialogRect(saved);
}
