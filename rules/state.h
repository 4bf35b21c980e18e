// The board and the one game state that the whole program shares.
#pragma once

#include <cstdint>

#include "rules/basics.h"

constexpr int HoleCount = 121;
constexpr int BranchCount = 6;
constexpr int MaxPlayers = 6;
constexpr int NoHole = -1;         // in a neighbour slot or StartHole
constexpr int EmptyHole = -1;      // as occupant
constexpr int InactiveBranch = -1; // in BranchOwner
constexpr int NameLength = 20;
constexpr int FileNameLength = 255;

// Neighbour slots, each followed by its keypad key.
enum Slot : int {
    UpRight = 1,   // 9
    UpLeft = 2,    // 7
    Right = 3,     // 6
    Left = 4,      // 4
    DownRight = 5, // 3
    DownLeft = 6,  // 1
};

// How far the move of the player on turn has gone, with the numbers a game file holds
// (a saved game always holds ChoosingPiece).
enum MoveStateValue : int16_t {
    MoveDone = 0,       // the move is complete: the turn passes
    ChoosingPiece = 1,  // every turn begins here
    PieceChosen = 2,    // a piece chosen, not moved yet: a step or a hop may follow
    Hopping = 3,        // one or more hops of a chain made: only hops may follow
};

struct Hole {
    int16_t occupant;                 // branch 1..6 of the piece here, or -1
    OneBased<int16_t, 6> neighbour;   // adjacent hole per slot, or -1 at the edge
    int16_t x;                        // left edge of the hole's square
    int16_t y;                        // top edge of the hole's square
    bool operator==(const Hole&) const = default;
};

using BoardHoles = OneBased<Hole, HoleCount>;
using BranchTable = OneBased<int16_t, BranchCount>;
using PlayerFlags = OneBased<uint8_t, MaxPlayers>;
using PlayerName = Text<NameLength>;
using NameTable = OneBased<PlayerName, MaxPlayers>;
using FileName = Text<FileNameLength>;

// The point where each branch must bring its pieces: holes TargetBase[k]+1..+10.
constexpr int TargetBaseValues[BranchCount] = {
    30, // branch 1: holes 31-40
    20, // branch 2: holes 21-30
    10, // branch 3: holes 11-20
    0,  // branch 4: holes 1-10
    50, // branch 5: holes 51-60
    40, // branch 6: holes 41-50
};
constexpr int TargetBase(int branch) {
    return (branch < 1 || branch > BranchCount) ? (std::abort(), 0) : TargetBaseValues[branch - 1];
}

// The one game state of the running program.
extern BoardHoles Board;
extern BranchTable BranchOwner;   // player of branch k, or -1 when nobody plays it
extern PlayerFlags StillPlaying;  // 1 while player i has not finished
extern NameTable PlayerNames;
extern int16_t PlayerCount;
extern int16_t CurrentPlayer;
extern int16_t PreviousPlayer;
extern MoveStateValue MoveState;
extern int16_t CursorHole;
extern int16_t PieceHole;
extern int16_t StartHole;
extern int16_t Winner;            // first player to finish, 0 while nobody has
extern uint8_t GameOver;
extern FileName GameFileName;

// Puts the whole state back as it is when the program starts.
void ResetGameState();
