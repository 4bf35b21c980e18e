// The computer's search: the board turned into rays and cost tables, the moves of a
// player with their chains of hops, and the best-reply search over them, done in
// slices of one top move each (see computer.h for the method and why).
#include <algorithm>
#include <cstring>

#include "computer/computer.h"
#include "rules/moves.h"

namespace {

// The longest line of the star has 13 holes, so a ray from a hole has at most 12.
constexpr int MaxRay = 12;
constexpr int Win = 1000000;
constexpr int RepeatPenalty = 50000;
constexpr int MaxMoves = 1024;
constexpr int MaxPly = 24;
// Once some pieces of a branch have left their start point, each one still there
// costs this much for every piece gone: the last ones are not left behind, walled in
// by the pieces of the player who must end there.
constexpr int LeftBehind = 12;
int32_t LeftBehindCost(int inStart) { return inStart > 0 ? LeftBehind * (10 - inStart) : 0; }
// And each one costs this much for every piece of the others already in that point,
// come to end there.
constexpr int Crowded = 0;

// One row a level: the positions it may search, how deep it may go, how many of the
// best-looking moves it looks at below the top of the tree (0: all of them), and
// whether a piece's cost counts its distance squared as well.
// whether it plays now and then one of the few moves nearly as good as the best one.
struct LevelSetting {
    int32_t budget;
    int16_t maxDepth;
    int16_t breadth;
    bool squared;
    bool casual;
};
// The turns each player has had in a game that has gone on too long.
constexpr int JammedTurns = 250;
// The turns a player has had, for each of his pieces, in a game longer than games are.
constexpr int LongGameTurnsPerPiece = 5;

constexpr LevelSetting LevelSettings[ComputerLevelCount] = {
    {100000, 1, 0, true, true},     // 1: one of the moves that look best at once
    {1000, 2, 0, true, false},      // 2: the best against the replies it has time for
    {100000, 2, 0, true, false},    // 3: the best against every reply
    {150000, 3, 12, true, false},   // 4: and one more move of its own
    {400000, 6, 10, true, false},   // 5: as deep as its work allows
};

// ---- The board as the search sees it -------------------------------------------

struct Geometry {
    // The holes along each slot's direction from each hole, nearest first.
    int16_t ray[HoleCount + 1][6][MaxRay];
    int8_t rayLength[HoleCount + 1][6];
    // What a piece of branch k costs standing in hole h, the lower the nearer home: on
    // plain distances (0) and with the distances squared as well (1).
    int32_t cost[2][BranchCount + 1][HoleCount + 1];
    uint8_t home[BranchCount + 1][HoleCount + 1];
    uint8_t start[BranchCount + 1][HoleCount + 1];
    // The branch whose target point holds the hole, 0 for the hexagon.
    uint8_t targetOf[HoleCount + 1];
    // The branch whose start point holds the hole, 0 for the hexagon.
    uint8_t startOf[HoleCount + 1];
    uint64_t pieceKey[BranchCount + 1][HoleCount + 1];
    uint64_t playerKey[MaxPlayers + 1];
};
Geometry geometry;
// The links the geometry was built from: it is built again only for another board.
OneBased<OneBased<int16_t, 6>, HoleCount> geometryLinks{};
bool geometryBuilt = false;
// The cost table of the thinking under way.
const int32_t (*pieceCost)[HoleCount + 1] = geometry.cost[1];

uint64_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void MakeKeys() {
    static bool made = false;
    if (made) return;
    uint64_t state = 20261224;
    for (int k = 0; k <= BranchCount; ++k)
        for (int h = 0; h <= HoleCount; ++h) geometry.pieceKey[k][h] = NextRandom(state);
    for (uint64_t& key : geometry.playerKey) key = NextRandom(state);
    made = true;
}

// The point (1..6) a hole belongs to, 0 for the central hexagon: the template numbers
// the points' holes 1-10, 11-20, ... 51-60.
int PointOf(int hole) { return hole <= 60 ? (hole - 1) / 10 + 1 : 0; }
int TargetPoint(int branch) { return TargetBase(branch) / 10 + 1; }
// A branch starts in the point that the branch facing it goes to.
int StartPoint(int branch) { return TargetPoint((branch + 2) % BranchCount + 1); }

// Steps from every hole to the given one, over the board's links.
void MeasureSteps(const BoardHoles& board, int from, int16_t* steps) {
    for (int h = 1; h <= HoleCount; ++h) steps[h] = 999;
    int16_t queue[HoleCount];
    int head = 0, tail = 0;
    steps[from] = 0;
    queue[tail++] = static_cast<int16_t>(from);
    while (head < tail) {
        const int h = queue[head++];
        for (int slot = 1; slot <= 6; ++slot) {
            const int next = board[h].neighbour[slot];
            if (next >= 1 && next <= HoleCount && steps[next] > steps[h] + 1) {
                steps[next] = static_cast<int16_t>(steps[h] + 1);
                queue[tail++] = static_cast<int16_t>(next);
            }
        }
    }
}

// The tip of a branch's target point: its hole farthest from the hexagon.
int TipOf(const BoardHoles& board, int branch) {
    int16_t steps[HoleCount + 1];
    int tip = TargetBase(branch) + 1, farthest = -1;
    for (int h = TargetBase(branch) + 1; h <= TargetBase(branch) + 10; ++h) {
        MeasureSteps(board, h, steps);
        int nearest = 999;
        for (int c = 61; c <= HoleCount; ++c) nearest = std::min<int>(nearest, steps[c]);
        if (nearest > farthest) {
            farthest = nearest;
            tip = h;
        }
    }
    return tip;
}

void BuildGeometry(const BoardHoles& board) {
    MakeKeys();
    bool same = geometryBuilt;
    for (int h = 1; h <= HoleCount && same; ++h) same = geometryLinks[h] == board[h].neighbour;
    if (same) return;
    for (int h = 1; h <= HoleCount; ++h) geometryLinks[h] = board[h].neighbour;
    geometryBuilt = true;
    for (int h = 1; h <= HoleCount; ++h)
        for (int slot = 1; slot <= 6; ++slot) {
            int length = 0, at = h;
            for (;;) {
                const int next = board[at].neighbour[slot];
                if (next < 1 || next > HoleCount || length >= MaxRay || next == h) break;
                geometry.ray[h][slot - 1][length++] = static_cast<int16_t>(next);
                at = next;
            }
            geometry.rayLength[h][slot - 1] = static_cast<int8_t>(length);
        }
    for (int k = 1; k <= BranchCount; ++k) {
        int16_t steps[HoleCount + 1];
        MeasureSteps(board, TipOf(board, k), steps);
        for (int h = 1; h <= HoleCount; ++h) {
            const int d = std::min<int>(steps[h], 40);
            const int point = PointOf(h);
            const bool home = point == TargetPoint(k);
            // A piece resting in a point that is neither its start nor its target
            // stands in another player's way and is off its own shortest way.
            const int32_t aside = point != 0 && !home && point != StartPoint(k) ? 40 : 0;
            geometry.cost[0][k][h] = 16 * d + aside;
            geometry.cost[1][k][h] = 16 * d + d * d + aside;
            geometry.home[k][h] = home ? 1 : 0;
            geometry.start[k][h] = point == StartPoint(k) ? 1 : 0;
            if (home) geometry.targetOf[h] = static_cast<uint8_t>(k);
            if (point == StartPoint(k)) geometry.startOf[h] = static_cast<uint8_t>(k);
        }
    }
}

// ---- Positions and moves --------------------------------------------------------

struct Position {
    uint8_t cell[HoleCount + 1];  // the branch of the piece in each hole, 0 when empty
    int16_t pieceHole[BranchCount + 1][10];
    int8_t pieceIndex[HoleCount + 1];
    int8_t pieceCount[BranchCount + 1];
    int8_t inStart[BranchCount + 1];  // pieces of each branch still in their start point
    int8_t strangers[BranchCount + 1];  // pieces of other branches in each branch's start point
    int8_t owner[BranchCount + 1];  // the player of each branch, 0 for an idle one
    int32_t cost[MaxPlayers + 1];
    int16_t homeCount[MaxPlayers + 1];
    int16_t pieceTotal[MaxPlayers + 1];
    uint8_t playing[MaxPlayers + 1];
    int16_t playerCount;
    uint64_t key;  // of the pieces only; the player on turn is added when it matters
};

struct Move {
    int16_t from, to;
    int32_t gain;  // how much nearer home the move brings its piece
};

// Orders moves best-looking first; ties broken by the holes, so the order is the
// same whatever the sorting routine of the platform.
bool LooksBetter(const Move& a, const Move& b) {
    if (a.gain != b.gain) return a.gain > b.gain;
    if (a.from != b.from) return a.from < b.from;
    return a.to < b.to;
}

void SetUpPosition(Position& p, const ComputerPosition& given) {
    std::memset(&p, 0, sizeof p);
    p.playerCount = given.playerCount;
    for (int k = 1; k <= BranchCount; ++k) {
        const int owner = given.branchOwner[k];
        p.owner[k] = static_cast<int8_t>(owner >= 1 && owner <= MaxPlayers ? owner : 0);
    }
    for (int i = 1; i <= MaxPlayers; ++i) p.playing[i] = i <= given.playerCount && given.stillPlaying[i] == 1;
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = given.board[h].occupant;
        if (k < 1 || k > BranchCount || p.pieceCount[k] >= 10) continue;
        p.cell[h] = static_cast<uint8_t>(k);
        p.pieceIndex[h] = p.pieceCount[k];
        p.pieceHole[k][p.pieceCount[k]++] = static_cast<int16_t>(h);
        p.key ^= geometry.pieceKey[k][h];
        const int owner = p.owner[k];
        if (owner == 0) continue;
        p.cost[owner] += pieceCost[k][h];
        p.homeCount[owner] = static_cast<int16_t>(p.homeCount[owner] + geometry.home[k][h]);
        p.inStart[k] = static_cast<int8_t>(p.inStart[k] + geometry.start[k][h]);
        ++p.pieceTotal[owner];
    }
    for (int h = 1; h <= HoleCount; ++h) {
        const int start = geometry.startOf[h];
        if (start != 0 && p.cell[h] != 0 && p.cell[h] != start) ++p.strangers[start];
    }
    for (int k = 1; k <= BranchCount; ++k)
        if (p.owner[k] != 0) p.cost[p.owner[k]] += LeftBehindCost(p.inStart[k]) + Crowded * p.inStart[k] * p.strangers[k];
}

