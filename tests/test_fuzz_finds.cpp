// Files found by fuzzing the game file reader, kept under tests/fuzz/crashes: each
// one must now be refused cleanly, as a saved game and as the template.
#include <fstream>
#include <iterator>

#include "files/gamefile.h"
#include "game_test.h"
#include "rules/state.h"

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The two-player save whose move state line says a move is under way. A file cannot
// say which piece was chosen, so such a game has the next keys act on whatever stands
// at hole 1: undo in state 3 then puts that piece back to no hole at all.
std::string MoveUnderWay() {
    return ReadBytes(std::filesystem::path(ZIRVANEL_SOURCE_DIR) / "tests" / "fuzz" / "crashes" / "move_state_3.ind");
}

// The same file with another move state on its line 6.
std::string WithMoveState(const std::string& bytes, char state) {
    const std::string line = "\r\nBob\r\n3\r\n";
    std::string changed = bytes;
    const size_t at = changed.find(line);
    if (at != std::string::npos) changed[at + line.size() - 3] = state;
    return changed;
}

struct MoveStateCase {
    char state;
    bool accepted;
};

class FuzzFinds : public GameTest, public ::testing::WithParamInterface<MoveStateCase> {};

// The reader run as the game runs it; a refusal ends the program inside it.
ProgramEnded ReadFile(const char* name, bool newGame) {
    return ScriptRun([&] {
        ReadGameFile(Board, name, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, BranchOwner, newGame,
                     PlayerNames);
    });
}

TEST_P(FuzzFinds, OnlyAMoveNotUnderWayIsReadFromAFile) {
    const MoveStateCase c = GetParam();
    const std::string found = MoveUnderWay();
    ASSERT_FALSE(found.empty());
    WriteBytes(folder_ / "FOUND.IND", WithMoveState(found, c.state));

    const ProgramEnded loaded = ReadFile("FOUND.IND", false);
    if (c.accepted) {
        EXPECT_EQ(loaded.report, "returned");
        EXPECT_EQ(MoveState, c.state - '0');
    } else {
        EXPECT_EQ(loaded.code, 201);
        EXPECT_NE(loaded.report.find("FOUND.IND, ligne 6"), std::string::npos) << loaded.report;
    }

    // As the template the file must give way before anybody is asked a name. Its
    // own names stand while the dialog runs, so the players are called otherwise.
    StartFreshRun();
    ScriptType("2\r" "Cy\r" "Di\r" "x");
    const ProgramEnded started = ReadFile("FOUND.IND", true);
    if (c.accepted) {
        EXPECT_EQ(started.report, "returned");
        EXPECT_EQ(PlayerNames[1], "Cy");
    } else {
        EXPECT_EQ(started.code, 201);
        EXPECT_EQ(ScriptPressesLeft(), 9);
    }
}

INSTANTIATE_TEST_SUITE_P(States, FuzzFinds,
                         ::testing::Values(MoveStateCase{'0', true},    // the turn passes on at once
                                           MoveStateCase{'1', true},    // as every save holds
                                           MoveStateCase{'2', false},   // a piece chosen
                                           MoveStateCase{'3', false})); // a chain of hops under way

}  // namespace
