// The moves of a player: for each piece its steps, then its hops and chains of hops
// breadth first, so that each hole it can reach is listed once, by the fewest hops.
#include <cstring>

#include "computer/internal.h"

namespace {

// Marks of the holes a piece has reached while its moves are listed.
uint32_t reachedMark[HoleCount + 1];
uint32_t markNow = 0;
// The hole each landing of the last piece listed was reached from, for its path.
int16_t reachedFrom[HoleCount + 1];

}  // namespace

// Ties broken by the holes, so the order is the same whatever the sorting routine of
// the platform.
bool LooksBetter(const Move& a, const Move& b) {
    if (a.gain != b.gain) return a.gain > b.gain;
    if (a.from != b.from) return a.from < b.from;
    return a.to < b.to;
}

// The piece is lifted meanwhile: a chain may pass over the hole it left.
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

// The holes where the piece stops, from the start, from the marks its listing left.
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

bool CanLeavePoint(Position& p, int h) {
    static Move scratch[MaxMoves];
    const int n = ListPieceMoves(p, h, scratch, 0);
    for (int i = 0; i < n; ++i)
        if (PointOf(scratch[i].to) != PointOf(h)) return true;
    return false;
}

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