// The branch whose start point a piece of branch k enters or leaves at hole h, when
// that is another branch's.
int StrangerIn(int k, int h) {
    const int start = geometry.startOf[h];
    return start != k ? start : 0;
}

// How much the move of branch k's piece lowers its player's cost.
// How much the move of branch k's piece lowers its own player's cost; what it costs
// another player, coming into his start point or leaving it, MakeMove tells him.
int32_t GainOf(const Position& p, int k, int from, int to) {
    int32_t gain = pieceCost[k][from] - pieceCost[k][to];
    const int change = geometry.start[k][to] - geometry.start[k][from];
    if (change != 0)
        gain += LeftBehindCost(p.inStart[k]) - LeftBehindCost(p.inStart[k] + change) - Crowded * change * p.strangers[k];
    const int left = StrangerIn(k, from), entered = StrangerIn(k, to);
    if (left != entered) {
        if (left != 0 && p.owner[left] == p.owner[k]) gain += Crowded * p.inStart[left];
        if (entered != 0 && p.owner[entered] == p.owner[k]) gain -= Crowded * p.inStart[entered];
    }
    return gain;
}

void MakeMove(Position& p, int from, int to) {
    const int k = p.cell[from];
    const int index = p.pieceIndex[from];
    p.cell[to] = static_cast<uint8_t>(k);
    p.cell[from] = 0;
    p.pieceHole[k][index] = static_cast<int16_t>(to);
    p.pieceIndex[to] = static_cast<int8_t>(index);
    p.key ^= geometry.pieceKey[k][from] ^ geometry.pieceKey[k][to];
    const int owner = p.owner[k];
    p.cost[owner] -= GainOf(p, k, from, to);
    const int left = StrangerIn(k, from), entered = StrangerIn(k, to);
    if (left != entered) {
        if (left != 0) {
            --p.strangers[left];
            if (p.owner[left] != owner) p.cost[p.owner[left]] -= Crowded * p.inStart[left];
        }
        if (entered != 0) {
            ++p.strangers[entered];
            if (p.owner[entered] != owner) p.cost[p.owner[entered]] += Crowded * p.inStart[entered];
        }
    }
    p.inStart[k] = static_cast<int8_t>(p.inStart[k] + geometry.start[k][to] - geometry.start[k][from]);
    p.homeCount[owner] = static_cast<int16_t>(p.homeCount[owner] + geometry.home[k][to] - geometry.home[k][from]);
}

