// The player's manners at the top of the tree: only moves the game accepts, room made
// for the others' pieces walled in his target points, no coming back to a position
// met before, and the casual choice of the weakest level.
#include "computer/internal.h"

namespace {

constexpr int RepeatPenalty = 50000;
// A casual level plays, depending on the position, one of the four best moves of
// its last whole round when they are nearly as good as the best.
constexpr int CasualMargin = 160;  // about eight steps of one piece
constexpr int CasualChoices = 4;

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

}  // namespace

void ListTopMoves(Thinking& t) {
    Position& p = t.position;
    Move listed[MaxMoves];
    t.topCount = 0;
    for (int k = 1; k <= BranchCount; ++k) {
        if (p.owner[k] != t.me) continue;
        for (int i = 0; i < p.pieceCount[k]; ++i) {
            const int n = ListPieceMoves(p, p.pieceHole[k][i], listed, 0);
            for (int j = 0; j < n && t.topCount < MaxMoves; ++j) {
                ComputerMove path;
                if (TracePath(listed[j].from, listed[j].to, path) && GameAcceptsMove(t.given.board, path))
                    t.top[t.topCount++] = listed[j];
            }
        }
    }
}

// When no move lets a walled piece out at once, those that take a piece of his out of
// that point from beside one of them, opening the wall.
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

void MarkRepeats(Thinking& t, const PositionMemory& memory) {
    Position& p = t.position;
    for (int i = 0; i < t.topCount; ++i) {
        MakeMove(p, t.top[i].from, t.top[i].to);
        const uint64_t key = p.key ^ geometry.playerKey[NextPlayer(p, t.me)];
        MakeMove(p, t.top[i].to, t.top[i].from);
        t.topPenalty[i] = Remembered(memory, key) ? RepeatPenalty : 0;
    }
}

int ChooseCasually(const Thinking& t, int index) {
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
