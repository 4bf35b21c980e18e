// The engine's bench. Its positions come from games at 2, 3, 4 and 6 players played by
// a simple rule of its own (each player most often the move that brings its piece
// nearest the tip of its target point on the screen, now and then any move), so that
// they stay the same whatever the computer's play becomes; each is searched at every
// level with only itself remembered.
#include "computer/bench.h"

#include <cstdio>
#include <cstdlib>

#include "computer/computer.h"
#include "computer/template_board.h"
#include "rules/finish.h"
#include "rules/players.h"

namespace {

constexpr int BenchCounts[] = {2, 3, 4, 6};
// Positions taken from each count's game, evenly spread over its moves.
constexpr int PositionsPerCount = 12;
// The bench's games end here when nobody has finished.
constexpr int BenchGameMoves = 480;
// One move in this many is any move at all.
constexpr int AnyMoveOneIn = 5;

uint32_t NextBenchRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Squared screen distance of a hole to the farthest hole of the branch's target
// point from the centre of the star.
int32_t DistanceHome(const BoardHoles& board, int branch, int hole) {
    int tip = TargetBase(branch) + 1;
    int32_t far = -1;
    for (int h = TargetBase(branch) + 1; h <= TargetBase(branch) + 10; ++h) {
        const int32_t dx = board[h].x - 313, dy = board[h].y - 232;
        if (dx * dx + dy * dy > far) {
            far = dx * dx + dy * dy;
            tip = h;
        }
    }
    const int32_t dx = board[hole].x - board[tip].x, dy = board[hole].y - board[tip].y;
    return dx * dx + dy * dy;
}

void ApplyMove(ComputerPosition& p, const ComputerMove& move) {
    const int from = move.holes[1], to = move.holes[move.count];
    p.board[to].occupant = p.board[from].occupant;
    p.board[from].occupant = EmptyHole;
}

// The move of the bench's own rule.
ComputerMove ChooseBenchMove(const ComputerPosition& p, uint32_t& random) {
    static ComputerMove moves[MaxPlayerMoves];
    const int n = ListLegalMoves(p, p.currentPlayer, moves, MaxPlayerMoves);
    if (n == 0) return {};
    if (NextBenchRandom(random) % AnyMoveOneIn == 0) return moves[NextBenchRandom(random) % n];
    int best = 0;
    int32_t bestGain = 0;
    for (int i = 0; i < n; ++i) {
        const int from = moves[i].holes[1], to = moves[i].holes[moves[i].count];
        const int k = p.board[from].occupant;
        const int32_t gain = DistanceHome(p.board, k, from) - DistanceHome(p.board, k, to);
        if (i == 0 || gain > bestGain) {
            best = i;
            bestGain = gain;
        }
    }
    return moves[best];
}

// The positions of one count's game, PositionsPerCount of them spread over it.
int MakeBenchPositions(int players, ComputerPosition* out) {
    static ComputerPosition played[BenchGameMoves];
    ComputerPosition p;
    FillTemplateBoard(p.board);
    p.playerCount = static_cast<int16_t>(players);
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    uint32_t random = 2027u + static_cast<uint32_t>(players);
    int16_t winner = 0;
    int count = 0;
    while (count < BenchGameMoves) {
        played[count++] = p;
        const ComputerMove move = ChooseBenchMove(p, random);
        if (move.count > 0) ApplyMove(p, move);
        if (CheckFinish(p.board, p.branchOwner, p.stillPlaying, p.currentPlayer, winner)) break;
        p.currentPlayer = NextPlayer(p.stillPlaying, p.playerCount, p.currentPlayer);
    }
    for (int i = 0; i < PositionsPerCount; ++i) out[i] = played[(2 * i + 1) * count / (2 * PositionsPerCount)];
    return PositionsPerCount;
}

// FNV-1a, a byte at a time.
void HashNumber(uint32_t& hash, int number) {
    for (int b = 0; b < 2; ++b) {
        hash ^= static_cast<uint32_t>(number >> (8 * b)) & 0xFF;
        hash *= 16777619u;
    }
}

}  // namespace

EngineAnswer AnswerBench() {
    const BenchResult bench = RunBench();
    char line[64];
    std::snprintf(line, sizeof line, "bench positions %lld signature %08x", static_cast<long long>(bench.searched),
                  bench.signature);
    return EngineAnswer(line);
}

BenchResult RunBench() {
    BenchResult result{0, 0, 2166136261u};
    static ComputerPosition positions[PositionsPerCount];
    static PositionMemory memory;
    for (int players : BenchCounts) {
        const int n = MakeBenchPositions(players, positions);
        for (int i = 0; i < n; ++i) {
            memory = PositionMemory{};
            RememberPosition(memory, KeyOfPosition(positions[i]));
            for (int level = 1; level <= ComputerLevelCount; ++level) {
                const ComputerMove move = ChooseComputerMove(positions[i], level, memory);
                result.searched += ThoughtPositions();
                HashNumber(result.signature, move.count);
                for (int h = 1; h <= move.count; ++h) HashNumber(result.signature, move.holes[h]);
            }
            ++result.positions;
        }
    }
    return result;
}