// Marks of the holes a piece has reached while its moves are listed.
uint32_t reachedMark[HoleCount + 1];
uint32_t markNow = 0;
// The hole each landing of the last piece listed was reached from, for its path.
int16_t reachedFrom[HoleCount + 1];

// Lists the moves of the piece at hole h: its steps, then its hops and chains of hops
// breadth first, so that each hole is reached by the fewest hops. The piece is lifted
// meanwhile: a chain may pass over the hole it left.
int ListPieceMoves(Position& p, int h, Move* out, int n) {
    const int k = p.cell[h];
    p.cell[h] = 0;
    if (++markNow == 0) {
        std::memset(reachedMark, 0, sizeof reachedMark);
        markNow = 1;
    }
    reachedMark[h] = markNow;
    for (int d = 0; d < 6; ++d) {
        if (geometry.rayLength[h][d] == 0) continue;
        const int next = geometry.ray[h][d][0];
        if (p.cell[next] != 0 || reachedMark[next] == markNow) continue;
        reachedMark[next] = markNow;
        reachedFrom[next] = static_cast<int16_t>(h);
        if (n < MaxMoves) out[n++] = {static_cast<int16_t>(h), static_cast<int16_t>(next), GainOf(p, k, h, next)};
    }
    int16_t queue[HoleCount + 1];
    int head = 0, tail = 0;
    queue[tail++] = static_cast<int16_t>(h);
    while (head < tail) {
        const int at = queue[head++];
        for (int d = 0; d < 6; ++d) {
            const int length = geometry.rayLength[at][d];
            const int16_t* ray = geometry.ray[at][d];
            int i = 0;
            while (i < length && p.cell[ray[i]] == 0) ++i;
            const int landing = 2 * i + 1;
            if (landing >= length) continue;
            bool clear = true;
            for (int j = i + 1; j <= landing && clear; ++j) clear = p.cell[ray[j]] == 0;
            const int to = ray[landing];
            if (!clear || reachedMark[to] == markNow) continue;
            reachedMark[to] = markNow;
            reachedFrom[to] = static_cast<int16_t>(at);
            queue[tail++] = static_cast<int16_t>(to);
            if (n < MaxMoves) out[n++] = {static_cast<int16_t>(h), static_cast<int16_t>(to), GainOf(p, k, h, to)};
        }
    }
    p.cell[h] = static_cast<uint8_t>(k);
    return n;
}

