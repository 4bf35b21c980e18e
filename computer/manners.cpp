// The player's manners at the top of the tree: only moves the game accepts, room made
// for the others' pieces walled in his target points, no coming back to a position
// met before, and the casual choice of the weakest level.
#include <utility>

#include "computer/internal.h"

namespace {

constexpr int RepeatPenalty = 50000;
// The pieces of a branch still in its start point that are its rearmost, to be taken out.
constexpr int RearmostPieces = 3;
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
// the others' own pieces wall them in, and they move out in their turn). With two
// players the other needs such a piece out only once his pieces elsewhere are home: a
// way opened before then may go unused (he may keep it there on purpose) and costs
// the player moves he needs for his own pieces.
int FindWalledPieces(Position& p, int player, int16_t* walled) {
    int inTarget[MaxPlayers + 1] = {};
    int count = 0;
    for (int h = 1; h <= HoleCount; ++h) {
        const int target = geometry.targetOf[h], k = p.cell[h];
        if (target == 0 || p.owner[target] != player || k == 0 || k == target) continue;
        const int owner = p.owner[k];
        if (owner == 0 || owner == player || !p.playing[owner]) continue;
        ++inTarget[owner];
        if (BesidePieceOf(p, h, player) && !CanLeavePoint(p, h)) walled[count++] = static_cast<int16_t>(h);
    }
    if (p.playerCount != 2) return count;
    int kept = 0;
    for (int w = 0; w < count; ++w) {
        const int owner = p.owner[p.cell[walled[w]]];
        if (PiecesAway(p, owner) == inTarget[owner]) walled[kept++] = walled[w];
    }
    return kept;
}

// A move that puts his pieces back as they stood at one of his turns before comes back
// to a position met before, or swings a piece to and fro, whatever the others do.
bool ComesBack(const Thinking& t, const Move& m) {
    const int k = t.position.cell[m.from];
    return Remembered(*t.memory, t.ownKey ^ geometry.pieceKey[k][m.from] ^ geometry.pieceKey[k][m.to]);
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
                if (TracePath(listed[j].from, listed[j].to, path) && IsPlayableMove(t.given.board, path))
                    t.top[t.topCount++] = listed[j];
            }
        }
    }
}

bool HasFullTarget(const Position& p, int player) {
    for (int k = 1; k <= BranchCount; ++k) {
        if (p.owner[k] != player) continue;
        int empty = 0, strangers = 0;
        for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h) {
            empty += p.cell[h] == 0 ? 1 : 0;
            strangers += p.cell[h] != 0 && p.owner[p.cell[h]] != player ? 1 : 0;
        }
        if (empty == 0 && strangers > 0) return true;
    }
    return false;
}

// When no move lets a walled piece out at once, those that take a piece of his out of
// that point from beside one of them, opening the wall.
bool KeepOnlyRoomMaking(Thinking& t) {
    Position& p = t.position;
    Move* moves = t.top;
    int16_t walled[HoleCount];
    const int walledCount = FindWalledPieces(p, t.me, walled);
    if (walledCount == 0) return false;
    int kept = 0;
    for (int i = 0; i < t.topCount; ++i) {
        if (ComesBack(t, moves[i])) continue;
        MakeMove(p, moves[i].from, moves[i].to);
        bool freed = false;
        for (int w = 0; w < walledCount && !freed; ++w)
            freed = p.cell[walled[w]] != 0 && CanLeavePoint(p, walled[w]);
        MakeMove(p, moves[i].to, moves[i].from);
        if (freed) moves[kept++] = moves[i];
    }
    if (kept == 0)
        for (int i = 0; i < t.topCount; ++i) {
            bool opening = false;
            for (int w = 0; w < walledCount && !opening; ++w)
                opening = AreNeighbours(moves[i].from, walled[w]) && PointOf(moves[i].to) != PointOf(walled[w]);
            if (opening && !ComesBack(t, moves[i])) moves[kept++] = moves[i];
        }
    if (kept > 0) t.topCount = kept;
    return true;
}

// The pieces of another player in the start point of each branch.
void CountArrivals(const Position& p, int* arrived) {
    for (int k = 1; k <= BranchCount; ++k) {
        arrived[k] = 0;
        for (int h = 1; h <= HoleCount; ++h)
            if (geometry.start[k][h] && p.cell[h] != 0 && p.owner[p.cell[h]] != p.owner[k]) ++arrived[k];
    }
}

// The moves that take one of them out of the point, or else that bring one nearer the
// way out inside it; so too for all of them once the others have begun to arrive.
void KeepOnlyWayOut(Thinking& t) {
    const Position& p = t.position;
    int arrived[BranchCount + 1];
    CountArrivals(p, arrived);
    for (int pass = 1; pass <= 2; ++pass) {
        int kept = 0;
        for (int i = 0; i < t.topCount; ++i) {
            const Move m = t.top[i];
            const int k = p.cell[m.from];
            if ((p.inStart[k] > RearmostPieces && arrived[k] == 0) || !geometry.start[k][m.from] || ComesBack(t, m))
                continue;
            if (pass == 1 ? !geometry.start[k][m.to] : m.gain > 0) {
                std::swap(t.top[kept], t.top[i]);
                ++kept;
            }
        }
        if (kept > 0) {
            t.topCount = kept;
            return;
        }
    }
}

void MarkRepeats(Thinking& t) {
    for (int i = 0; i < t.topCount; ++i) t.topPenalty[i] = ComesBack(t, t.top[i]) ? RepeatPenalty : 0;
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
