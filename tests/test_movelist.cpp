// The move list of the rules against the computer's own faster generator, over random
// positions at every count of players: the same holes from the same pieces, by as few
// hops, and every move one the game accepts stop by stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "computer/computer.h"
#include "computer/template_board.h"
#include "rules/movelist.h"
#include "rules/moves.h"
#include "rules/players.h"

namespace {

// A move as the comparison sees it: its piece's hole, its last hole, its stops.
using MoveShape = std::tuple<int, int, int>;

std::vector<MoveShape> ShapesOf(const PlayerMove* moves, int count) {
    std::vector<MoveShape> shapes;
    for (int i = 0; i < count; ++i) shapes.emplace_back(moves[i].holes[1], moves[i].holes[moves[i].count], moves[i].count);
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

// The pieces of the branches in play put on random holes, the more of them in the
// hexagon the more crowded it gets.
ComputerPosition RandomPosition(int players, std::mt19937& random) {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    p.playerCount = static_cast<int16_t>(players);
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    std::vector<int16_t> holes;
    for (int16_t h = 1; h <= HoleCount; ++h) {
        p.board[h].occupant = EmptyHole;
        holes.push_back(h);
    }
    std::shuffle(holes.begin(), holes.end(), random);
    size_t next = 0;
    for (int k = 1; k <= BranchCount; ++k)
        if (p.branchOwner[k] != InactiveBranch)
            for (int piece = 0; piece < 10; ++piece) p.board[holes[next++]].occupant = static_cast<int16_t>(k);
    return p;
}

TEST(MoveList, TheRulesAndTheComputerListTheSameMoves) {
    std::mt19937 random(20270104);
    static PlayerMove ruled[MaxPlayerMoves], computed[MaxPlayerMoves];
    for (int players : {2, 3, 4, 6}) {
        int hops = 0, longHops = 0;
        for (int round = 0; round < 40; ++round) {
            const ComputerPosition p = RandomPosition(players, random);
            for (int16_t player = 1; player <= players; ++player) {
                const int r = ListPlayerMoves(p.board, p.branchOwner, player, ruled, MaxPlayerMoves);
                const int c = ListLegalMoves(p, player, computed, MaxPlayerMoves);
                ASSERT_EQ(ShapesOf(ruled, r), ShapesOf(computed, c)) << players << " players, round " << round
                                                                    << ", player " << player;
                EXPECT_EQ(PlayerHasMove(p.board, p.branchOwner, player), r > 0);
                for (int i = 0; i < r; ++i) {
                    ASSERT_TRUE(IsPlayableMove(p.board, ruled[i])) << "move " << i << " of player " << player;
                    if (ruled[i].count > 2 || !ValidateMove(p.board, ruled[i].holes[1], ruled[i].holes[2], Hopping)) continue;
                    ++hops;
                    const Hole &a = p.board[ruled[i].holes[1]], &b = p.board[ruled[i].holes[2]];
                    if (std::abs(a.x - b.x) > 100 || std::abs(a.y - b.y) > 56) ++longHops;
                }
            }
        }
        // The positions hold hops and long hops for the lists to disagree on.
        EXPECT_GT(hops, 0) << players << " players";
        EXPECT_GT(longHops, 0) << players << " players";
    }
}

TEST(MoveList, APlayerWalledInHasNoMove) {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    p.playerCount = 2;
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    // Every hole full: nobody can step or hop anywhere.
    for (int16_t h = 1; h <= HoleCount; ++h)
        if (p.board[h].occupant == EmptyHole) p.board[h].occupant = 1;
    PlayerMove move;
    EXPECT_EQ(ListPlayerMoves(p.board, p.branchOwner, 1, &move, 1), 0);
    EXPECT_FALSE(PlayerHasMove(p.board, p.branchOwner, 2));
}

}  // namespace
