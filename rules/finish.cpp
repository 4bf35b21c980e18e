// The finish test after each completed move: has the player brought every branch he
// plays home, and is the game down to its last player?
#include "rules/finish.h"

bool HasPlayerFinished(const BoardHoles& board, const BranchTable& branchOwner, int16_t player) {
    int branches = 0;
    int home = 0;
    for (int k = 1; k <= BranchCount; ++k) {
        if (branchOwner[k] != player) continue;
        ++branches;
        // Only the branch's own pieces count: another branch's piece blocks the point.
        for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h)
            if (board[h].occupant == k) ++home;
    }
    return branches > 0 && home == 10 * branches;
}

bool CheckFinish(const BoardHoles& board, const BranchTable& branchOwner, PlayerFlags& stillPlaying,
                 int16_t player, int16_t& winner) {
    if (HasPlayerFinished(board, branchOwner, player)) {
        stillPlaying[player] = 0;
        if (winner == 0) winner = player;
    }
    int playing = 0;
    for (int i = 1; i <= MaxPlayers; ++i)
        if (stillPlaying[i] == 1) ++playing;
    return playing == 1;
}
