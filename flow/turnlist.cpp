// The list of the game's turns and the undo that goes back through it.
#include "flow/turnlist.h"

#include <cstdlib>
#include <cstring>

#include "files/keepgame.h"
#include "flow/seats.h"
#include "screen/boardview.h"

namespace {

TurnStart turns[MaxTurns];
int turnCount = 0;
uint32_t turnSerial = 0;

bool SeatIsPerson(int player) { return ComputerLevelOfSeat(player) == 0; }

bool GameHasPerson(int16_t playerCount) {
    for (int player = 1; player <= playerCount && player <= MaxPlayers; ++player)
        if (SeatIsPerson(player)) return true;
    return false;
}

// The turn that U goes back to, or -1 when there is nothing to take back.
int TurnToTakeBackTo(const TurnState& turn) {
    const int now = turnCount - 1;
    if (!GameHasComputer()) {
        // The last move, once: a move taken back, a choice cancelled, a new or loaded
        // game leave no StartHole.
        return turn.moveState == ChoosingPiece && turn.startHole > 0 && now > 0 ? now - 1 : -1;
    }
    int target = -1;
    if (SeatIsPerson(turn.currentPlayer)) {
        if (turn.moveState != ChoosingPiece) return -1;
        // Back to this person's turn before, or to the game's start.
        for (int i = now - 1; i >= 0 && target < 0; --i)
            if (turns[i].currentPlayer == turn.currentPlayer) target = i;
        if (target < 0) target = 0;
        return target == now ? -1 : target;
    }
    // Back to the last person's turn; the computer's own move under way goes in any case.
    for (int i = now - 1; i >= 0 && target < 0; --i)
        if (SeatIsPerson(turns[i].currentPlayer)) target = i;
    if (target < 0) target = GameHasPerson(turn.playerCount) ? 0 : (now > 0 ? now - 1 : 0);
    return target;
}

}  // namespace

void PutChainBack(TurnState& turn) {
    turn.moveState = ChoosingPiece;
    turn.board[turn.startHole].occupant = turn.board[turn.pieceHole].occupant;
    if (turn.startHole != turn.pieceHole) turn.board[turn.pieceHole].occupant = EmptyHole;
    DrawRing(turn.board, turn.pieceHole, 0, SelectionRingRadius);
    turn.startHole = NoHole;
    DrawHoles(turn.board);
}

void StartTurnList() {
    turnCount = 0;
    RecordTurnStart();
}

void RecordTurnStart() {
    if (turnCount == MaxTurns) {
        std::memmove(turns, turns + 1, sizeof turns[0] * (MaxTurns - 1));
        --turnCount;
    }
    TurnStart& start = turns[turnCount++];
    for (int hole = 1; hole <= HoleCount; ++hole) start.occupants[hole] = Board[hole].occupant;
    start.stillPlaying = StillPlaying;
    start.currentPlayer = CurrentPlayer;
    start.previousPlayer = PreviousPlayer;
    start.winner = Winner;
    ++turnSerial;
}

int TurnCount() { return turnCount; }

const TurnStart& TurnStartAt(int index) {
    if (index < 0 || index >= turnCount) std::abort();
    return turns[index];
}

uint32_t TurnListSerial() { return turnSerial; }

bool UndoMove(TurnState& turn) {
    if (turn.moveState == Hopping && SeatIsPerson(turn.currentPlayer)) {
        PutChainBack(turn);
        KeepGameInProgress();
        return true;
    }
    if (turnCount == 0) return false;
    const int target = TurnToTakeBackTo(turn);
    if (target < 0) return false;
    if (turn.moveState == PieceChosen || turn.moveState == Hopping)
        DrawRing(turn.board, turn.pieceHole, 0, SelectionRingRadius);
    const TurnStart& start = turns[target];
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 0);
    for (int hole = 1; hole <= HoleCount; ++hole) turn.board[hole].occupant = start.occupants[hole];
    StillPlaying = start.stillPlaying;
    turn.currentPlayer = start.currentPlayer;
    turn.previousPlayer = start.previousPlayer;
    turn.winner = start.winner;
    turn.moveState = ChoosingPiece;
    turn.startHole = NoHole;
    GameOver = 0;
    turnCount = target + 1;
    ++turnSerial;
    DrawPlayerName(turn.playerNames, turn.currentPlayer, 15);
    DrawHoles(turn.board);
    KeepGameInProgress();
    return true;
}