int ListPlayerMoves(Position& p, int player, Move* out, int n) {
    for (int k = 1; k <= BranchCount; ++k) {
        if (p.owner[k] != player) continue;
        for (int i = 0; i < p.pieceCount[k]; ++i) n = ListPieceMoves(p, p.pieceHole[k][i], out, n);
    }
    return n;
}

bool HasFinished(const Position& p, int player) {
    return p.pieceTotal[player] > 0 && p.homeCount[player] == p.pieceTotal[player];
}

// ---- The search -------------------------------------------------------------------

struct TableEntry {
    uint64_t key;
    int32_t value;
    int16_t bestFrom, bestTo;
    int8_t depth;
    int8_t bound;  // 0 exact, 1 at least, 2 at most
};
constexpr int TableSize = 1 << 15;
TableEntry table[TableSize];

// The thinking in progress, for the slices.
struct Thinking {
    ComputerPosition given;
    Position position;
    int level;
    LevelSetting setting;
    int me;
    bool alone;  // searching his own moves alone: the last pieces going home
    bool modelled;  // the others taken to make each his most forward move
    int64_t nodes;
    bool outOfWork;
    // The moves at the top, with their paths, in the order they are searched.
    Move top[MaxMoves];
    int topCount;
    int32_t topPenalty[MaxMoves];
    int32_t topValue[MaxMoves];
    int depth;         // of the round under way
    int next;          // the next top move to search in it
    int roundBest;     // the best top move of the round so far, or -1
    int32_t roundValue;
    int chosen;        // the best top move of the last whole round, or -1
    bool done;
    ComputerMove move;
    const PositionMemory* memory;
};
Thinking thinking;

Move moveStore[MaxPly + 1][MaxMoves];

int Evaluate(const Position& p, int me) {
    if (HasFinished(p, me)) return Win;
    // Among four or six the race is his own: he gains more by going fast than by
    // holding back whoever leads.
    if (thinking.alone || thinking.modelled) return -p.cost[me];
    int leader = -1;
    for (int i = 1; i <= p.playerCount; ++i)
        if (i != me && p.playing[i] && (leader < 0 || p.cost[i] < leader)) leader = p.cost[i];
    return leader < 0 ? -p.cost[me] : leader - p.cost[me];
}

