// The computer players' benchmark: games between levels and against simple
// yardsticks, the time each level takes over a move, and how often the levels finish
// in their order.
//   zirvanel_bench_computer [options] ladder GAMES     each level against the one below (two players)
//   zirvanel_bench_computer [options] yardsticks GAMES level 5 against the yardsticks, the
//                                                      yardsticks against themselves
//   zirvanel_bench_computer [options] order GAMES      the finishing order of mixed levels
//   zirvanel_bench_computer [options] selfplay GAMES   every level against itself at every count
//   zirvanel_bench_computer [options] all GAMES        the four, one table
//   zirvanel_bench_computer [options] finish GAMES     every level against every level at every
//                                                      count: the games not over within the cap
//   zirvanel_bench_computer [options] match A B [P] GAMES   A in one seat, B in the others
//                                                      (A, B: a level 1-5, greedy, ab3, ab4, parker)
// Options: --jobs N (or ZIRVANEL_BENCH_JOBS=N): games side by side, at most one a core
// (all the cores by default); --every-position: each computer seat is told every
// position of the game, not only those before its own turns; --games: each game's
// number and outcome on the error output; --show N: game N of the match alone, move by
// move with the board, on the output.
//
// Each game runs in a child process. Each opening (two random moves a player) is played
// with the side under test in every seat in turn (two players: the seats swapped).
// After it a computer seat is told the game as an engine client tells it: its own
// memory of positions, fresh for each game, holds the positions it was given before
// each of its turns. A game is won by whoever finishes first, even when the others then
// do not all finish; one that nobody finishes within 3,000 moves counts for nobody
// ("none"), and "unf." counts the games not over within them (over: one player left).
//
// The yardsticks measure a piece by the square of its steps to the tip of its target
// point. "greedy" plays the move that most lowers the moved piece's measure, ties drawn
// at random, never straight back where it came from the move before. "ab3" and "ab4"
// are full-width alpha-beta searches of three and four plies (two players) on the
// other's sum of measures minus one's own, a finished player winning, with the same
// ties and the same ban on going straight back. "parker" keeps one piece parked in its
// start point, the other's target, until all his others are home, and otherwise plays
// as greedy does. A yardstick that has not lowered its sum of measures for a while is
// stuck and plays a move at random now and then; a stuck parker lets his piece go.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "computer/template_board.h"
#include "rules/finish.h"
#include "rules/movelist.h"
#include "rules/players.h"

namespace {

constexpr int MoveCap = 3000;
constexpr int OpeningMoves = 2;  // random moves of each player before the game proper

enum Policy : int { Greedy = -1, AlphaBeta3 = -2, AlphaBeta4 = -3, Parker = -4 };  // levels are 1..5

std::string PolicyName(int policy) {
    if (policy == Greedy) return "greedy";
    if (policy == AlphaBeta3) return "ab3";
    if (policy == AlphaBeta4) return "ab4";
    if (policy == Parker) return "parker";
    return "level " + std::to_string(policy);
}

int PolicyOfName(const std::string& name) {
    for (int policy : {Greedy, AlphaBeta3, AlphaBeta4, Parker})
        if (name == PolicyName(policy)) return policy;
    const int level = std::atoi(name.c_str());
    return level >= 1 && level <= ComputerLevelCount ? level : 0;
}

// The options of the whole run.
bool everyPosition = false;
bool listGames = false;
bool showGame = false;

// Where hole h is drawn in the board as text: its row (0..16) and column (0..24);
// false for a hole outside that grid.
bool PlaceOfHole(const ComputerPosition& p, int h, int& row, int& column) {
    row = (p.board[h].y - 8) / 28;
    column = (p.board[h].x - 13) / 25;
    return row >= 0 && row < 17 && column >= 0 && column < 25;
}

// The board as text, a row of holes a line: the branch of each piece, "." for an empty hole.
void PrintBoard(const ComputerPosition& p) {
    char rows[17][26];
    std::memset(rows, ' ', sizeof rows);
    for (int h = 1, row, column; h <= HoleCount; ++h)
        if (PlaceOfHole(p, h, row, column))
            rows[row][column] = p.board[h].occupant >= 1 ? static_cast<char>('0' + p.board[h].occupant) : '.';
    for (auto& row : rows) {
        row[25] = 0;
        std::printf("    %s\n", row);
    }
}

// The holes' numbers where they stand, once before a game shown.
void PrintHoleNumbers(const ComputerPosition& p) {
    char rows[17][25 * 3 + 1];
    std::memset(rows, ' ', sizeof rows);
    for (int h = 1, row, column; h <= HoleCount; ++h) {
        if (!PlaceOfHole(p, h, row, column)) continue;
        char number[4];
        std::snprintf(number, sizeof number, "%3d", h);
        std::memcpy(&rows[row][column * 3], number, 3);
    }
    for (auto& row : rows) {
        row[25 * 3] = 0;
        std::printf("%s\n", row);
    }
}

// ---- The board as the yardsticks see it -----------------------------------------

// The longest line of the star has 13 holes.
constexpr int MaxRay = 12;
constexpr int Win = 1000000;

struct YardstickBoard {
    int16_t ray[HoleCount + 1][6][MaxRay];  // the holes along each slot's direction, nearest first
    int8_t rayLength[HoleCount + 1][6];
    int32_t measure[BranchCount + 1][HoleCount + 1];  // steps to the tip of the branch's target, squared
    int32_t homeMeasure[BranchCount + 1];             // a branch's sum with all its pieces home
    bool home[BranchCount + 1][HoleCount + 1];
    bool start[BranchCount + 1][HoleCount + 1];  // where the branch's pieces stand at the start
    uint64_t pieceKey[BranchCount + 1][HoleCount + 1];
};
YardstickBoard yard;

// The holes a piece reaches from "from" by the fewest steps, over the empty board.
void MeasureSteps(const BoardHoles& board, int from, int (&steps)[HoleCount + 1]) {
    for (int h = 1; h <= HoleCount; ++h) steps[h] = -1;
    int queue[HoleCount];
    int head = 0, tail = 0;
    steps[from] = 0;
    queue[tail++] = from;
    while (head < tail) {
        const int h = queue[head++];
        for (int slot = 1; slot <= 6; ++slot) {
            const int next = board[h].neighbour[slot];
            if (next < 1 || next > HoleCount || steps[next] >= 0) continue;
            steps[next] = steps[h] + 1;
            queue[tail++] = next;
        }
    }
}

void BuildYardstickBoard(const BoardHoles& board) {
    for (int h = 1; h <= HoleCount; ++h)
        for (int slot = 1; slot <= 6; ++slot) {
            int length = 0, at = h;
            for (;;) {
                const int next = board[at].neighbour[slot];
                if (next < 1 || next > HoleCount || next == h || length >= MaxRay) break;
                yard.ray[h][slot - 1][length++] = static_cast<int16_t>(next);
                at = next;
            }
            yard.rayLength[h][slot - 1] = static_cast<int8_t>(length);
        }
    std::mt19937_64 keys(20270104);
    for (int k = 1; k <= BranchCount; ++k) {
        // The tip of a point is its one hole with only two neighbours.
        int tip = TargetBase(k) + 1;
        for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h) {
            int links = 0;
            for (int slot = 1; slot <= 6; ++slot) links += board[h].neighbour[slot] >= 1 ? 1 : 0;
            if (links == 2) tip = h;
        }
        int steps[HoleCount + 1];
        MeasureSteps(board, tip, steps);
        yard.homeMeasure[k] = 0;
        for (int h = 1; h <= HoleCount; ++h) {
            yard.measure[k][h] = steps[h] * steps[h];
            yard.home[k][h] = h > TargetBase(k) && h <= TargetBase(k) + 10;
            if (yard.home[k][h]) yard.homeMeasure[k] += yard.measure[k][h];
            yard.start[k][h] = board[h].occupant == k;
            yard.pieceKey[k][h] = keys();
        }
    }
}

