// The computer players: handed a position, they give back the move to play. They know
// the rules of rules/ and nothing else of the game (no screen, no keyboard, no file).
//
// The search is a best-reply search (Schadd and Winands): the player to move looks
// at his own moves, and at each of the others' turns only the one reply of any
// opponent that hurts him most is played, the other opponents passing. With two
// players it is plain alpha-beta. With three players it keeps the search deep enough
// to see the player's own next moves (a paranoid search of all the opponents in turn
// would spend its whole budget on their moves). With four or six players even the one
// worst reply of so many is too gloomy a forecast, and the search looks too shallow
// at his own moves, which decide a race among so many: there the others are taken to
// make each his most forward move, one after another, with no branching. The
// evaluation counts each piece's distance to the tip of its target point, squared in
// part so that no piece is left behind, with a penalty for a piece standing in a point
// that is neither its start nor its target: with two or three players against the best
// placed of the others, with four or six his own alone, since among so many he wins a
// race by going fast, not by holding back one of them. When the player has only a few
// pieces left to bring home the search looks at his own moves alone (with four or six,
// with the others still moving out of his way), so the last pieces go home by the
// shortest way he can find.
//
// At the top of the tree he keeps manners that finish every game: the last pieces of a
// branch leave its start point while they can, before the others arriving there wall
// them in; he lets out another's piece walled in one of his target points near his
// end or once that point is full (with two players only once the other's pieces
// elsewhere are home: one who parks a piece there till then gets no room made for
// it); and he never puts his pieces back as they stood at a turn of his before,
// whichever positions of the game he is told. Among four or six the strongest level
// lets a walled piece out only once that point is full and leaves his last pieces to
// the search, which sees the others moving: each of those manners cost it moves in a
// race of so many.
//
// A level is a fixed amount of work (positions searched), never a time: the same
// position at the same level gives the same move on every machine. The search is
// cut into slices (one move of the player at the top of the tree at a time), so a
// caller that must keep a window alive can look at its events between slices.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/movelist.h"
#include "rules/state.h"

constexpr int ComputerLevelCount = 5;
constexpr int DefaultComputerLevel = 3;
// The positions of a game the computer remembers, to avoid coming back to one.
constexpr int MaxRememberedPositions = 4096;

// A move as a player makes it (rules/movelist.h).
using ComputerMove = PlayerMove;

// What the computer is handed: the board with its links and pieces, who plays which
// branch, who is still playing and who is on turn.
struct ComputerPosition {
    BoardHoles board;
    BranchTable branchOwner;
    PlayerFlags stillPlaying;
    int16_t playerCount;
    int16_t currentPlayer;
};

// The positions met so far in a game, each as the key of the pieces of the player on
// turn there: whether it holds every position or only those of one player's turns,
// that player sees his own the same.
struct PositionMemory {
    uint64_t keys[MaxRememberedPositions];
    int count = 0;
};

// The level a player's name asks for: 0 for a person; a name that begins with "*" is
// the computer's, at the level of the digit 1-5 that follows, otherwise at level 3.
int ComputerLevelOfName(std::string_view name);

// The key of a position's pieces of the player on turn, with him, as kept in a
// PositionMemory.
uint64_t KeyOfPosition(const ComputerPosition& position);
// True when the second position can follow the first in one game: the same count of
// players and no more holes changed than a move of each player changes.
bool PositionFollows(const ComputerPosition& before, const ComputerPosition& after);
// Adds a position to the memory, unless it is the last one there already; the
// oldest is forgotten when the memory is full.
void RememberPosition(PositionMemory& memory, uint64_t key);

// The thinking in slices: StartThinking sets up the search for the player on turn,
// ThinkSome does one slice and is true once the move is chosen, ThoughtMove gives it.
// One thinking at a time in the program; a new start forgets the one before.
void StartThinking(const ComputerPosition& position, int level, const PositionMemory& memory);
bool ThinkSome();
ComputerMove ThoughtMove();
// The positions searched by the last thinking so far.
int64_t ThoughtPositions();

// Every move of the player's pieces, each reaching its hole by the fewest hops; the
// count listed, at most "most".
int ListLegalMoves(const ComputerPosition& position, int player, ComputerMove* out, int most);

// All of it at once: the move of the player on turn at that level.
ComputerMove ChooseComputerMove(const ComputerPosition& position, int level, const PositionMemory& memory);
