// The key loop of a turn and the state machine of a move: choosing a piece, a piece
// chosen, hopping in a chain, the move finished.
#include "flow/turn.h"

#include "flow/clicks.h"
#include "flow/commands.h"
#include "flow/online.h"
#include "flow/seats.h"
#include "flow/turnlist.h"
#include "rules/moves.h"
#include "screen/boardview.h"
#include "screen/graphics.h"
#include "screen/menu.h"
#include "screen/pointer.h"

namespace {

// The keypad digit of each neighbour slot.
struct CursorKey {
    uint8_t key;
    int slot;
};
constexpr CursorKey CursorKeys[] = {
    {'9', UpRight},
    {'7', UpLeft},
    {'6', Right},
    {'4', Left},
    {'3', DownRight},
    {'1', DownLeft},
};

void CarryPiece(BoardHoles& board, int16_t fromHole, int16_t toHole) {
    board[toHole].occupant = board[fromHole].occupant;
    board[fromHole].occupant = EmptyHole;
}

bool OwnsPiece(const BoardHoles& board, int16_t hole, const BranchTable& branchOwner, int16_t player) {
    int16_t branch = board[hole].occupant;
    return branch >= 1 && branch <= BranchCount && branchOwner[branch] == player;
}

bool IsEmpty(const BoardHoles& board, int16_t hole) { return board[hole].occupant == EmptyHole; }

void DrawSelection(const BoardHoles& board, int16_t hole) {
    DrawRing(board, hole, SelectionRingColour, SelectionRingRadius);
}
void EraseSelection(const BoardHoles& board, int16_t hole) { DrawRing(board, hole, 0, SelectionRingRadius); }

// "5" or Enter: choose a piece, or finish the move.
void ValidateFinal(TurnState& turn, bool& done) {
    BoardHoles& board = turn.board;
    switch (turn.moveState) {
    case ChoosingPiece:
        if (OwnsPiece(board, turn.cursorHole, turn.branchOwner, turn.currentPlayer)) {
            done = true;
            turn.startHole = turn.cursorHole;
            DrawSelection(board, turn.cursorHole);
            turn.moveState = PieceChosen;
        }
        break;
    case PieceChosen:
        EraseSelection(board, turn.pieceHole);
        if (IsEmpty(board, turn.cursorHole) && ValidateMove(board, turn.pieceHole, turn.cursorHole, PieceChosen)) {
            done = true;
            CarryPiece(board, turn.pieceHole, turn.cursorHole);
            turn.pieceHole = turn.cursorHole;
            turn.moveState = MoveDone;
        } else {
            // The choice is cancelled; with nothing left to undo, "U" now does nothing
            // rather than hand the turn back.
            turn.startHole = NoHole;
            turn.moveState = ChoosingPiece;
        }
        break;
    case Hopping:
        if (turn.cursorHole == turn.pieceHole) {
            EraseSelection(board, turn.pieceHole);
            done = true;
            turn.moveState = MoveDone;
        } else if (ValidateMove(board, turn.pieceHole, turn.cursorHole, Hopping) && IsEmpty(board, turn.cursorHole)) {
            done = true;
            CarryPiece(board, turn.pieceHole, turn.cursorHole);
            EraseSelection(board, turn.pieceHole);
            turn.pieceHole = turn.cursorHole;
            turn.moveState = MoveDone;
        }
        break;
    case MoveDone:
        break;
    }
}

// "0": one hop of a chain, the piece staying chosen.
void ValidateHop(TurnState& turn, bool& done) {
    if (turn.moveState != PieceChosen && turn.moveState != Hopping) return;
    if (!IsEmpty(turn.board, turn.cursorHole) || turn.cursorHole == turn.pieceHole) return;
    if (!ValidateMove(turn.board, turn.pieceHole, turn.cursorHole, Hopping)) return;
    done = true;
    CarryPiece(turn.board, turn.pieceHole, turn.cursorHole);
    EraseSelection(turn.board, turn.pieceHole);
    DrawSelection(turn.board, turn.cursorHole);
    turn.pieceHole = turn.cursorHole;
    turn.moveState = Hopping;
}

// A command of the menu panel during play; true when it ends the controller's call.
bool RunTurnCommand(CommandName name, TurnState& turn, bool computerSeat) {
    switch (name) {
    case UndoCommand: {
        // In an online game a chain of hops under way here is not sent yet: it is put
        // back here, as at one keyboard. A move sent is the server's to take back,
        // between two moves.
        if (OnlineGameOn()) {
            if (turn.moveState == Hopping && !computerSeat)
                PutChainBack(turn);
            else if (turn.moveState == ChoosingPiece)
                TakeBackOnlineMove();
            return false;
        }
        // With a computer in the game, whole turns taken back between moves (or during
        // the computer's move) begin the turn afresh; otherwise the same call goes on.
        const bool wholeTurns = GameHasComputer() && (computerSeat || turn.moveState == ChoosingPiece);
        const bool undone = UndoMove(turn);
        return wholeTurns && (undone || computerSeat);
    }
    case NewGameCommand:
        if (!StartNewGame(turn)) return false;
        StartTurnList();
        return true;
    case SaveCommand:
        // Between moves only: a saved game never holds a move under way.
        if (turn.moveState == ChoosingPiece)
            SaveGame(turn.board, turn.currentPlayer, turn.moveState, turn.playerCount, turn.winner, turn.playerNames);
        return false;
    case LoadCommand:
        if (!LoadGame(turn)) return false;
        LeaveOnlineGame();  // it goes on on the server
        StartTurnList();
        return true;
    case HelpCommand:
        ShowHelpDuringPlay();
        return false;
    case QuitCommand:
        EndProgram(1);
    }
    return false;
}

}  // namespace

