// The program's outer loop: the start screen and its menu, reading the chosen game,
// the turn loop that hands the keyboard from player to player, the victory message
// and the closing screen of random lines, then the start screen again.
#include "flow/mainloop.h"

#include <algorithm>

#include "files/filedialog.h"
#include "files/gamefile.h"
#include "files/keepgame.h"
#include "flow/online.h"
#include "flow/seats.h"
#include "flow/turn.h"
#include "flow/turnlist.h"
#include "rules/finish.h"
#include "rules/players.h"
#include "screen/boardview.h"
#include "screen/frame.h"
#include "screen/graphics.h"
#include "screen/help.h"
#include "screen/menu.h"
#include "screen/pointer.h"

namespace {

constexpr int VictoryX = 400, VictoryY = 50;
constexpr int PanelX2 = 155, PanelY2 = 105;

// The saved game chosen at the start menu, read and judged before it is let in.
GameFileContents chosenGame;

void StartGraphics() {
    if (OpenGraphics() != 0) {
        CloseGraphics();
        EndProgram(1);
    }
}

// Waits at the start menu for a game to read: true for a new game, false for a saved
// one named in GameFileName.
bool RunStartMenu() {
    for (;;) {
        const MenuCommand* command = CommandOfKey(ReadCommandKey(), AtStartMenu);
        if (command == nullptr) continue;
        switch (command->name) {
        case NewGameCommand:
            GameFileName.assign(TemplateFileName);
            return true;
        case LoadCommand: {
            // A file that cannot be read is told in the dialog, which asks again.
            FileProblem problem;
            for (;;) {
                bool exitTyped = false;
                AskFileName(GameFileName, true, exitTyped, problem);
                if (exitTyped) break;
                if (CheckSavedGame(GameFileName.view(), chosenGame, problem.line)) return false;
                problem.kind = FileProblem::Unreadable;
            }
            break;
        }
        case HelpCommand:
            ShowHelpScreen();
            break;
        case QuitCommand:
            EndProgram(1);
        case SaveCommand:
        case UndoCommand:
            break;  // nothing to save or take back before a game
        }
    }
}

void ReadChosenGame(bool newGame) {
    uint8_t* panel = TakeRectBuffer(RectSize(0, 0, PanelX2, PanelY2));
    SaveRect(0, 0, PanelX2, PanelY2, panel);
    if (newGame)
        ReadGameFile(Board, GameFileName.view(), CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner,
                     BranchOwner, true, PlayerNames);
    else
        EnterGameFile(chosenGame, Board, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, BranchOwner,
                      false, PlayerNames);
    RestoreRect(0, 0, panel);
    ReleaseRectBuffer(panel);
}

void CallTurnController() {
    TurnState turn = GameTurnState();
    TurnController(turn);
}

// The next player still in the game after the one who has just moved; at the end of
// the game one step on, whoever it is. The reader admits no game that leaves fewer
// than two players in it, so there is always one; a game with nobody left to move is
// over all the same.
void PassTurn() {
    if (GameOver) {
        CurrentPlayer = static_cast<int16_t>(CurrentPlayer % PlayerCount + 1);
        return;
    }
    const int16_t next = NextPlayer(StillPlaying, PlayerCount, CurrentPlayer);
    if (next == 0)
        GameOver = 1;
    else
        CurrentPlayer = next;
}

// The holes of the move under way, for an online game's server.
PlayerMove movePath;

void ExtendMovePath(int16_t hole) {
    if (movePath.count > 0 && movePath.holes[movePath.count] == hole) return;
    if (movePath.count < MaxMoveHoles) movePath.holes[++movePath.count] = hole;
}

void PlayTurnPass() {
    PollOnline();
    DrawPlayerName(PlayerNames, PreviousPlayer, 0);
    DrawPlayerName(PlayerNames, CurrentPlayer, 15);
    if (MoveState == ChoosingPiece && PlayerMustPass()) {
        if (NobodyCanMove()) {
            // Nobody's turn would ever come: the table waits for a command, idle.
            TurnState turn = GameTurnState();
            WaitForCommand(turn);
            DrawHoles(Board);
            PieceHole = CursorHole;
            return;
        }
        MoveState = MoveDone;
    }
    if (MoveState == ChoosingPiece) CallTurnController();
    DrawHoles(Board);
    PieceHole = CursorHole;
    if (MoveState == PieceChosen) movePath.count = 0, ExtendMovePath(PieceHole);
    if (MoveState == ChoosingPiece && PlayerMustPass()) MoveState = MoveDone;
    if (MoveState != MoveDone) {
        CallTurnController();
        DrawHoles(Board);
    }
    if (MoveState == ChoosingPiece) movePath.count = 0;
    if ((MoveState == Hopping || MoveState == MoveDone) && movePath.count > 0) ExtendMovePath(PieceHole);
    if (MoveState == MoveDone && movePath.count >= 2) SendOnlineMove(CurrentPlayer, movePath);
    if (MoveState == MoveDone) {
        movePath.count = 0;
        PreviousPlayer = CurrentPlayer;
        GameOver = CheckFinish(Board, BranchOwner, StillPlaying, CurrentPlayer, Winner) ? 1 : 0;
        PassTurn();
        MoveState = ChoosingPiece;
        RecordTurnStart();
        // A move was made (N and C leave no move to take back), and the game goes on.
        // (An online game is kept by its server.)
        if (StartHole > 0 && !GameOver && !OnlineGameOn()) KeepGameInProgress();
    }
}

}  // namespace

void ShowVictory() {
    constexpr std::string_view Prefix = "Victoire de ";
    Text<Prefix.size() + NameLength> text(Prefix);
    if (Winner >= 1 && Winner <= MaxPlayers) {
        std::string_view name = PlayerNames[Winner].view();
        std::copy(name.begin(), name.end(), text.bytes + text.length);
        text.length = static_cast<int16_t>(text.length + name.size());
    }
    SetColour(15);
    DrawText(VictoryX, VictoryY, text.view());
    ReadWholeKey();
}

void ShowClosingScreen() {
    Randomize();
    do {
        int colour = Random(16);
        int x1 = Random(650);
        int y1 = Random(470);
        int x2 = Random(MaxX());
        int y2 = Random(MaxY());
        SetColour(colour);
        Line(x1, y1, x2, y2);
    } while (!KeyOrClickWaiting());
    ReadWholeKey();
    ClearTextWindow();
}

void RunZirvanel() {
    StartGraphics();
    for (;;) {
        ClearScreen();
        DrawMenuPanel();
        for (int i = 1; i <= MaxPlayers; ++i) PlayerNames[i].assign("??");
        // The online game the program was opened for comes first.
        LeaveOnlineGame();
        bool newGame = JoinLinkedGame(chosenGame) ? false : RunStartMenu();
        StartHole = NoHole;
        ReadChosenGame(newGame);
        PreviousPlayer = CurrentPlayer;
        CursorHole = 1;
        GameOver = 0;
        StartTurnList();
        DrawRing(Board, 1, CursorRingColour, HoleRingRadius);
        DrawHoles(Board);
        while (!GameOver) PlayTurnPass();
        ShowVictory();
        ShowClosingScreen();
    }
}