// A position of the yardsticks: the branch in each hole (0 empty) and its owner.
struct Cells {
    int8_t cell[HoleCount + 1];
    int8_t owner[BranchCount + 1];  // 0 for an idle branch
};

Cells CellsOf(const ComputerPosition& p) {
    Cells c{};
    for (int h = 1; h <= HoleCount; ++h) c.cell[h] = static_cast<int8_t>(p.board[h].occupant >= 1 ? p.board[h].occupant : 0);
    for (int k = 1; k <= BranchCount; ++k) c.owner[k] = static_cast<int8_t>(p.branchOwner[k] >= 1 ? p.branchOwner[k] : 0);
    return c;
}

struct Move {
    int16_t from, to;
    int32_t gain;  // how much the move lowers the moved piece's measure
};

constexpr int MaxMoves = 1024;

// The moves of one piece: the steps, then the hops and chains of hops breadth first,
// each hole listed once.
int ListPieceMoves(Cells& c, int from, Move* out, int n) {
    const int k = c.cell[from];
    bool listed[HoleCount + 1] = {};
    listed[from] = true;
    for (int slot = 0; slot < 6; ++slot)
        if (yard.rayLength[from][slot] > 0) {
            const int to = yard.ray[from][slot][0];
            if (c.cell[to] == 0 && !listed[to] && n < MaxMoves) {
                listed[to] = true;
                out[n++] = {static_cast<int16_t>(from), static_cast<int16_t>(to), yard.measure[k][from] - yard.measure[k][to]};
            }
        }
    bool reached[HoleCount + 1] = {};
    int queue[HoleCount];
    int head = 0, tail = 0;
    reached[from] = true;
    queue[tail++] = from;
    c.cell[from] = 0;
    while (head < tail) {
        const int at = queue[head++];
        for (int slot = 0; slot < 6; ++slot) {
            const int16_t* ray = yard.ray[at][slot];
            const int length = yard.rayLength[at][slot];
            int over = 0;
            while (over < length && c.cell[ray[over]] == 0) ++over;
            // The piece hopped over stands at ray[over]; the landing is as far beyond it.
            const int landing = 2 * over + 1;
            if (landing >= length) continue;
            bool clear = true;
            for (int i = over + 1; i <= landing && clear; ++i) clear = c.cell[ray[i]] == 0;
            const int to = ray[landing];
            if (!clear || reached[to]) continue;
            reached[to] = true;
            queue[tail++] = to;
            if (!listed[to] && n < MaxMoves) {
                listed[to] = true;
                out[n++] = {static_cast<int16_t>(from), static_cast<int16_t>(to), yard.measure[k][from] - yard.measure[k][to]};
            }
        }
    }
    c.cell[from] = static_cast<int8_t>(k);
    return n;
}

int ListMoves(Cells& c, int player, Move* out) {
    int n = 0;
    for (int h = 1; h <= HoleCount; ++h)
        if (c.cell[h] != 0 && c.owner[c.cell[h]] == player) n = ListPieceMoves(c, h, out, n);
    return n;
}

