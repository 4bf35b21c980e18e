// What a position is worth to a player: his pieces' costs on their way home, with two
// or three players against the best placed of the others.
#include "computer/internal.h"

int Evaluate(const Position& p, int me, bool selfish) {
    if (HasFinished(p, me)) return Win;
    if (selfish) return -p.cost[me];
    int leader = -1;
    for (int i = 1; i <= p.playerCount; ++i)
        if (i != me && p.playing[i] && (leader < 0 || p.cost[i] < leader)) leader = p.cost[i];
    if (leader < 0) return -p.cost[me];
    // With two players the other's start point is the player's own target: the other's
    // pieces held back deep in it are no gain to the player, who cannot finish while
    // they stand there.
    if (p.playerCount == 2) leader -= p.heldBack[NextPlayer(p, me)];
    return leader - p.cost[me];
}
