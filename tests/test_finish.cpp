// The finish test: who has brought every branch he plays home, who won, and when
// the game is down to its last player.
#include <gtest/gtest.h>

#include <vector>

#include "rules/finish.h"
#include "rules/players.h"

namespace {

class FinishTest : public ::testing::Test {
protected:
    BoardHoles board{};
    BranchTable owner{};
    PlayerFlags playing{};
    int16_t winner = 0;

    void StartGame(int16_t players) {
        for (int h = 1; h <= HoleCount; ++h) board[h].occupant = EmptyHole;
        AssignBranches(players, owner, playing);
        winner = 0;
    }
    // Puts count pieces of the branch into its target point, from its first hole on.
    void BringHome(int branch, int count = 10) {
        for (int i = 1; i <= count; ++i) board[TargetBase(branch) + i].occupant = static_cast<int16_t>(branch);
    }
    bool Check(int16_t player) { return CheckFinish(board, owner, playing, player, winner); }
};

TEST_F(FinishTest, TwoPlayersEndWithTheFirstFinisher) {
    StartGame(2);
    BringHome(1);
    BringHome(2);
    BringHome(3, 9);
    board[95].occupant = 3;  // his last piece still in the hexagon
    EXPECT_FALSE(Check(1));
    EXPECT_EQ(playing[1], 1);
    EXPECT_EQ(winner, 0);

    board[95].occupant = EmptyHole;
    BringHome(3);
    EXPECT_TRUE(Check(1));
    EXPECT_EQ(playing[1], 0);
    EXPECT_EQ(playing[2], 1);
    EXPECT_EQ(winner, 1);
}

TEST_F(FinishTest, ThreePlayersKeepTheFirstWinner) {
    StartGame(3);
    BringHome(5);
    BringHome(6);
    EXPECT_FALSE(Check(3));
    EXPECT_EQ(winner, 3);
    EXPECT_FALSE(Check(1));  // nothing home yet
    EXPECT_EQ(playing[3], 0);

    BringHome(1);
    BringHome(2);
    EXPECT_TRUE(Check(1));
    EXPECT_EQ(winner, 3);
    EXPECT_EQ((std::vector<int>{playing[1], playing[2], playing[3]}), (std::vector<int>{0, 1, 0}));
}

TEST_F(FinishTest, OnlyTheBranchsOwnPiecesCount) {
    StartGame(6);
    BringHome(4);
    board[TargetBase(4) + 7].occupant = 2;  // a stranger holds one of the ten holes
    EXPECT_FALSE(Check(4));
    EXPECT_EQ(playing[4], 1);
    EXPECT_EQ(winner, 0);

    StartGame(3);
    BringHome(3);  // player 2 plays branches 3 and 4; only 3 is home
    EXPECT_FALSE(Check(2));
    EXPECT_EQ(playing[2], 1);
}

TEST_F(FinishTest, GameOverOnlyWhenExactlyOnePlayerIsLeft) {
    StartGame(6);
    for (int16_t p = 1; p <= 4; ++p) {
        BringHome(p);
        EXPECT_FALSE(Check(p)) << "player " << p;
    }
    EXPECT_EQ(winner, 1);
    BringHome(5);
    EXPECT_TRUE(Check(5));
    EXPECT_EQ(winner, 1);

    // Flags that leave nobody else playing: the last finisher gives none left, not one.
    StartGame(2);
    playing[1] = 0;
    BringHome(4);
    BringHome(5);
    BringHome(6);
    EXPECT_FALSE(Check(2));
    EXPECT_EQ(winner, 2);
}

}  // namespace