// The moves the game itself accepts, from the rules' own list.
int ListGameMoves(const ComputerPosition& p, int player, Move* out) {
    static PlayerMove listed[MaxPlayerMoves];
    const int n = ListPlayerMoves(p.board, p.branchOwner, static_cast<int16_t>(player), listed, MaxPlayerMoves);
    for (int i = 0; i < n; ++i) {
        const int from = listed[i].holes[1], to = listed[i].holes[listed[i].count];
        const int k = p.board[from].occupant;
        out[i] = {static_cast<int16_t>(from), static_cast<int16_t>(to), yard.measure[k][from] - yard.measure[k][to]};
    }
    return n;
}

// The yardsticks' own move list searches in place of the rules' one: both must list
// the same moves. Held against each other over random positions once, at start-up.
bool CheckYardstickMoves() {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    for (int players : {2, 3, 4, 6}) {
        p.playerCount = static_cast<int16_t>(players);
        AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
        std::mt19937 random(static_cast<unsigned>(players));
        for (int trial = 0; trial < 30; ++trial) {
            // Pieces shuffled over the board, as a long game leaves them.
            std::vector<int16_t> occupants;
            for (int h = 1; h <= HoleCount; ++h) occupants.push_back(p.board[h].occupant);
            std::shuffle(occupants.begin(), occupants.end(), random);
            for (int h = 1; h <= HoleCount; ++h) p.board[h].occupant = occupants[h - 1];
            Cells c = CellsOf(p);
            for (int player = 1; player <= players; ++player) {
                static Move mine[MaxMoves], game[MaxMoves];
                const int n = ListMoves(c, player, mine), m = ListGameMoves(p, player, game);
                std::vector<std::pair<int, int>> a, b;
                for (int i = 0; i < n; ++i) a.push_back({mine[i].from, mine[i].to});
                for (int i = 0; i < m; ++i) b.push_back({game[i].from, game[i].to});
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                if (a != b) return false;
            }
        }
    }
    return true;
}

int PlayerMeasure(const Cells& c, int player) {
    int sum = 0;
    for (int h = 1; h <= HoleCount; ++h)
        if (c.cell[h] != 0 && c.owner[c.cell[h]] == player) sum += yard.measure[c.cell[h]][h];
    return sum;
}

int HomeMeasure(const Cells& c, int player) {
    int sum = 0;
    for (int k = 1; k <= BranchCount; ++k)
        if (c.owner[k] == player) sum += yard.homeMeasure[k];
    return sum;
}

uint64_t KeyOf(const Cells& c) {
    uint64_t key = 0;
    for (int h = 1; h <= HoleCount; ++h)
        if (c.cell[h] != 0) key ^= yard.pieceKey[c.cell[h]][h];
    return key;
}

// ---- The yardsticks -------------------------------------------------------------

// What a yardstick keeps between its moves: the move it made last, the hole of its
// parked piece (0 when none is parked any more, -1 before it parks one).
struct YardstickMemory {
    Move last{};
    int parked = -1;
    int lowest = 1 << 30;  // the lowest sum of its measures so far
    int sinceLowest = 0;   // its own moves since it was reached
};

// A yardstick that has not lowered its sum for so many of its own moves is stuck, its
// pieces waiting for one another or walling another's in: it plays one move at random,
// and again after half as many more.
constexpr int StuckMoves = 12;

bool IsStuck(const ComputerPosition& p, YardstickMemory& memory) {
    const int sum = PlayerMeasure(CellsOf(p), p.currentPlayer);
    if (sum < memory.lowest) {
        memory.lowest = sum;
        memory.sinceLowest = 0;
        return false;
    }
    if (++memory.sinceLowest < StuckMoves) return false;
    memory.sinceLowest = StuckMoves / 2;
    return true;
}

bool IsUndo(const Move& m, const Move& last) { return last.from != 0 && m.from == last.to && m.to == last.from; }

// The moves a yardstick chooses among: never straight back, unless nothing else is left.
int DropUndo(Move* moves, int n, const Move& last) {
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (!IsUndo(moves[i], last)) moves[kept++] = moves[i];
    return kept > 0 ? kept : n;
}

Move PickGreedy(const Move* moves, int n, std::mt19937& random) {
    int best = -Win, chosen = 0, ties = 0;
    for (int i = 0; i < n; ++i) {
        if (moves[i].gain > best) {
            best = moves[i].gain;
            chosen = i;
            ties = 1;
        } else if (moves[i].gain == best && random() % ++ties == 0) {
            chosen = i;
        }
    }
    return moves[chosen];
}

// The parker's piece of his deepest in his start points stays there, in the other's
// way, while any other of his pieces is not home: the hole it stands in, 0 once it may go.
void WatchParkedPiece(const ComputerPosition& p, YardstickMemory& memory) {
    const Cells c = CellsOf(p);
    const int me = p.currentPlayer;
    if (memory.parked < 0) {
        memory.parked = 0;
        int deepest = -1;
        for (int h = 1; h <= HoleCount; ++h) {
            const int k = c.cell[h];
            if (k != 0 && c.owner[k] == me && yard.start[k][h] && yard.measure[k][h] > deepest) {
                deepest = yard.measure[k][h];
                memory.parked = h;
            }
        }
    }
    if (memory.parked > 0) {
        int away = 0;
        for (int h = 1; h <= HoleCount; ++h)
            if (h != memory.parked && c.cell[h] != 0 && c.owner[c.cell[h]] == me && !yard.home[c.cell[h]][h]) ++away;
        if (away == 0) memory.parked = 0;
    }
}

Move PlayAlphaBeta(const ComputerPosition& p, int plies, Move* moves, int n, std::mt19937& random);

