// The storage of the game state.
#include "rules/state.h"

// Holds the single copy of the board, player and turn variables, together with a reset that gives
// each of them its starting value.
BoardHoles Board;
BranchTable BranchOwner;
PlayerFlags StillPlaying;
NameTable PlayerNames;
int16_t PlayerCount;
int16_t CurrentPlayer;
int16_t PreviousPlayer;
MoveStateValue MoveState;
int16_t CursorHole;
int16_t PieceHole;
int16_t StartHole;
int16_t Winner;
uint8_t GameOver;
FileName GameFileName;

void ResetGameState() {
    for (int h = 1; h <= HoleCount; ++h) {
        Hole& hole = Board[h];
        hole.occupant = EmptyHole;
        // No hole is numbered -1, so while the links are cleared ValidateMove finds neither a step
        // nor a hop.
        for (int s = 1; s <= 6; ++s) hole.neighbour[s] = NoHole;
        hole.x = 0;
        hole.y = 0;
    }
    for (int k = 1; k <= BranchCount; ++k) BranchOwner[k] = InactiveBranch;
    for (int i = 1; i <= MaxPlayers; ++i) {
        StillPlaying[i] = 0;
        PlayerNames[i].assign("??");
    }
    // With a count of 0, NextPlayer skips its loop, and with it the modulo by the count, and
    // returns 0.
    PlayerCount = 0;
    CurrentPlayer = 1;
    PreviousPlayer = 1;
    MoveState = ChoosingPiece;
    CursorHole = 1;
    PieceHole = 0;  // no hole until the turn loop first sets it
    StartHole = NoHole;
    Winner = 0;
    GameOver = 0;
    GameFileName.assign("");
}
