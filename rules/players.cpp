// Sharing the branches out among the players, and whose turn comes next.
#include "rules/players.h"

namespace {

struct BranchShare {
    int16_t playerCount;
    int16_t owner[BranchCount];  // player of branch 1..6, or -1 for an idle branch
};

constexpr BranchShare BranchShares[] = {
    {2, {1, 1, 1, 2, 2, 2}},     // two players: three neighbouring points each
    {3, {1, 1, 2, 2, 3, 3}},     // three players: two neighbouring points each
    {4, {1, -1, 2, 3, -1, 4}},   // four players: two pairs of facing points, 2 and 5 idle
    {6, {1, 2, 3, 4, 5, 6}},     // six players: one point each
};

}  // namespace

void AssignBranches(int16_t playerCount, BranchTable& branchOwner, PlayerFlags& stillPlaying) {
    for (const BranchShare& share : BranchShares) {
        if (share.playerCount != playerCount) continue;
        for (int k = 1; k <= BranchCount; ++k) branchOwner[k] = share.owner[k - 1];
    }
    for (int i = 1; i <= MaxPlayers; ++i) stillPlaying[i] = i <= playerCount ? 1 : 0;
}

int16_t NextPlayer(const PlayerFlags& stillPlaying, int16_t playerCount, int16_t player) {
    for (int tries = 0; tries < playerCount && tries < MaxPlayers; ++tries) {
        player = static_cast<int16_t>(player % playerCount + 1);
        if (player >= 1 && player <= MaxPlayers && stillPlaying[player] == 1) return player;
    }
    return 0;
}