// A yardstick's move: among the moves the game accepts, none straight back and none of
// the parked piece (unless nothing else is left), one at random when it is stuck.
Move PlayYardstick(const ComputerPosition& p, int policy, YardstickMemory& memory, std::mt19937& random) {
    static Move moves[MaxMoves];
    int n = ListGameMoves(p, p.currentPlayer, moves);
    if (n == 0) return {};
    const bool stuck = IsStuck(p, memory);
    if (policy == Parker) {
        WatchParkedPiece(p, memory);
        // Stuck with a piece parked, his others cannot all come home (another parks in
        // their way): the parked one goes too.
        if (stuck) memory.parked = 0;
        int kept = 0;
        for (int i = 0; i < n; ++i)
            if (moves[i].from != memory.parked) moves[kept++] = moves[i];
        if (kept > 0) n = kept;
    }
    n = DropUndo(moves, n, memory.last);
    if (stuck) return moves[random() % n];
    if (policy == AlphaBeta3 || policy == AlphaBeta4) return PlayAlphaBeta(p, policy == AlphaBeta3 ? 3 : 4, moves, n, random);
    return PickGreedy(moves, n, random);
}

// The alpha-beta searches, with a small table of positions searched before.
struct TableEntry {
    uint64_t key;
    int32_t value;
    int8_t depth;
    int8_t bound;  // 0 exact, 1 at least, 2 at most
    int16_t from, to;
};
constexpr int TableSize = 1 << 16;
TableEntry table[TableSize];
Move searchMoves[8][MaxMoves];
uint64_t sideKey[3] = {0, 0x7A3D1F0C5B2E4A91ull, 0x1C8E5F2A9D3B7064ull};

struct Search {
    Cells c;
    int player[2];     // the player to move at even plies and at odd ones
    int homeSum[2];    // their sums with every piece home
};

void MakeCellMove(Cells& c, uint64_t& key, const Move& m) {
    const int k = c.cell[m.from];
    c.cell[m.to] = static_cast<int8_t>(k);
    c.cell[m.from] = 0;
    key ^= yard.pieceKey[k][m.from] ^ yard.pieceKey[k][m.to];
}

void UnmakeCellMove(Cells& c, uint64_t& key, const Move& m) {
    MakeCellMove(c, key, {m.to, m.from, 0});
}

// The player's best gain by a step, its hole, and his best by a step to another hole.
void BestSteps(const Cells& c, int player, int& hole, int& gain, int& otherGain) {
    hole = 0;
    gain = otherGain = -Win;
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = c.cell[h];
        if (k == 0 || c.owner[k] != player) continue;
        for (int slot = 0; slot < 6; ++slot) {
            if (yard.rayLength[h][slot] == 0) continue;
            const int to = yard.ray[h][slot][0];
            if (c.cell[to] != 0) continue;
            const int g = yard.measure[k][h] - yard.measure[k][to];
            if (g > gain) {
                if (to != hole) otherGain = gain;
                gain = g;
                hole = to;
            } else if (to != hole && g > otherGain) {
                otherGain = g;
            }
        }
    }
}

// The value for the mover (side) of the position: the other's sum minus his own, with
// "depth" plies still to look at.
int AlphaBeta(Search& s, uint64_t key, int side, int mine, int theirs, int depth, int alpha, int beta) {
    if (depth == 0) return theirs - mine;
    TableEntry& entry = table[(key ^ sideKey[side + 1]) & (TableSize - 1)];
    const uint64_t fullKey = key ^ sideKey[side + 1];
    Move hint{};
    if (entry.key == fullKey) {
        hint = {entry.from, entry.to, 0};
        if (entry.depth >= depth) {
            if (entry.bound == 0) return entry.value;
            if (entry.bound == 1 && entry.value >= beta) return entry.value;
            if (entry.bound == 2 && entry.value <= alpha) return entry.value;
        }
    }
    Move* moves = searchMoves[depth];
    const int n = ListMoves(s.c, s.player[side], moves);
    if (n == 0) return -AlphaBeta(s, key, 1 - side, theirs, mine, depth - 1, -beta, -alpha);
    // One ply from the end the best move is the one that gains most.
    if (depth == 1) {
        int best = moves[0].gain;
        for (int i = 1; i < n; ++i) best = std::max(best, moves[i].gain);
        const int value = mine - best == s.homeSum[side] ? Win + depth : theirs - (mine - best);
        entry = {fullKey, value, 1, 0, 0, 0};
        return value;
    }
    std::sort(moves, moves + n, [&](const Move& a, const Move& b) {
        const bool ah = a.from == hint.from && a.to == hint.to, bh = b.from == hint.from && b.to == hint.to;
        if (ah != bh) return ah;
        return a.gain > b.gain;
    });
    const int alphaIn = alpha;
    int best = -2 * Win;
    Move bestMove = moves[0];
    // Two plies from the end the other's best reply gains at least as much as his best
    // step does, or his best to another hole when the move takes that one's: a move
    // that cannot reach alpha even so is not played out, nor the ones gaining less.
    int stepHole = 0, stepGain = -Win, otherStepGain = -Win;
    if (depth == 2) BestSteps(s.c, s.player[1 - side], stepHole, stepGain, otherStepGain);
    for (int i = 0; i < n; ++i) {
        const Move m = moves[i];
        int value;
        if (mine - m.gain == s.homeSum[side]) {
            value = Win + depth;
        } else if (depth == 2 && otherStepGain > -Win && theirs - otherStepGain - (mine - m.gain) <= alpha &&
                   (i > 0 || hint.from == 0)) {
            best = std::max(best, theirs - otherStepGain - (mine - m.gain));
            break;
        } else if (depth == 2 && stepGain > -Win &&
                   (value = theirs - (m.to == stepHole ? otherStepGain : stepGain) - (mine - m.gain)) <= alpha) {
        } else {
            MakeCellMove(s.c, key, m);
            value = -AlphaBeta(s, key, 1 - side, theirs, mine - m.gain, depth - 1, -beta, -alpha);
            UnmakeCellMove(s.c, key, m);
        }
        if (value > best) {
            best = value;
            bestMove = m;
        }
        alpha = std::max(alpha, value);
        if (alpha >= beta) break;
    }
    entry = {fullKey, best, static_cast<int8_t>(depth), static_cast<int8_t>(best <= alphaIn ? 2 : best >= beta ? 1 : 0),
             bestMove.from, bestMove.to};
    return best;
}