// The value of a position one move from the end of the search, worked out from each
// move's gain without playing it: the best of the player's own moves, or the worst
// for him of the others' replies.
int SearchLastMove(Position& p, bool mine, int ply) {
    Thinking& t = thinking;
    Move* moves = moveStore[ply];
    const int me = t.me;
    if (mine) {
        const int n = ListPlayerMoves(p, me, moves, 0);
        t.nodes += n;
        if (n == 0) return Evaluate(p, me);
        int32_t bestGain = moves[0].gain;
        for (int i = 0; i < n; ++i) {
            const Move& m = moves[i];
            // The move that brings his last piece home wins.
            if (p.homeCount[me] == p.pieceTotal[me] - 1 && geometry.home[p.cell[m.from]][m.to] &&
                !geometry.home[p.cell[m.from]][m.from])
                return Win - ply - 1;
            bestGain = std::max(bestGain, m.gain);
        }
        return Evaluate(p, me) + bestGain;
    }
    int worst = Win + 1;
    int32_t gains[MaxPlayers + 1] = {};
    for (int o = 1; o <= p.playerCount; ++o) {
        if (o == me || !p.playing[o] || HasFinished(p, o)) continue;
        const int n = ListPlayerMoves(p, o, moves, 0);
        t.nodes += n;
        if (n == 0) continue;
        int32_t bestGain = moves[0].gain;
        for (int i = 1; i < n; ++i) bestGain = std::max(bestGain, moves[i].gain);
        gains[o] = bestGain;
        p.cost[o] -= bestGain;
        if (!t.modelled) {
            worst = std::min(worst, Evaluate(p, me));
            p.cost[o] += bestGain;
        }
    }
    if (t.modelled) {
        // Every other player makes his move.
        const int value = Evaluate(p, me);
        for (int o = 1; o <= p.playerCount; ++o) p.cost[o] += gains[o];
        return value;
    }
    return worst == Win + 1 ? Evaluate(p, me) : worst;
}

int Search(Position& p, int depth, int alpha, int beta, bool mine, int ply);
int NextPlayer(const Position& p, int player);

// With four or six players each of the others is taken to make his most forward move,
// one after another: a reply without branching, so that the search goes deep on the
// player's own moves, which decide a race among so many.
int SearchModelledReplies(Position& p, int depth, int alpha, int beta, int ply) {
    Thinking& t = thinking;
    Move* moves = moveStore[ply];
    Move played[MaxPlayers];
    int count = 0;
    for (int o = NextPlayer(p, t.me); o != t.me && count < MaxPlayers; o = NextPlayer(p, o)) {
        if (HasFinished(p, o)) continue;
        const int n = ListPlayerMoves(p, o, moves, 0);
        ++t.nodes;
        if (n == 0) continue;
        const Move best = *std::min_element(moves, moves + n, LooksBetter);
        MakeMove(p, best.from, best.to);
        played[count++] = best;
    }
    const int value = Search(p, depth - 1, alpha, beta, true, ply + 1);
    for (int i = count - 1; i >= 0; --i) MakeMove(p, played[i].to, played[i].from);
    return value;
}

int Search(Position& p, int depth, int alpha, int beta, bool mine, int ply) {
    Thinking& t = thinking;
    if (++t.nodes > t.setting.budget) {
        t.outOfWork = true;
        return 0;
    }
    if (HasFinished(p, t.me)) return Win - ply;
    if (depth <= 0 || ply >= MaxPly) return Evaluate(p, t.me);
    if (depth == 1) return SearchLastMove(p, mine, ply);
    if (!mine && t.modelled) return SearchModelledReplies(p, depth, alpha, beta, ply);

    const uint64_t key = p.key ^ (mine ? 0 : geometry.playerKey[0]);
    TableEntry& entry = table[key & (TableSize - 1)];
    int16_t hintFrom = 0, hintTo = 0;
    if (entry.key == key) {
        hintFrom = entry.bestFrom;
        hintTo = entry.bestTo;
        if (entry.depth >= depth) {
            if (entry.bound == 0) return entry.value;
            if (entry.bound == 1 && entry.value >= beta) return entry.value;
            if (entry.bound == 2 && entry.value <= alpha) return entry.value;
        }
    }

    Move* moves = moveStore[ply];
    int n = 0;
    if (mine) {
        n = ListPlayerMoves(p, t.me, moves, 0);
    } else {
        for (int i = 1; i <= p.playerCount; ++i)
            if (i != t.me && p.playing[i] && !HasFinished(p, i)) n = ListPlayerMoves(p, i, moves, n);
    }
    if (n == 0) return Search(p, depth - 1, alpha, beta, t.alone || !mine, ply + 1);

    for (int i = 0; i < n; ++i)
        if (moves[i].from == hintFrom && moves[i].to == hintTo) moves[i].gain += 1 << 24;
    int breadth = t.setting.breadth > 0 ? std::min(n, static_cast<int>(t.setting.breadth)) : n;
    std::partial_sort(moves, moves + breadth, moves + n, LooksBetter);

    const int alphaIn = alpha, betaIn = beta;
    int best = mine ? -Win - 1 : Win + 1;
    Move bestMove = moves[0];
    for (int i = 0; i < breadth; ++i) {
        const Move m = moves[i];
        MakeMove(p, m.from, m.to);
        const int value = Search(p, depth - 1, alpha, beta, t.alone || !mine, ply + 1);
        MakeMove(p, m.to, m.from);
        if (t.outOfWork) return 0;
        if (mine ? value > best : value < best) {
            best = value;
            bestMove = m;
        }
        if (mine)
            alpha = std::max(alpha, value);
        else
            beta = std::min(beta, value);
        if (alpha >= beta) break;
    }
    entry.key = key;
    entry.value = best;
    entry.depth = static_cast<int8_t>(depth);
    entry.bestFrom = bestMove.from;
    entry.bestTo = bestMove.to;
    entry.bound = static_cast<int8_t>(best <= alphaIn ? 2 : best >= betaIn ? 1 : 0);
    return best;
}