// How long a key is waited for in an online game before the server's news is read.
constexpr uint32_t OnlineLookPause = 250;

void WaitForCommand(TurnState& turn) {
    for (;;) {
        const MenuCommand* command = CommandOfKey(ReadCommandKey(), OnPersonsTurn);
        if (command != nullptr && RunTurnCommand(command->name, turn, false)) return;
    }
}

uint8_t ReadCommandKey() {
    for (;;) {
        // In an online game the server's news is read between two looks at the keys;
        // a game put back by the server may have handed the turn elsewhere.
        PollOnline();
        if (OnlineGameOn() && SeatPlayedElsewhere(CurrentPlayer)) return 0;
        if (OnlineGameOn() ? WaitKeyOrPointerWithin(OnlineLookPause) : WaitKeyOrPointer()) {
            DropPointerPresses();
            uint8_t key = ReadKey();
            if (KeyWaiting()) ReadKey();
            return key;
        }
        uint8_t key = 0;
        if (NextClickKey(key)) return key;
    }
}

TurnState GameTurnState() {
    return {Board,       CursorHole,  CurrentPlayer, PreviousPlayer, MoveState,  PieceHole,
            StartHole,   BranchOwner, PlayerCount,   Winner,         PlayerNames};
}

void TurnController(TurnState& turn) {
    bool done = false;
    while (!done) {
        // On a computer's turn its own keys come, and the command keys pressed meanwhile;
        // and so on the turn of a seat played elsewhere.
        const bool computerSeat = SeatPlayedElsewhere(turn.currentPlayer);
        uint8_t key = computerSeat ? ReadComputerKey() : ReadCommandKey();
        bool cursorKey = false;
        for (const CursorKey& entry : CursorKeys) {
            if (key != entry.key) continue;
            cursorKey = true;
            int16_t next = turn.board[turn.cursorHole].neighbour[entry.slot];
            if (next != NoHole) MoveCursor(turn.cursorHole, next, turn.board);
        }
        if (cursorKey) continue;
        switch (key) {
        case '5':
        case KeyEnter:
            ValidateFinal(turn, done);
            break;
        case '0':
            ValidateHop(turn, done);
            break;
        default:
            if (const MenuCommand* command = CommandOfKey(key, computerSeat ? OnOthersTurn : OnPersonsTurn))
                done = RunTurnCommand(command->name, turn, computerSeat);
            break;
        }
    }
}