Move PlayAlphaBeta(const ComputerPosition& p, int plies, Move* moves, int n, std::mt19937& random) {
    Search s;
    s.c = CellsOf(p);
    s.player[0] = p.currentPlayer;
    s.player[1] = 0;
    for (int player = 1; player <= p.playerCount; ++player)
        if (player != p.currentPlayer && p.stillPlaying[player] == 1) s.player[1] = player;
    s.homeSum[0] = HomeMeasure(s.c, s.player[0]);
    s.homeSum[1] = HomeMeasure(s.c, s.player[1]);
    const int mine = PlayerMeasure(s.c, s.player[0]), theirs = PlayerMeasure(s.c, s.player[1]);
    std::memset(table, 0, sizeof table);
    std::stable_sort(moves, moves + n, [](const Move& a, const Move& b) { return a.gain > b.gain; });
    uint64_t key = KeyOf(s.c);
    // Each move searched with a window just below the best so far, so that a move as
    // good as the best is known to be so and the ties are drawn among.
    int best = -2 * Win, ties = 0;
    Move chosen = moves[0];
    for (int i = 0; i < n; ++i) {
        const Move m = moves[i];
        int value;
        if (mine - m.gain == s.homeSum[0]) {
            value = 2 * Win;
        } else {
            MakeCellMove(s.c, key, m);
            value = -AlphaBeta(s, key, 1, theirs, mine - m.gain, plies - 1, -2 * Win - 1, -(best - 1));
            UnmakeCellMove(s.c, key, m);
        }
        if (value > best) {
            best = value;
            chosen = m;
            ties = 1;
        } else if (value == best && random() % ++ties == 0) {
            chosen = m;
        }
    }
    return chosen;
}

// ---- Games -----------------------------------------------------------------------

void Apply(ComputerPosition& p, int from, int to) {
    p.board[to].occupant = p.board[from].occupant;
    p.board[from].occupant = EmptyHole;
}

// A position a computer seat was given, kept to ask the level below about it after the
// game: the position, and how much of the seat's memory it had been told then.
struct Asked {
    ComputerPosition position;
    int seat;
    size_t told;
    int16_t from, to;  // the move it played
};

struct GameResult {
    int first = 0;       // the seat that finished first, 0 when nobody did
    int unfinished = 0;  // 1 when the game did not end within the cap
    int moves = 0;
    // Times of the moves of the seats under watch, in microseconds, and their work.
    std::vector<int> micros;
    int64_t positions = 0;
    int64_t thinkingMicros = 0;
    // Each seat's own moves until it finished, 0 for a seat that did not, and its place.
    int finishedAfter[MaxPlayers + 1] = {};
    int place[MaxPlayers + 1] = {};
    // Of the positions the seats under watch were given, those where the level below
    // would have played another move.
    int asked = 0, differing = 0;
};

// Each seat's memory as an engine is told the game, and the keys it was told in order.
PositionMemory seatMemory[MaxPlayers + 1];
std::vector<uint64_t> toldKeys[MaxPlayers + 1];

