// The key loop of a turn and the state machine of a move: 1 choosing a piece, 2 a
// piece chosen, 3 hopping in a chain, 0 the move finished.
#include "flow/turn.h"

#include "flow/clicks.h"
#include "flow/commands.h"
#include "flow/seats.h"
#include "rules/moves.h"
#include "screen/boardview.h"
#include "screen/graphics.h"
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
void ValidateFinal(BoardHoles& board, int16_t cursorHole, int16_t currentPlayer, int16_t& moveState,
                   int16_t& pieceHole, int16_t& startHole, const BranchTable& branchOwner, bool& done) {
    switch (moveState) {
    case 1:
        if (OwnsPiece(board, cursorHole, branchOwner, currentPlayer)) {
            done = true;
            startHole = cursorHole;
            DrawSelection(board, cursorHole);
            moveState = 2;
        }
        break;
    case 2:
        EraseSelection(board, pieceHole);
        if (IsEmpty(board, cursorHole) && ValidateMove(board, pieceHole, cursorHole, 2)) {
            done = true;
            CarryPiece(board, pieceHole, cursorHole);
            pieceHole = cursorHole;
            moveState = 0;
        } else {
            // The choice is cancelled; with nothing left to undo, "U" now does nothing
            // rather than hand the turn back.
            startHole = NoHole;
            moveState = 1;
        }
        break;
    case 3:
        if (cursorHole == pieceHole) {
            EraseSelection(board, pieceHole);
            done = true;
            moveState = 0;
        } else if (ValidateMove(board, pieceHole, cursorHole, 3) && IsEmpty(board, cursorHole)) {
            done = true;
            CarryPiece(board, pieceHole, cursorHole);
            EraseSelection(board, pieceHole);
            pieceHole = cursorHole;
            moveState = 0;
        }
        break;
    default:
        break;
    }
}

// "0": one hop of a chain, the piece staying chosen.
void ValidateHop(BoardHoles& board, int16_t cursorHole, int16_t& moveState, int16_t& pieceHole, bool& done) {
    if (moveState != 2 && moveState != 3) return;
    if (!IsEmpty(board, cursorHole) || cursorHole == pieceHole) return;
    if (!ValidateMove(board, pieceHole, cursorHole, 3)) return;
    done = true;
    CarryPiece(board, pieceHole, cursorHole);
    EraseSelection(board, pieceHole);
    DrawSelection(board, cursorHole);
    pieceHole = cursorHole;
    moveState = 3;
}

}  // namespace

uint8_t ReadCommandKey() {
    for (;;) {
        if (WaitKeyOrPointer()) {
            DropPointerPresses();
            uint8_t key = ReadKey();
            if (KeyWaiting()) ReadKey();
            return key;
        }
        uint8_t key = 0;
        if (NextClickKey(key)) return key;
    }
}

void TurnController(BoardHoles& board, int16_t& cursorHole, int16_t& currentPlayer, int16_t& previousPlayer,
                    int16_t& moveState, int16_t& pieceHole, int16_t& startHole, BranchTable& branchOwner,
                    int16_t& playerCount, int16_t& winner, NameTable& playerNames) {
    bool done = false;
    while (!done) {
        // On a computer's turn its own keys come, and the command keys pressed meanwhile.
        const bool computerSeat = ComputerLevelOfSeat(currentPlayer) > 0;
        uint8_t key = computerSeat ? ReadComputerKey() : ReadCommandKey();
        bool cursorKey = false;
        for (const CursorKey& entry : CursorKeys) {
            if (key != entry.key) continue;
            cursorKey = true;
            int16_t next = board[cursorHole].neighbour[entry.slot];
            if (next != NoHole) MoveCursor(cursorHole, next, board);
        }
        if (cursorKey) continue;
        switch (key) {
        case '5':
        case KeyEnter:
            ValidateFinal(board, cursorHole, currentPlayer, moveState, pieceHole, startHole, branchOwner, done);
            break;
        case '0':
            ValidateHop(board, cursorHole, moveState, pieceHole, done);
            break;
        case 'U':
        case 'u':
            // With a computer in the game, U between moves (or during the computer's
            // move) takes back whole turns; in a chain of a person's hops it takes
            // back the chain.
            if (GameHasComputer() && (computerSeat || moveState == 1)) {
                if (TakeBackTurns() || computerSeat) done = true;
            } else {
                UndoMove(board, currentPlayer, previousPlayer, moveState, pieceHole, startHole, playerNames);
            }
            break;
        case 'N':
        case 'n':
            if (StartNewGame(board, cursorHole, currentPlayer, moveState, pieceHole, startHole, branchOwner,
                             playerCount, winner, playerNames)) {
                StartTurnList();
                done = true;
            }
            break;
        case 'S':
        case 's':
            if (moveState == 1) SaveGame(board, currentPlayer, moveState, playerCount, winner, playerNames);
            break;
        case 'C':
        case 'c':
            if (LoadGame(board, cursorHole, currentPlayer, moveState, startHole, branchOwner, playerCount, winner,
                         playerNames)) {
                StartTurnList();
                done = true;
            }
            break;
        case '?':
            ShowHelpDuringPlay();
            break;
        case 'Q':
        case 'q':
            EndProgram(1);
        default:
            break;
        }
    }
}
