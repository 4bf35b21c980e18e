// What a position is worth to a player: his pieces' costs on their way home, with two
// or three players against the best placed of the others.
#include "computer/internal.h"

int Evaluate(const Position& p, int me, bool selfish) {
    if (HasFinished(p, me)) return Win;
    if (selfish) return -p.cost[me];
    int leader = -1;
    for (int i = 1; i <= p.playerCount; ++i)
        if (i != me && p.playing[i] && (leader < 0 || p.cost[i] < leader)) leader = p.cost[i];
    return leader < 0 ? -p.cost[me] : leader - p.cost[me];
}