// The player who moves after the given one: the next one in turn still playing.
int NextPlayer(const Position& p, int player) {
    for (int tries = 0; tries < p.playerCount; ++tries) {
        player = player % p.playerCount + 1;
        if (p.playing[player]) return player;
    }
    return player;
}

bool Remembered(const PositionMemory& memory, uint64_t key) {
    for (int i = 0; i < memory.count; ++i)
        if (memory.keys[i] == key) return true;
    return false;
}

// The path of the piece's move from the marks its listing left: the holes where it
// stops, from the start.
bool TracePath(int from, int to, ComputerMove& move) {
    int16_t reversed[MaxMoveHoles];
    int count = 0;
    for (int at = to; at != from; at = reachedFrom[at]) {
        if (count >= MaxMoveHoles - 1) return false;
        reversed[count++] = static_cast<int16_t>(at);
    }
    reversed[count++] = static_cast<int16_t>(from);
    move.count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) move.holes[i + 1] = reversed[count - 1 - i];
    return true;
}

// True when the game itself accepts every stop of the move as a player's keys make
// it: a move of one stop is finished with "5" from a chosen piece (a step or a hop),
// each stop of a chain is a hop, and every stop is an empty hole.
bool GameAcceptsMove(BoardHoles board, const ComputerMove& move) {
    if (move.count < 2) return false;
    for (int i = 1; i < move.count; ++i) {
        const int16_t from = move.holes[i], to = move.holes[i + 1];
        if (board[to].occupant != EmptyHole || from == to) return false;
        if (!ValidateMove(board, from, to, move.count == 2 ? PieceChosen : Hopping)) return false;
        board[to].occupant = board[from].occupant;
        board[from].occupant = EmptyHole;
    }
    return true;
}

// True while another player than the given one still has pieces to bring home.
bool OthersPlaying(const Position& p, int player) {
    for (int i = 1; i <= p.playerCount; ++i)
        if (i != player && p.playing[i] && !HasFinished(p, i)) return true;
    return false;
}

// The player's pieces still outside their target points.
int PiecesAway(const Position& p, int player) { return p.pieceTotal[player] - p.homeCount[player]; }

// True when the piece at hole h has a move out of the point it stands in.
bool CanLeavePoint(Position& p, int h) {
    static Move scratch[MaxMoves];
    const int n = ListPieceMoves(p, h, scratch, 0);
    for (int i = 0; i < n; ++i)
        if (PointOf(scratch[i].to) != PointOf(h)) return true;
    return false;
}

// True when hole a is next to hole b.
bool AreNeighbours(int a, int b) {
    for (int d = 0; d < 6; ++d)
        if (geometry.rayLength[a][d] > 0 && geometry.ray[a][d][0] == b) return true;
    return false;
}

// True when a piece of the player stands next to hole h.
bool BesidePieceOf(const Position& p, int h, int player) {
    for (int d = 0; d < 6; ++d) {
        if (geometry.rayLength[h][d] == 0) continue;
        const int k = p.cell[geometry.ray[h][d][0]];
        if (k != 0 && p.owner[k] == player) return true;
    }
    return false;
}

// The holes of the player's target points where another player's piece stands with
// no move out of it, walled in by pieces of his beside it (at the start of the game
// the others' own pieces wall them in, and they move out in their turn).
int FindWalledPieces(Position& p, int player, int16_t* walled) {
    int count = 0;
    for (int h = 1; h <= HoleCount; ++h) {
        const int target = geometry.targetOf[h], k = p.cell[h];
        if (target == 0 || p.owner[target] != player || k == 0 || k == target) continue;
        const int owner = p.owner[k];
        if (owner == 0 || owner == player || !p.playing[owner]) continue;
        if (BesidePieceOf(p, h, player) && !CanLeavePoint(p, h)) walled[count++] = static_cast<int16_t>(h);
    }
    return count;
}