GameResult PlayGame(int players, const std::vector<int>& policies, unsigned seed, int watched, bool askBelow) {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    p.playerCount = static_cast<int16_t>(players);
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    for (int s = 0; s <= MaxPlayers; ++s) {
        seatMemory[s].count = 0;
        toldKeys[s].clear();
    }
    YardstickMemory yardstick[MaxPlayers + 1];
    std::vector<Asked> asked;
    std::mt19937 random(seed);
    GameResult result;
    int16_t winner = 0;
    int ownMoves[MaxPlayers + 1] = {}, finishers = 0;
    for (int moveNumber = 0;; ++moveNumber) {
        if (moveNumber >= MoveCap) {
            result.unfinished = 1;
            break;
        }
        const int seat = p.currentPlayer;
        const int policy = policies[seat - 1];
        // Seat 0's memory holds every position of the game.
        const uint64_t key = KeyOfPosition(p);
        RememberPosition(seatMemory[0], key);
        toldKeys[0].push_back(key);
        Move move{};
        const bool opening = moveNumber < OpeningMoves * players;
        const auto start = std::chrono::steady_clock::now();
        if (opening) {
            static Move moves[MaxMoves];
            const int n = ListGameMoves(p, seat, moves);
            if (n > 0) move = moves[random() % n];
        } else if (policy < 0) {
            move = PlayYardstick(p, policy, yardstick[seat], random);
        } else {
            const int told = everyPosition ? 0 : seat;
            if (!everyPosition) {
                RememberPosition(seatMemory[seat], key);
                toldKeys[seat].push_back(key);
            }
            const ComputerMove chosen = ChooseComputerMove(p, policy, seatMemory[told]);
            if (chosen.count > 0) move = {chosen.holes[1], chosen.holes[chosen.count], 0};
            if (askBelow && policy > 1 && (watched == 0 || watched == seat))
                asked.push_back({p, seat, toldKeys[told].size(), move.from, move.to});
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start).count();
        if (!opening && (watched == 0 || watched == seat)) {
            result.micros.push_back(static_cast<int>(micros));
            if (policy > 0) {
                result.positions += ThoughtPositions();
                result.thinkingMicros += micros;
            }
        }
        if (showGame) {
            if (moveNumber == 0) PrintHoleNumbers(p);
            int away[MaxPlayers + 1] = {};
            for (int h = 1; h <= HoleCount; ++h) {
                const int k = p.board[h].occupant;
                if (k >= 1 && !yard.home[k][h]) ++away[p.branchOwner[k]];
            }
            std::printf("move %d, seat %d (%s): %d -> %d, branch %d; pieces away before it:", moveNumber + 1, seat,
                        PolicyName(policy).c_str(), move.from, move.to, move.from ? p.board[move.from].occupant : 0);
            for (int s = 1; s <= players; ++s) std::printf(" %d", away[s]);
            std::printf("\n");
        }
        if (move.from != 0) Apply(p, move.from, move.to);
        if (showGame) PrintBoard(p);
        yardstick[seat].last = move;
        ++result.moves;
        ++ownMoves[seat];
        const bool over = CheckFinish(p.board, p.branchOwner, p.stillPlaying, p.currentPlayer, winner);
        for (int s = 1; s <= players; ++s)
            if (result.finishedAfter[s] == 0 && p.stillPlaying[s] != 1 && ownMoves[s] > 0) {
                result.finishedAfter[s] = ownMoves[s];
                result.place[s] = ++finishers;
            }
        if (over) {
            for (int s = 1; s <= players; ++s)
                if (result.place[s] == 0) result.place[s] = players;
            break;
        }
        p.currentPlayer = NextPlayer(p.stillPlaying, p.playerCount, p.currentPlayer);
    }
    result.first = winner;
    // The level below asked about the same positions, told the same of the game, once
    // the game is over, so that the game itself is not touched by it.
    PositionMemory memory;
    for (int s = 0; s <= MaxPlayers; ++s) {
        memory.count = 0;
        size_t replayed = 0;
        for (const Asked& a : asked) {
            if ((everyPosition ? 0 : a.seat) != s) continue;
            while (replayed < a.told) RememberPosition(memory, toldKeys[s][replayed++]);
            const ComputerMove below = ChooseComputerMove(a.position, policies[a.seat - 1] - 1, memory);
            const int from = below.count > 0 ? below.holes[1] : 0, to = below.count > 0 ? below.holes[below.count] : 0;
            ++result.asked;
            if (from != a.from || to != a.to) ++result.differing;
        }
    }
    return result;
}

// ---- Running many games side by side ---------------------------------------------

struct Match {
    std::string name;
    int players;
    std::vector<int> policies;  // seat 1 is the side under test
    int watched;                // the seat whose times are kept (0: every computer seat)
    bool askBelow = false;      // whether to ask the level below about the positions
    bool placed = false;        // whether the finishing order of the levels is counted
};

struct Tally {
    int wins = 0, losses = 0, undecided = 0, unfinished = 0, games = 0;
    std::vector<int> micros;
    int64_t positions = 0, thinkingMicros = 0;
    int moves = 0;
    // Over the games where the side under test and another finished: the own moves
    // each took, the other the quickest of the rest.
    int paired = 0;
    int64_t ownFinish = 0, otherFinish = 0;
    int inOrder = 0;
    int64_t asked = 0, differing = 0;
};

// Whether the seats finished in the order of their levels, the higher first (two of
// one level in either order); an unfinished game is in no order.
bool FinishedInOrder(const GameResult& r, const std::vector<int>& seats) {
    if (r.unfinished) return false;
    for (size_t a = 0; a < seats.size(); ++a)
        for (size_t b = 0; b < seats.size(); ++b)
            if (seats[a] > seats[b] && r.place[a + 1] > r.place[b + 1]) return false;
    return true;
}

// One game of a match: each opening is played once with the side under test in each
// seat, so that no seat's place in the turn order favours it (two players: the seats
// swapped). Game i plays opening i / P with the seats turned by i % P; it tells how the
// side under test did.
void PlayMatchGame(const Match& match, int i, FILE* out) {
    const int shift = i % match.players;
    std::vector<int> seats(match.players);
    for (int s = 0; s < match.players; ++s) seats[(s + shift) % match.players] = match.policies[s];
    const int testSeat = shift % match.players + 1;
    const GameResult r = PlayGame(match.players, seats, 1000u + static_cast<unsigned>(i / match.players),
                                  match.watched == 0 ? 0 : testSeat, match.askBelow);
    // The game is decided by whoever finished first, even when the others then did
    // not all finish; a game nobody finished counts for nobody.
    const int outcome = r.first == 0 ? 2 : r.first == testSeat ? 1 : 0;
    int bestOther = 0;
    for (int s = 1; s <= match.players; ++s)
        if (s != testSeat && r.finishedAfter[s] > 0 && (bestOther == 0 || r.finishedAfter[s] < bestOther))
            bestOther = r.finishedAfter[s];
    std::fprintf(out, "%d %d %d %lld %lld %d %d %d %d %d %zu", outcome, r.unfinished, r.moves,
                 static_cast<long long>(r.positions), static_cast<long long>(r.thinkingMicros),
                 r.finishedAfter[testSeat], bestOther, FinishedInOrder(r, seats) ? 1 : 0, r.asked, r.differing,
                 r.micros.size());
    for (int m : r.micros) std::fprintf(out, " %d", m);
    std::fprintf(out, "\n");
    if (listGames)
        std::fprintf(stderr, "game %d: %s in %d moves, the side under test in seat %d\n", i,
                     outcome == 1 ? "won" : outcome == 0 ? "lost" : "none", r.moves, testSeat);
}

