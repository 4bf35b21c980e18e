// What the computer's own units share: the board as the search sees it, its positions
// and moves, the table of positions already searched, the levels' settings, the
// thinking under way and the manners of the player at the top of the tree.
// Nothing outside computer/ includes it; the game calls computer.h.
#pragma once

#include <cstdint>

#include "computer/computer.h"

// ---- Sizes and values -------------------------------------------------------------

// The longest line of the star has 13 holes, so a ray from a hole has at most 12.
constexpr int MaxRay = 12;
constexpr int Win = 1000000;
constexpr int MaxMoves = 1024;
constexpr int MaxPly = 24;

// ---- Levels (levels.cpp) ------------------------------------------------------------

struct LevelSetting {
    int32_t budget;    // the positions it may search
    // How deep it may go, in moves of the tree, with two, three and four or six players:
    // with two or three his own moves and the others' replies in turn, with four or six
    // each of his own moves followed by the others' moves, which count as one.
    int16_t depthTwo, depthThree, depthMany;
    // How many of the best-looking moves it looks at below the top (0: all), with two or
    // three players and with four or six.
    int16_t breadth, breadthMany;
    // What a piece resting in a point neither its start nor its target costs with four
    // or six players (with two or three it is AsideCost at every level).
    int16_t asideMany;
    // With four or six players it keeps only the manners a race needs: room made for a
    // walled piece once his target point is full, no last pieces walked out of a start.
    bool racingMany;
    bool casual;       // it plays now and then one of the few moves nearly as good as the best
};
extern const LevelSetting LevelSettings[ComputerLevelCount];
LevelSetting SettingOfLevel(int level);

// ---- The board as the search sees it (geometry.cpp) ---------------------------------

struct Geometry {
    // The holes along each slot's direction from each hole, nearest first.
    int16_t ray[HoleCount + 1][6][MaxRay];
    int8_t rayLength[HoleCount + 1][6];
    // What a piece of branch k costs standing in hole h, the lower the nearer home.
    int32_t cost[BranchCount + 1][HoleCount + 1];
    uint8_t home[BranchCount + 1][HoleCount + 1];
    uint8_t start[BranchCount + 1][HoleCount + 1];
    // In the branch's start point, what the piece costs beyond one in its front row.
    int32_t deepInStart[BranchCount + 1][HoleCount + 1];
    // 1 where the hole is in a point neither the branch's start nor its target.
    uint8_t aside[BranchCount + 1][HoleCount + 1];
    // The branch whose target point holds the hole, 0 for the hexagon.
    uint8_t targetOf[HoleCount + 1];
    uint64_t pieceKey[BranchCount + 1][HoleCount + 1];
    uint64_t playerKey[MaxPlayers + 1];
};
extern Geometry geometry;

// Draws the keys of pieces and players, once in the program.
void MakeKeys();
// Builds the rays and costs of the board's links, unless they are built already.
void BuildGeometry(const BoardHoles& board);
// The point (1..6) a hole belongs to, 0 for the central hexagon.
int PointOf(int hole);
// True when hole a is next to hole b.
bool AreNeighbours(int a, int b);

// ---- Positions (position.cpp) -------------------------------------------------------

struct Position {
    uint8_t cell[HoleCount + 1];  // the branch of the piece in each hole, 0 when empty
    int16_t pieceHole[BranchCount + 1][10];
    int8_t pieceIndex[HoleCount + 1];
    int8_t pieceCount[BranchCount + 1];
    int8_t inStart[BranchCount + 1];  // pieces of each branch still in their start point
    int8_t owner[BranchCount + 1];    // the player of each branch, 0 for an idle one
    int32_t cost[MaxPlayers + 1];
    // The part of each player's cost owed to his pieces still in their start points:
    // their depth there beyond the front row, and the cost of being left behind.
    int32_t heldBack[MaxPlayers + 1];
    int16_t homeCount[MaxPlayers + 1];
    int16_t pieceTotal[MaxPlayers + 1];
    uint8_t playing[MaxPlayers + 1];
    int16_t playerCount;
    int32_t asideCost;  // on the cost of each piece resting in a point between
    uint64_t key;  // of the pieces only; the player on turn is added when it matters
};

struct Move {
    int16_t from, to;
    int32_t gain;  // how much nearer home the move brings its piece
};

// A piece resting in a point that is neither its start nor its target stands in
// another player's way and is off its own shortest way: this much on its cost.
constexpr int32_t AsideCost = 40;