// When pieces of others are walled in the player's target points, keeps only the
// moves after which one of them can move out; when no move does it at once, those
// that take a piece of his out of that point from beside one of them, opening the
// wall. True when there were such pieces.
bool KeepOnlyRoomMaking(Position& p, int player, Move* moves, int& count) {
    int16_t walled[HoleCount];
    const int walledCount = FindWalledPieces(p, player, walled);
    if (walledCount == 0) return false;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        MakeMove(p, moves[i].from, moves[i].to);
        bool freed = false;
        for (int w = 0; w < walledCount && !freed; ++w)
            freed = p.cell[walled[w]] != 0 && CanLeavePoint(p, walled[w]);
        MakeMove(p, moves[i].to, moves[i].from);
        if (freed) moves[kept++] = moves[i];
    }
    if (kept == 0)
        for (int i = 0; i < count; ++i) {
            bool opening = false;
            for (int w = 0; w < walledCount && !opening; ++w)
                opening = AreNeighbours(moves[i].from, walled[w]) && PointOf(moves[i].to) != PointOf(walled[w]);
            if (opening) moves[kept++] = moves[i];
        }
    if (kept > 0) count = kept;
    return true;
}


// A casual level plays, depending on the position, one of the four best moves of
// its last whole round when they are nearly as good as the best.
constexpr int CasualMargin = 160;  // about eight steps of one piece
constexpr int CasualChoices = 4;
int ChooseCasually(int index) {
    const Thinking& t = thinking;
    if (!t.setting.casual || index < 0 || t.roundBest < 0) return index;
    int candidates[CasualChoices] = {index, index, index, index};
    int count = 1;
    for (int pass = 1; pass < CasualChoices; ++pass) {
        int next = -1;
        for (int i = 0; i < t.topCount; ++i) {
            bool taken = false;
            for (int j = 0; j < count; ++j) taken = taken || candidates[j] == i;
            if (taken || t.topValue[i] < t.topValue[index] - CasualMargin) continue;
            if (next < 0 || t.topValue[i] > t.topValue[next]) next = i;
        }
        if (next < 0) break;
        candidates[count++] = next;
    }
    return candidates[(t.position.key >> 7) % static_cast<uint64_t>(count)];
}

void FinishThinking(int index) {
    Thinking& t = thinking;
    t.done = true;
    t.move = ComputerMove{};
    index = ChooseCasually(index);
    if (index < 0) return;
    Position& p = t.position;
    const Move m = t.top[index];
    ListPieceMoves(p, m.from, moveStore[0], 0);
    TracePath(m.from, m.to, t.move);
}

}  // namespace

int ComputerLevelOfName(std::string_view name) {
    if (name.empty() || name[0] != '*') return 0;
    if (name.size() >= 2 && name[1] >= '1' && name[1] <= '0' + ComputerLevelCount) return name[1] - '0';
    return DefaultComputerLevel;
}

uint64_t KeyOfPosition(const ComputerPosition& position) {
    MakeKeys();
    uint64_t key = 0;
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = position.board[h].occupant;
        if (k >= 1 && k <= BranchCount) key ^= geometry.pieceKey[k][h];
    }
    const int player = position.currentPlayer;
    return key ^ geometry.playerKey[player >= 1 && player <= MaxPlayers ? player : 0];
}

void RememberPosition(PositionMemory& memory, uint64_t key) {
    if (memory.count > 0 && memory.keys[memory.count - 1] == key) return;
    if (memory.count == MaxRememberedPositions) {
        std::memmove(memory.keys, memory.keys + 1, sizeof memory.keys[0] * (MaxRememberedPositions - 1));
        --memory.count;
    }
    memory.keys[memory.count++] = key;
}