void CollectGame(FILE* in, Tally& tally) {
    int outcome, unfinished, moves, own, other, inOrder, asked, differing;
    long long positions, micros;
    size_t count;
    if (std::fscanf(in, "%d %d %d %lld %lld %d %d %d %d %d %zu", &outcome, &unfinished, &moves, &positions, &micros,
                    &own, &other, &inOrder, &asked, &differing, &count) != 11)
        return;
    if (own > 0 && other > 0) {
        ++tally.paired;
        tally.ownFinish += own;
        tally.otherFinish += other;
    }
    ++tally.games;
    tally.moves += moves;
    if (outcome == 1) ++tally.wins;
    if (outcome == 0) ++tally.losses;
    if (outcome == 2) ++tally.undecided;
    tally.unfinished += unfinished;
    tally.positions += positions;
    tally.thinkingMicros += micros;
    tally.inOrder += inOrder;
    tally.asked += asked;
    tally.differing += differing;
    for (size_t j = 0; j < count; ++j) {
        int m;
        if (std::fscanf(in, "%d", &m) == 1) tally.micros.push_back(m);
    }
}

// Plays the games of all the matches side by side, in the order of the matches, and
// hands each match's tally to "done" as soon as it and those before it are complete.
template <typename Done>
void RunMatches(const std::vector<Match>& matches, int games, int workers, Done done) {
    struct Child {
        pid_t pid;
        FILE* in;
        size_t match;
    };
    std::vector<Tally> tallies(matches.size());
    std::vector<int> left(matches.size(), games);
    size_t nextMatch = 0, nextDone = 0;
    int nextGame = 0;
    std::vector<Child> children;
    while (nextDone < matches.size()) {
        while (nextMatch < matches.size() && static_cast<int>(children.size()) < workers) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) std::exit(1);
            std::fflush(stdout);
            const pid_t pid = fork();
            if (pid < 0) std::exit(1);
            if (pid == 0) {
                close(pipeEnds[0]);
                FILE* out = fdopen(pipeEnds[1], "w");
                PlayMatchGame(matches[nextMatch], nextGame, out);
                std::fclose(out);
                _exit(0);
            }
            close(pipeEnds[1]);
            children.push_back({pid, fdopen(pipeEnds[0], "r"), nextMatch});
            if (++nextGame == games) {
                nextGame = 0;
                ++nextMatch;
            }
        }
        // Whichever child answers first is read whole, so that one long game does not
        // keep the other cores waiting.
        std::vector<pollfd> ends;
        for (const Child& child : children) ends.push_back({fileno(child.in), POLLIN, 0});
        while (poll(ends.data(), ends.size(), -1) < 0) {
        }
        size_t ready = 0;
        while (ready + 1 < ends.size() && ends[ready].revents == 0) ++ready;
        const Child child = children[ready];
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(ready));
        CollectGame(child.in, tallies[child.match]);
        std::fclose(child.in);
        waitpid(child.pid, nullptr, 0);
        --left[child.match];
        while (nextDone < matches.size() && left[nextDone] == 0) {
            done(nextDone, tallies[nextDone]);
            ++nextDone;
        }
    }
}

