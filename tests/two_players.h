// The game tests of a two-player game: the template's board, on a copy of which a test
// works out its moves, and the branches of two players.
#pragma once

#include "game_test.h"
#include "rules/players.h"
#include "template_board.h"

class TwoPlayerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        sim = LoadTemplateBoard();
        PlayerFlags flags{};
        AssignBranches(2, owner, flags);
    }
    BoardHoles sim;
    BranchTable owner{};
};