void StartThinking(const ComputerPosition& given, int level, const PositionMemory& memory) {
    Thinking& t = thinking;
    t.given = given;
    t.level = std::clamp(level, 1, ComputerLevelCount);
    t.setting = LevelSettings[t.level - 1];
    // A game that goes on and on is jammed: pieces in the middle wait for one another.
    // Then every level thinks as the strongest does, which untangles them.
    int stillIn = 0;
    for (int i = 1; i <= given.playerCount && i <= MaxPlayers; ++i) stillIn += given.stillPlaying[i] ? 1 : 0;
    if (memory.count > JammedTurns * std::max(stillIn, 1)) t.setting = LevelSettings[ComputerLevelCount - 1];
    t.memory = &memory;
    t.me = given.currentPlayer;
    t.nodes = 0;
    t.outOfWork = false;
    t.done = false;
    t.chosen = -1;
    std::memset(table, 0, sizeof table);
    BuildGeometry(given.board);
    pieceCost = geometry.cost[t.setting.squared ? 1 : 0];
    Position& p = t.position;
    SetUpPosition(p, given);
    if (t.me < 1 || t.me > p.playerCount) {
        FinishThinking(-1);
        return;
    }
    // The moves at the top: only those the game itself accepts.
    Move listed[MaxMoves];
    t.topCount = 0;
    for (int k = 1; k <= BranchCount; ++k) {
        if (p.owner[k] != t.me) continue;
        for (int i = 0; i < p.pieceCount[k]; ++i) {
            const int n = ListPieceMoves(p, p.pieceHole[k][i], listed, 0);
            for (int j = 0; j < n && t.topCount < MaxMoves; ++j) {
                ComputerMove path;
                if (TracePath(listed[j].from, listed[j].to, path) && GameAcceptsMove(given.board, path))
                    t.top[t.topCount++] = listed[j];
            }
        }
    }
    // Another's piece that cannot move out of one of his target points would keep him
    // from ever finishing: then he makes room for it first, near his end or once the
    // game has gone on longer than games do (earlier the others' pieces usually find
    // their own way out, and making room would only cost him moves).
    const bool longGame = memory.count > LongGameTurnsPerPiece * p.pieceTotal[t.me] * std::max(stillIn, 1);
    const bool walled = (PiecesAway(p, t.me) <= 6 || longGame) && KeepOnlyRoomMaking(p, t.me, t.top, t.topCount);
    t.modelled = p.playerCount >= 4;
    // Among four or six the others keep moving in his search, which is how the pieces
    // standing in his target point leave it: his last pieces are planned with them.
    t.alone = (PiecesAway(p, t.me) <= 3 && !walled && !t.modelled) || !OthersPlaying(p, t.me);
    if (t.topCount == 0) {
        FinishThinking(-1);
        return;
    }
    std::sort(t.top, t.top + t.topCount, LooksBetter);
    for (int i = 0; i < t.topCount; ++i) {
        MakeMove(p, t.top[i].from, t.top[i].to);
        const uint64_t key = p.key ^ geometry.playerKey[NextPlayer(p, t.me)];
        MakeMove(p, t.top[i].to, t.top[i].from);
        t.topPenalty[i] = Remembered(memory, key) ? RepeatPenalty : 0;
    }
    t.depth = 1;
    t.next = 0;
    t.roundBest = -1;
    t.roundValue = -2 * Win;
}

bool ThinkSome() {
    Thinking& t = thinking;
    if (t.done) return true;
    Position& p = t.position;
    const int i = t.next;
    const Move m = t.top[i];
    MakeMove(p, m.from, m.to);
    const int alpha = t.roundBest < 0 ? -2 * Win : t.roundValue + t.topPenalty[i];
    const int value = Search(p, t.depth - 1, alpha, 2 * Win, t.alone, 1) - t.topPenalty[i];
    MakeMove(p, m.to, m.from);
    if (t.outOfWork) {
        // The round cut short counts when its first move, the best of the round
        // before, was searched whole.
        FinishThinking(t.roundBest >= 0 ? t.roundBest : t.chosen >= 0 ? t.chosen : 0);
        return true;
    }
    t.topValue[i] = value;
    if (t.roundBest < 0 || value > t.roundValue) {
        t.roundBest = i;
        t.roundValue = value;
    }
    if (++t.next < t.topCount) return false;

    // The round is over: its best move goes first in the next one, deeper.
    t.chosen = t.roundBest;
    if (t.depth >= t.setting.maxDepth || t.roundValue >= Win - MaxPly || t.topCount == 1) {
        FinishThinking(t.chosen);
        return true;
    }
    std::rotate(t.top, t.top + t.chosen, t.top + t.chosen + 1);
    std::rotate(t.topPenalty, t.topPenalty + t.chosen, t.topPenalty + t.chosen + 1);
    t.chosen = 0;
    ++t.depth;
    t.next = 0;
    t.roundBest = -1;
    t.roundValue = -2 * Win;
    return false;
}

ComputerMove ThoughtMove() { return thinking.move; }

int ListLegalMoves(const ComputerPosition& given, int player, ComputerMove* out, int most) {
    BuildGeometry(given.board);
    static Position p;
    static Move listed[MaxMoves];
    SetUpPosition(p, given);
    int count = 0;
    for (int k = 1; k <= BranchCount; ++k) {
        if (p.owner[k] != player) continue;
        for (int i = 0; i < p.pieceCount[k]; ++i) {
            const int n = ListPieceMoves(p, p.pieceHole[k][i], listed, 0);
            for (int j = 0; j < n && count < most; ++j)
                if (TracePath(listed[j].from, listed[j].to, out[count])) ++count;
        }
    }
    return count;
}

int64_t ThoughtPositions() { return thinking.nodes; }

ComputerMove ChooseComputerMove(const ComputerPosition& position, int level, const PositionMemory& memory) {
    StartThinking(position, level, memory);
    while (!ThinkSome()) {
    }
    return ThoughtMove();
}
