// The search: best-reply alpha-beta over the moves of the player and of the others
// (see computer.h for the method and why), deepened round by round and done in
// slices of one top move each.
#include <algorithm>

#include "computer/internal.h"

Thinking thinking;

namespace {

Move moveStore[MaxPly + 1][MaxMoves];

bool Selfish(const Thinking& t) { return t.alone || t.modelled; }

// How much one of the others' moves lowers his cost as the player values it: with two
// players without what he holds back in his start point.
int32_t ValuedGain(const Position& p, const Move& m) {
    if (p.playerCount != 2) return m.gain;
    return m.gain - HeldBackGain(p, p.cell[m.from], m.from, m.to);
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
        if (n == 0) return Evaluate(p, me, Selfish(t));
        int32_t bestGain = moves[0].gain;
        for (int i = 0; i < n; ++i) {
            const Move& m = moves[i];
            // The move that brings his last piece home wins.
            if (p.homeCount[me] == p.pieceTotal[me] - 1 && geometry.home[p.cell[m.from]][m.to] &&
                !geometry.home[p.cell[m.from]][m.from])
                return Win - ply - 1;
            bestGain = std::max(bestGain, m.gain);
        }
        return Evaluate(p, me, Selfish(t)) + bestGain;
    }
    int worst = Win + 1;
    int32_t gains[MaxPlayers + 1] = {};
    for (int o = 1; o <= p.playerCount; ++o) {
        if (o == me || !p.playing[o] || HasFinished(p, o)) continue;
        const int n = ListPlayerMoves(p, o, moves, 0);
        t.nodes += n;
        if (n == 0) continue;
        int32_t bestGain = ValuedGain(p, moves[0]);
        for (int i = 1; i < n; ++i) bestGain = std::max(bestGain, ValuedGain(p, moves[i]));
        gains[o] = bestGain;
        p.cost[o] -= bestGain;
        if (!t.modelled) {
            worst = std::min(worst, Evaluate(p, me, Selfish(t)));
            p.cost[o] += bestGain;
        }
    }
    if (t.modelled) {
        // Every other player makes his move.
        const int value = Evaluate(p, me, Selfish(t));
        for (int o = 1; o <= p.playerCount; ++o) p.cost[o] += gains[o];
        return value;
    }
    return worst == Win + 1 ? Evaluate(p, me, Selfish(t)) : worst;
}

int Search(Position& p, int depth, int alpha, int beta, bool mine, int ply);

// With four or six players each of the others is taken to make his most forward move,
// one after another: a reply without branching, so that the search goes deep on the
// player's own moves, which decide a race among so many. Each move listed for them
// counts as a position searched: listing them is most of the work there.
int SearchModelledReplies(Position& p, int depth, int alpha, int beta, int ply) {
    Thinking& t = thinking;
    Move* moves = moveStore[ply];
    Move played[MaxPlayers];
    int count = 0;
    for (int o = NextPlayer(p, t.me); o != t.me && count < MaxPlayers; o = NextPlayer(p, o)) {
        if (HasFinished(p, o)) continue;
        const int n = ListPlayerMoves(p, o, moves, 0);
        t.nodes += n;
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
    if (depth <= 0 || ply >= MaxPly) return Evaluate(p, t.me, Selfish(t));
    if (depth == 1) return SearchLastMove(p, mine, ply);
    if (!mine && t.modelled) return SearchModelledReplies(p, depth, alpha, beta, ply);

    const uint64_t key = p.key ^ (mine ? 0 : geometry.playerKey[0]);
    TableEntry& entry = EntryOfKey(key);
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
    const int most = t.modelled ? t.setting.breadthMany : t.setting.breadth;
    int breadth = most > 0 ? std::min(n, most) : n;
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

void FinishThinking(int index) {
    Thinking& t = thinking;
    t.done = true;
    t.move = ComputerMove{};
    index = ChooseCasually(t, index);
    if (index < 0) return;
    Position& p = t.position;
    const Move m = t.top[index];
    ListPieceMoves(p, m.from, moveStore[0], 0);
    TracePath(m.from, m.to, t.move);
}

int DeepestRound(const Thinking& t) {
    if (t.modelled) return t.setting.depthMany;
    return t.position.playerCount == 2 ? t.setting.depthTwo : t.setting.depthThree;
}

// A new round, one deeper, with the best move of the round before searched first.
// With four or six players two deeper: his own progress alone is valued there, so a
// round that ended on the others' replies would only repeat the one before it.
void StartRound(Thinking& t) {
    t.depth += t.modelled && t.depth > 0 ? 2 : 1;
    t.next = 0;
    t.roundBest = -1;
    t.roundValue = -2 * Win;
}

}  // namespace

void StartThinking(const ComputerPosition& given, int level, const PositionMemory& memory) {
    Thinking& t = thinking;
    t.given = given;
    t.setting = SettingOfLevel(level);
    t.me = given.currentPlayer;
    t.nodes = 0;
    t.outOfWork = false;
    t.done = false;
    t.chosen = -1;
    ClearTable();
    BuildGeometry(given.board);
    Position& p = t.position;
    SetUpPosition(p, given, given.playerCount >= 4 ? t.setting.asideMany : AsideCost);
    if (t.me < 1 || t.me > p.playerCount) {
        FinishThinking(-1);
        return;
    }
    t.memory = &memory;
    t.ownKey = KeyOfPieces(p, t.me);
    ListTopMoves(t);
    // Another's piece that cannot move out of one of his target points would keep him
    // from ever finishing: then he makes room for it first, near his end or when that
    // point is full (earlier the others' pieces usually find their own way out, and
    // making room would only cost him moves). A racing level among four or six waits
    // until the point is full, and walks no last pieces out of a start point: its
    // search sees the others moving, and each manner cost it moves in the race.
    const bool racing = t.setting.racingMany && p.playerCount >= 4;
    const bool walled =
        ((PiecesAway(p, t.me) <= 6 && !racing) || HasFullTarget(p, t.me)) && KeepOnlyRoomMaking(t);
    if (!walled && !racing) KeepOnlyWayOut(t);
    t.modelled = p.playerCount >= 4;
    // Among four or six the others keep moving in his search, which is how the pieces
    // standing in his target point leave it: his last pieces are planned with them.
    t.alone = (PiecesAway(p, t.me) <= 3 && !walled && !t.modelled) || !OthersPlaying(p, t.me);
    if (t.topCount == 0) {
        FinishThinking(-1);
        return;
    }
    std::sort(t.top, t.top + t.topCount, LooksBetter);
    MarkRepeats(t);
    t.depth = 0;
    StartRound(t);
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
    if (t.depth >= DeepestRound(t) || t.roundValue >= Win - MaxPly || t.topCount == 1) {
        FinishThinking(t.chosen);
        return true;
    }
    std::rotate(t.top, t.top + t.chosen, t.top + t.chosen + 1);
    std::rotate(t.topPenalty, t.topPenalty + t.chosen, t.topPenalty + t.chosen + 1);
    t.chosen = 0;
    StartRound(t);
    return false;
}

ComputerMove ThoughtMove() { return thinking.move; }

int64_t ThoughtPositions() { return thinking.nodes; }

ComputerMove ChooseComputerMove(const ComputerPosition& position, int level, const PositionMemory& memory) {
    StartThinking(position, level, memory);
    while (!ThinkSome()) {
    }
    return ThoughtMove();
}