int Percentile(std::vector<int> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

std::string Share(int64_t part, int64_t whole) {
    if (whole == 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

void PrintTally(const Match& match, const Tally& t) {
    const int decided = t.wins + t.losses;
    // Own moves until finishing, where a game had the side under test and another finish.
    char finish[32] = "    - |     -";
    if (t.paired > 0)
        std::snprintf(finish, sizeof finish, "%5.1f | %5.1f", static_cast<double>(t.ownFinish) / t.paired,
                      static_cast<double>(t.otherFinish) / t.paired);
    const bool timed = !t.micros.empty();
    char times[64] = "     - |      - |      - |      - |       -";
    if (timed)
        std::snprintf(times, sizeof times, "%6.1f | %6.1f | %6.1f | %6.1f | %7s", Percentile(t.micros, 0.5) / 1000.0,
                      Percentile(t.micros, 0.9) / 1000.0, Percentile(t.micros, 0.99) / 1000.0,
                      Percentile(t.micros, 1.0) / 1000.0,
                      t.thinkingMicros ? std::to_string(t.positions * 1000000 / t.thinkingMicros).c_str() : "-");
    std::printf("| %-28s | %5d | %4d | %4d | %4d | %4d | %7s | %s | %5d | %s | %8s | %7s |\n", match.name.c_str(), t.games,
                t.wins, t.losses, t.undecided, t.unfinished, Share(t.wins, decided).c_str(), times,
                t.games ? t.moves / t.games : 0, finish, match.placed ? Share(t.inOrder, t.games).c_str() : "-",
                match.askBelow ? Share(t.differing, t.asked).c_str() : "-");
    std::fflush(stdout);
}

void PrintHeading() {
    std::printf("| %-28s | %5s | %4s | %4s | %4s | %4s | %7s | %6s | %6s | %6s | %6s | %7s | %5s | %5s | %5s | %8s | %7s |\n",
                "match", "games", "won", "lost", "none", "unf.", "won/dec", "ms med", "ms p90", "ms p99", "ms max",
                "pos/s", "moves", "fin.", "other", "in order", "differs");
    std::printf("|%s|------:|-----:|-----:|-----:|-----:|--------:|-------:|-------:|-------:|-------:|--------:|------:|------:|------:|---------:|--------:|\n",
                std::string(30, '-').c_str());
}

std::string Seats(int players) { return ", " + std::to_string(players) + " pl."; }

Match Against(int a, int b, int players) {
    std::vector<int> seats(players, b);
    seats[0] = a;
    return {PolicyName(a) + " v " + PolicyName(b) + (players > 2 ? Seats(players) : ""), players, seats, 1};
}

// The long check: every level against every level and itself at every count, the
// side under test in one seat and the other level in the rest; the games not over.
void RunFinishCheck(int games, int workers) {
    std::printf("Games not over within %d moves, of %d a pairing (level A in one seat, level B in the others):\n\n",
                MoveCap, games);
    std::printf("| A v B | 2 pl. | 3 pl. | 4 pl. | 6 pl. |\n|---|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    std::vector<Match> matches;
    for (int a = 1; a <= ComputerLevelCount; ++a)
        for (int b = 1; b <= ComputerLevelCount; ++b)
            for (int players : {2, 3, 4, 6})
                // With two players the seats are swapped anyway: B v A is A v B.
                if (players > 2 || b <= a) matches.push_back(Against(a, b, players));
    int total = 0, played = 0;
    RunMatches(matches, games, workers, [&](size_t i, const Tally& t) {
        const Match& m = matches[i];
        const int a = m.policies[0], b = m.policies[1];
        if (m.players == 2 || (m.players == 3 && b > a)) std::printf("| %d v %d |", a, b);
        if (m.players == 3 && b > a) std::printf("     = |");
        std::printf(" %5d |", t.unfinished);
        if (m.players == 6) std::printf("\n");
        std::fflush(stdout);
        total += t.unfinished;
        played += t.games;
    });
    std::printf("\nNot over: %d of %d games.\n", total, played);
}

int Workers(int asked) {
    const int cores = std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    if (asked <= 0) {
        const char* env = std::getenv("ZIRVANEL_BENCH_JOBS");
        asked = env ? std::atoi(env) : cores;
    }
    return std::clamp(asked, 1, cores);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zirvanel_bench_computer [--jobs N] [--every-position] [--games] ladder|yardsticks|order|selfplay|all|finish GAMES\n"
                 "       zirvanel_bench_computer [--jobs N] [--every-position] [--games] [--show N] match A B [PLAYERS] GAMES\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    int jobs = 0, shown = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--every-position") {
            everyPosition = true;
        } else if (word == "--games") {
            listGames = true;
        } else if (word == "--show" && i + 1 < argc) {
            showGame = true;
            shown = std::atoi(argv[++i]);
        } else if ((word == "--jobs" || word == "-j") && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
        } else if (word.rfind("--jobs=", 0) == 0) {
            jobs = std::atoi(word.c_str() + 7);
        } else if (!word.empty() && word[0] == '-') {
            return Usage();
        } else {
            words.push_back(word);
        }
    }
    const int workers = Workers(jobs);
    if (words.empty()) return Usage();
    const std::string what = words[0];
    const int games = words.size() > 1 ? std::atoi(words.back().c_str()) : 20;
    if (games < 1) return Usage();

    ComputerPosition start;
    FillTemplateBoard(start.board);
    BuildYardstickBoard(start.board);
    if (!CheckYardstickMoves()) {
        std::fprintf(stderr, "the yardsticks' move list differs from the rules' one\n");
        return 1;
    }
    if (what == "finish") {
        RunFinishCheck(games, workers);
        return 0;
    }
    std::vector<Match> matches;
    if (what == "ladder" || what == "all")
        for (int level = 2; level <= ComputerLevelCount; ++level) matches.push_back(Against(level, level - 1, 2));
    if (what == "yardsticks" || what == "all") {
        for (int yardstick : {AlphaBeta3, AlphaBeta4, Parker}) matches.push_back(Against(5, yardstick, 2));
        for (int players : {2, 3, 4, 6}) {
            Match m = Against(5, Greedy, players);
            if (players == 2) m.name += Seats(2);
            matches.push_back(m);
        }
        matches.push_back(Against(5, 4, 6));
        for (int yardstick : {AlphaBeta3, AlphaBeta4, Parker})
            matches.push_back({PolicyName(yardstick) + " self", 2, {yardstick, yardstick}, 1});
        for (int players : {2, 3, 4, 6})
            matches.push_back({"greedy self" + Seats(players), players, std::vector<int>(players, Greedy), 1});
    }
    if (what == "order" || what == "all") {
        const std::vector<std::vector<int>> orders = {{5, 3, 1}, {5, 3, 1, 1}, {5, 4, 3, 1}, {5, 4, 3, 2, 1, 1}};
        for (const auto& levels : orders) {
            std::string name = "order";
            for (size_t i = 0; i < levels.size(); ++i) {
                name += i ? ',' : ' ';
                name += std::to_string(levels[i]);
            }
            Match m{name, static_cast<int>(levels.size()), levels, 1};
            m.placed = true;
            matches.push_back(m);
        }
    }
    if (what == "selfplay" || what == "all")
        for (int level = 1; level <= ComputerLevelCount; ++level)
            for (int players : {2, 3, 4, 6}) {
                Match m{PolicyName(level) + " self" + Seats(players), players, std::vector<int>(players, level), 0};
                m.askBelow = level > 1;
                matches.push_back(m);
            }
    if (what == "match") {
        if (words.size() < 4) return Usage();
        const int a = PolicyOfName(words[1]), b = PolicyOfName(words[2]);
        const int players = words.size() > 4 ? std::atoi(words[3].c_str()) : 2;
        if (a == 0 || b == 0 || (players != 2 && players != 3 && players != 4 && players != 6)) return Usage();
        matches.push_back(Against(a, b, players));
    }
    if (matches.empty()) return Usage();
    if (showGame) {
        PlayMatchGame(matches[0], shown, stdout);
        return 0;
    }
    PrintHeading();
    RunMatches(matches, games, workers, [&](size_t i, const Tally& t) { PrintTally(matches[i], t); });
    return 0;
}
