// The board as the search sees it: the rays of holes from every hole in the six
// directions, and what a piece of each branch costs in each hole on its way home.
#include <algorithm>

#include "computer/internal.h"

Geometry geometry;

namespace {

// The links the geometry was built from: it is built again only for another board.
OneBased<OneBased<int16_t, 6>, HoleCount> geometryLinks{};
bool geometryBuilt = false;

// Distances are counted up to this many steps.
constexpr int FarSteps = 40;

uint64_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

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

void BuildRays(const BoardHoles& board) {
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
}

// A piece costs its distance d to the tip of its target point, 16 d + d squared: the
// square so that no piece is left far behind the others.
void BuildCosts(const BoardHoles& board) {
    for (int k = 1; k <= BranchCount; ++k) {
        int16_t steps[HoleCount + 1];
        MeasureSteps(board, TipOf(board, k), steps);
        for (int h = 1; h <= HoleCount; ++h) {
            const int d = std::min<int>(steps[h], FarSteps);
            const int point = PointOf(h);
            const bool home = point == TargetPoint(k);
            geometry.cost[k][h] = 16 * d + d * d;
            geometry.aside[k][h] = point != 0 && !home && point != StartPoint(k) ? 1 : 0;
            geometry.home[k][h] = home ? 1 : 0;
            geometry.start[k][h] = point == StartPoint(k) ? 1 : 0;
            if (home) geometry.targetOf[h] = static_cast<uint8_t>(k);
        }
        int32_t front = Win;
        for (int h = 1; h <= HoleCount; ++h)
            if (geometry.start[k][h]) front = std::min(front, geometry.cost[k][h]);
        for (int h = 1; h <= HoleCount; ++h)
            geometry.deepInStart[k][h] = geometry.start[k][h] ? geometry.cost[k][h] - front : 0;
    }
}

}  // namespace

void MakeKeys() {
    static bool made = false;
    if (made) return;
    uint64_t state = 20261224;
    for (int k = 0; k <= BranchCount; ++k)
        for (int h = 0; h <= HoleCount; ++h) geometry.pieceKey[k][h] = NextRandom(state);
    for (uint64_t& key : geometry.playerKey) key = NextRandom(state);
    made = true;
}

// The template numbers the points' holes 1-10, 11-20, ... 51-60.
int PointOf(int hole) { return hole <= 60 ? (hole - 1) / 10 + 1 : 0; }

bool AreNeighbours(int a, int b) {
    for (int d = 0; d < 6; ++d)
        if (geometry.rayLength[a][d] > 0 && geometry.ray[a][d][0] == b) return true;
    return false;
}

void BuildGeometry(const BoardHoles& board) {
    MakeKeys();
    bool same = geometryBuilt;
    for (int h = 1; h <= HoleCount && same; ++h) same = geometryLinks[h] == board[h].neighbour;
    if (same) return;
    for (int h = 1; h <= HoleCount; ++h) geometryLinks[h] = board[h].neighbour;
    geometryBuilt = true;
    BuildRays(board);
    BuildCosts(board);
}