void SetUpPosition(Position& p, const ComputerPosition& given, int32_t asideCost = AsideCost);
// How much the move of branch k's piece lowers its player's cost.
int32_t GainOf(const Position& p, int k, int from, int to);
// How much the move of branch k's piece lowers its player's cost held back in its
// start point.
int32_t HeldBackGain(const Position& p, int k, int from, int to);
// Moves the piece at "from" to "to"; the same call the other way round takes it back.
void MakeMove(Position& p, int from, int to);
bool HasFinished(const Position& p, int player);
// True while another player than the given one still has pieces to bring home.
bool OthersPlaying(const Position& p, int player);
// The player's pieces still outside their target points.
int PiecesAway(const Position& p, int player);
// The player who moves after the given one: the next one in turn still playing.
int NextPlayer(const Position& p, int player);
bool Remembered(const PositionMemory& memory, uint64_t key);
// The key of the player's pieces with him on turn, as KeyOfPosition gives it.
uint64_t KeyOfPieces(const Position& p, int player);

// ---- Moves (movegen.cpp) ------------------------------------------------------------

// Orders moves best-looking first; ties broken by the holes.
bool LooksBetter(const Move& a, const Move& b);
// The moves of the piece at hole h, appended to out from n on; the new count. Each
// hole is reached by the fewest hops; the path of the last piece listed is kept for
// TracePath.
int ListPieceMoves(Position& p, int h, Move* out, int n);
int ListPlayerMoves(Position& p, int player, Move* out, int n);
// The path of a move of the last piece listed, as the game takes it.
bool TracePath(int from, int to, ComputerMove& move);
// True when the piece at hole h has a move out of the point it stands in.
bool CanLeavePoint(Position& p, int h);

// ---- The table of positions searched (table.cpp) ------------------------------------

struct TableEntry {
    uint64_t key;
    int32_t value;
    int16_t bestFrom, bestTo;
    int8_t depth;
    int8_t bound;  // 0 exact, 1 at least, 2 at most
};
// Forgets every position, for a new thinking.
void ClearTable();
// The entry the key belongs in, whether it holds that key or another.
TableEntry& EntryOfKey(uint64_t key);

// ---- The thinking under way (search.cpp) --------------------------------------------

struct Thinking {
    ComputerPosition given;
    Position position;
    LevelSetting setting;
    int me;
    bool alone;     // searching his own moves alone: the last pieces going home
    bool modelled;  // the others taken to make each his most forward move
    int64_t nodes;
    bool outOfWork;
    // The moves at the top, with their paths, in the order they are searched.
    Move top[MaxMoves];
    int topCount;
    int32_t topPenalty[MaxMoves];
    int32_t topValue[MaxMoves];
    int depth;       // of the round under way
    int next;        // the next top move to search in it
    int roundBest;   // the best top move of the round so far, or -1
    int32_t roundValue;
    int chosen;      // the best top move of the last whole round, or -1
    bool done;
    ComputerMove move;
    // The positions of the game so far, and the key of his own pieces now.
    const PositionMemory* memory;
    uint64_t ownKey;
};
extern Thinking thinking;

// ---- Evaluation (evaluate.cpp) ------------------------------------------------------

// The value of the position for the player "me", the higher the better for him; his
// own progress alone when "selfish", otherwise against the best placed of the others.
int Evaluate(const Position& p, int me, bool selfish);

// ---- Manners at the top of the tree (manners.cpp) -----------------------------------

// The moves the game accepts, the only ones considered at the top.
void ListTopMoves(Thinking& t);
// True when one of the player's target points has no empty hole left and a piece of
// another stands in it.
bool HasFullTarget(const Position& p, int player);
// When pieces of others are walled in the player's target points (with two players,
// once the other's pieces elsewhere are home), keeps only the top moves that let one
// out or open the wall; true when there were such pieces.
bool KeepOnlyRoomMaking(Thinking& t);
// When the last few pieces of one of his branches still stand in its start point, or
// the others' pieces have begun to arrive there, keeps only the top moves that take
// one of them out, or else bring one nearer the way out, before the arrivals wall them
// in. Neither filter keeps a move that comes back to a position met before: when it
// would keep only such moves, it keeps them all.
void KeepOnlyWayOut(Thinking& t);
// A penalty on each top move that comes back to a position met before in the game.
void MarkRepeats(Thinking& t);
// The top move to play among the best few of the last round, for a casual level.
int ChooseCasually(const Thinking& t, int index);
