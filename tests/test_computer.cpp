// The computer players: moves the game accepts hop by hop, the same move for the same
// position, the engine program's answers, games of computers that end with every
// piece home, and computer seats in the real game (their moves made by keys, the
// commands during their turn, U taking back whole turns, a saved game resumed).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_paths.h"
#include "computer/computer.h"
#include "computer/engine.h"
#include "computer/template_board.h"
#include "files/gamefile.h"
#include "file_bytes.h"
#include "game_test.h"
#include "rules/finish.h"
#include "rules/moves.h"
#include "rules/players.h"
#include "template_board.h"

namespace {

constexpr int PlayerCounts[] = {2, 3, 4, 6};

ComputerPosition NewGamePosition(int players) {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    p.playerCount = static_cast<int16_t>(players);
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    return p;
}

void Apply(ComputerPosition& p, const ComputerMove& move) {
    const int from = move.holes[1], to = move.holes[move.count];
    p.board[to].occupant = p.board[from].occupant;
    p.board[from].occupant = EmptyHole;
}

// The player after the one on turn, skipping those who have finished.
void PassOn(ComputerPosition& p) {
    for (int tries = 0; tries < p.playerCount; ++tries) {
        p.currentPlayer = static_cast<int16_t>(p.currentPlayer % p.playerCount + 1);
        if (p.stillPlaying[p.currentPlayer] == 1) return;
    }
}

// Why the game would refuse the move, or "" when it takes it hop by hop as the turn
// controller does: one leg with "5" (a step or one hop), every leg of a chain a hop.
std::string RefusalOf(const ComputerPosition& p, const ComputerMove& move) {
    if (move.count < 2) return "no move";
    const int from = move.holes[1];
    const int branch = p.board[from].occupant;
    if (branch < 1 || branch > BranchCount || p.branchOwner[branch] != p.currentPlayer) return "not his piece";
    if (move.holes[move.count] == from) return "back where it began";
    BoardHoles board = p.board;
    const MoveStateValue state = move.count == 2 ? PieceChosen : Hopping;
    for (int leg = 1; leg < move.count; ++leg) {
        const int16_t a = move.holes[leg], b = move.holes[leg + 1];
        if (b < 1 || b > HoleCount || board[b].occupant != EmptyHole) return "lands on a piece";
        if (!ValidateMove(board, a, b, state)) return "leg " + std::to_string(leg) + " refused";
        board[b].occupant = board[a].occupant;
        board[a].occupant = EmptyHole;
    }
    return "";
}

std::string Holes(const ComputerMove& move) {
    std::string s;
    for (int i = 1; i <= move.count; ++i) s += " " + std::to_string(move.holes[i]);
    return s;
}

// Positions of random play from the start of a game, some moves in.
std::vector<ComputerPosition> RandomPositions(int players, int count, unsigned seed) {
    std::mt19937 random(seed);
    static ComputerMove moves[1024];
    std::vector<ComputerPosition> out;
    while (static_cast<int>(out.size()) < count) {
        ComputerPosition p = NewGamePosition(players);
        const int length = static_cast<int>(random() % 120);
        for (int i = 0; i < length; ++i) {
            const int n = ListLegalMoves(p, p.currentPlayer, moves, 1024);
            if (n == 0) break;
            Apply(p, moves[random() % n]);
            PassOn(p);
        }
        out.push_back(p);
    }
    return out;
}

TEST(ComputerMoves, EveryMoveIsOneTheGameAccepts) {
    PositionMemory memory;
    for (int players : PlayerCounts) {
        int i = 0;
        for (const ComputerPosition& p : RandomPositions(players, 30, 7u * players)) {
            const int level = i++ % ComputerLevelCount + 1;
            const ComputerMove move = ChooseComputerMove(p, level, memory);
            EXPECT_EQ(RefusalOf(p, move), "") << players << " players, level " << level << ", move" << Holes(move);
        }
    }
}

TEST(ComputerMoves, SamePositionAndLevelGiveTheSameMove) {
    PositionMemory memory;
    const std::vector<ComputerPosition> positions = RandomPositions(3, 4, 11);
    for (int level = 1; level <= ComputerLevelCount; ++level)
        for (const ComputerPosition& p : positions) {
            const ComputerMove first = ChooseComputerMove(p, level, memory);
            ChooseComputerMove(positions[0], 5, memory);  // thinking in between changes nothing
            EXPECT_EQ(Holes(ChooseComputerMove(p, level, memory)), Holes(first)) << "level " << level;
        }
}

TEST(ComputerMoves, APlayerWithNoMovePasses) {
    // Two players; player 1's last piece away stands walled in where it cannot move.
    ComputerPosition p = NewGamePosition(2);
    ComputerMove moves[1024];
    for (int h = 1; h <= HoleCount; ++h) p.board[h].occupant = EmptyHole;
    // Every hole full but one that no piece of player 1 can reach in one move: fill
    // the board, then open a hole far from all of player 1's pieces.
    int opened = 0;
    for (int h = 1; h <= HoleCount; ++h) p.board[h].occupant = 4;
    for (int k = 1; k <= 3; ++k)
        for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h) p.board[h].occupant = static_cast<int16_t>(k);
    for (int h = 1; h <= HoleCount && opened == 0; ++h) {
        p.board[h].occupant = EmptyHole;
        p.currentPlayer = 1;
        if (ListLegalMoves(p, 1, moves, 1024) == 0) opened = h;
        else p.board[h].occupant = 4;
    }
    ASSERT_GT(opened, 0);
    PositionMemory memory;
    EXPECT_EQ(ChooseComputerMove(p, 3, memory).count, 0);
}

// ---- Games of computers ----------------------------------------------------------

// How a game of computers went.
struct SelfGame {
    int moves = 0;         // played to the end, 0 when it did not end within the cap
    bool allHome = false;  // every finished player's pieces all home
    std::string record;    // the holes of every move, in turn
    int repeats = 0;       // moves that put a player's pieces back as they stood at a turn of his before
};

// A whole game of computers at the levels, seat by seat from the position. Each seat
// remembers every position of the game, as the game's seats do, or only those of its
// own turns, as a client of the engine program tells it.
SelfGame PlaySelfGameFrom(ComputerPosition p, const std::vector<int>& levels, int moveCap = 3000,
                          bool ownTurnsOnly = false) {
    SelfGame game;
    std::vector<PositionMemory> memories(MaxPlayers + 1);
    std::vector<std::set<uint64_t>> turnsSeen(MaxPlayers + 1);
    int16_t winner = 0;
    for (int move = 1; move <= moveCap; ++move) {
        const int me = p.currentPlayer;
        for (int seat = 1; seat <= p.playerCount; ++seat)
            if (seat == me || !ownTurnsOnly) RememberPosition(memories[seat], KeyOfPosition(p));
        turnsSeen[me].insert(KeyOfPosition(p));
        const ComputerMove chosen = ChooseComputerMove(p, levels[me - 1], memories[me]);
        game.record += Holes(chosen) + ";";
        if (chosen.count > 0) {
            if (RefusalOf(p, chosen) != "") return game;
            Apply(p, chosen);
            game.repeats += turnsSeen[me].count(KeyOfPosition(p));
        }
        if (CheckFinish(p.board, p.branchOwner, p.stillPlaying, p.currentPlayer, winner)) {
            game.allHome = true;
            for (int h = 1; h <= HoleCount; ++h) {
                const int k = p.board[h].occupant;
                if (k < 1 || p.branchOwner[k] < 1 || p.stillPlaying[p.branchOwner[k]] == 1) continue;
                if (h <= TargetBase(k) || h > TargetBase(k) + 10) game.allHome = false;
            }
            game.moves = move;
            return game;
        }
        PassOn(p);
    }
    return game;
}

// The position after two random moves of each player from the start, as openings are played.
ComputerPosition OpeningPosition(int players, unsigned seed) {
    std::mt19937 random(seed);
    static ComputerMove moves[1024];
    ComputerPosition p = NewGamePosition(players);
    for (int i = 0; i < 2 * players; ++i) {
        const int n = ListLegalMoves(p, p.currentPlayer, moves, 1024);
        if (n > 0) Apply(p, moves[random() % n]);
        PassOn(p);
    }
    return p;
}

// A position given as the engine's holes: the branch of the piece in each, 0 when empty.
ComputerPosition PositionOfHoles(int players, int onTurn, const std::vector<int>& holes) {
    ComputerPosition p = NewGamePosition(players);
    EXPECT_EQ(holes.size(), static_cast<size_t>(HoleCount));
    for (int h = 1; h <= HoleCount && h <= static_cast<int>(holes.size()); ++h)
        p.board[h].occupant = static_cast<int16_t>(holes[h - 1] == 0 ? EmptyHole : holes[h - 1]);
    p.currentPlayer = static_cast<int16_t>(onTurn);
    return p;
}

TEST(ComputerGames, GamesOfComputersEndAtEveryCount) {
    struct Case {
        int players;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {2, {1, 2}}, {2, {4, 3}}, {3, {1, 2, 3}}, {4, {3, 1, 2, 1}}, {6, {1, 2, 1, 3, 2, 1}},
        // Level 5 among four or six keeps fewer manners: its games must end all the same.
        {4, {5, 3, 1, 2}}, {6, {2, 5, 1, 3, 1, 4}},
    };
    for (const Case& c : cases) {
        const SelfGame game = PlaySelfGameFrom(NewGamePosition(c.players), c.levels);
        EXPECT_GT(game.moves, 0) << c.players << " players did not finish";
        EXPECT_TRUE(game.allHome) << c.players << " players";
        EXPECT_EQ(game.repeats, 0) << c.players << " players";
    }
}

// A client of the engine program tells it the positions of its own turns only; the
// game's seats remember every position. Either way each seat plays the same game from
// the same opening, finishes it, and never puts its pieces back as they stood before.
TEST(ComputerGames, TheSameGameWhetherToldEveryPositionOrOnlyItsOwn) {
    struct Case {
        int players;
        std::vector<int> levels;
    };
    const Case cases[] = {{2, {4, 2}}, {3, {3, 2, 1}}, {4, {3, 1, 2, 1}}};
    for (const Case& c : cases) {
        const ComputerPosition opening = OpeningPosition(c.players, 40u + c.players);
        const SelfGame every = PlaySelfGameFrom(opening, c.levels, 3000, false);
        const SelfGame own = PlaySelfGameFrom(opening, c.levels, 3000, true);
        EXPECT_GT(every.moves, 0) << c.players << " players did not finish";
        EXPECT_EQ(own.record, every.record) << c.players << " players";
        EXPECT_EQ(every.repeats, 0) << c.players << " players";
    }
}

// Level 5 (branches 4, 5 and 6) had hopped its other pieces ahead for forty moves and
// left two of branch 6 in their start point (holes 11-20), one in its far corner, and
// five of branch 5 in theirs (21-30), while the 3-ply alpha-beta's pieces arrived in
// both; a few moves on they were walled in for good. Now a piece leaves one of its
// start points where the others have arrived at once, and the game ends, level 5 playing
// on or level 4.
TEST(ComputerGames, TheRearmostPiecesLeaveTheirStartPointBeforeTheOthersArrive) {
    const ComputerPosition arriving = PositionOfHoles(
        2, 2, {0, 1, 0, 0, 4, 0, 4, 0, 1, 0, 0, 0, 3, 6, 0, 0, 0, 0, 6, 0, 5, 5, 0, 3, 0, 5, 5, 0, 5, 0, 4,
               0, 4, 4, 0, 0, 0, 4, 2, 0, 3, 0, 6, 0, 0, 0, 0, 3, 3, 3, 2, 0, 2, 0, 0, 0, 2, 0, 2, 0, 3,
               0, 5, 0, 1, 4, 1, 3, 0, 0, 6, 3, 0, 5, 2, 1, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 4,
               1, 6, 0, 4, 1, 0, 0, 5, 5, 6, 2, 6, 3, 0, 0, 0, 0, 0, 4, 2, 0, 1, 0, 0, 1, 2, 6, 5, 2, 0});
    PositionMemory memory;
    RememberPosition(memory, KeyOfPosition(arriving));
    const ComputerMove move = ChooseComputerMove(arriving, 5, memory);
    ASSERT_GT(move.count, 0);
    const int from = move.holes[1], to = move.holes[move.count];
    EXPECT_TRUE(from >= 11 && from <= 40 && (to - 1) / 10 != (from - 1) / 10) << "move" << Holes(move);
    for (const std::vector<int>& levels : {std::vector<int>{3, 4}, std::vector<int>{3, 5}}) {
        const SelfGame game = PlaySelfGameFrom(arriving, levels);
        EXPECT_GT(game.moves, 0) << levels[1];
        EXPECT_TRUE(game.allHome) << levels[1];
    }
}

// Level 4 left a piece of branch 3 in its start point and one of branch 2 in its own,
// and parked two of branch 1 beside it; level 5 filled both points around them, and
// the game went on to the cap with nobody moving out. The side whose target point
// walls them in must open the wall once that point is full, however short the game.
TEST(ComputerGames, PiecesWalledInAStartPointAreLetOut) {
    const ComputerPosition jammed = PositionOfHoles(
        2, 1, {4, 4, 4, 4, 4, 4, 4, 0, 4, 0, 3, 3, 3, 3, 0, 3, 3, 3, 3, 3, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2, 1,
               0, 1, 0, 1, 1, 1, 1, 1, 1, 6, 6, 6, 3, 6, 6, 6, 6, 6, 6, 5, 2, 5, 1, 5, 1, 5, 5, 4, 5, 5, 4,
               0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const SelfGame game = PlaySelfGameFrom(jammed, {4, 5}, 200);
    EXPECT_GT(game.moves, 0);
    EXPECT_TRUE(game.allHome);
}

// Two players. An opponent may park a piece in the tip of the player's target point
// (hole 40, behind 38 and 39) until his others are home: a way out opened for it
// before then goes unused and costs the player the moves he needs for his own pieces
// (level 5 opened one, then filled it, then opened another, for fifty moves). He lets
// it out once it is the other's last piece away, and not before.
TEST(ComputerGames, ARoomIsMadeForAParkedPieceOnlyOnceItsOwnerNeedsIt) {
    struct Case {
        std::vector<int> awayHoles;  // player 2's pieces of branch 5 away from home, besides the parked one
        bool letOut;
    };
    const Case cases[] = {{{}, true}, {{80, 81, 82}, false}, {{89}, false}};
    for (const Case& c : cases) {
        std::vector<int> holes(HoleCount, 0);
        // Player 1 (branches 1-3) home but for one piece of branch 1 beside its point;
        // player 2 (branches 4-6) home but for the parked piece and those away.
        for (int k = 1; k <= BranchCount; ++k)
            for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h) holes[h - 1] = k;
        holes[40 - 1] = 4;
        holes[119 - 1] = 1;
        holes[TargetBase(4) + 1 - 1] = 0;
        for (size_t i = 0; i < c.awayHoles.size(); ++i) {
            holes[TargetBase(5) + 1 + static_cast<int>(i) - 1] = 0;
            holes[c.awayHoles[i] - 1] = 5;
        }
        const ComputerPosition parked = PositionOfHoles(2, 1, holes);
        PositionMemory memory;
        RememberPosition(memory, KeyOfPosition(parked));
        const ComputerMove move = ChooseComputerMove(parked, 5, memory);
        ASSERT_GT(move.count, 0);
        ComputerPosition after = parked;
        Apply(after, move);
        ComputerMove replies[1024];
        const int n = ListLegalMoves(after, 2, replies, 1024);
        bool out = false;
        for (int i = 0; i < n; ++i) {
            const int to = replies[i].holes[replies[i].count];
            out = out || (replies[i].holes[1] == 40 && (to < 31 || to > 40));
        }
        EXPECT_EQ(out, c.letOut) << c.awayHoles.size() << " away, move" << Holes(move);
    }
}

// ---- The engine program's reader ---------------------------------------------------

std::string PositionLine(const ComputerPosition& p) {
    std::string line = "position " + std::to_string(p.playerCount) + " " + std::to_string(p.currentPlayer);
    for (int h = 1; h <= HoleCount; ++h)
        line += " " + std::to_string(p.board[h].occupant == EmptyHole ? 0 : p.board[h].occupant);
    return line;
}

TEST(Engine, AnswersItsProtocolLineByLine) {
    ResetEngine();
    const ComputerPosition start = NewGamePosition(2);
    const std::string startLine = PositionLine(start);
    ComputerPosition shortBranch = start;
    shortBranch.board[1].occupant = EmptyHole;
    ComputerPosition threeIdleOut = NewGamePosition(3);
    for (int h = 1; h <= HoleCount; ++h)
        if (int k = threeIdleOut.board[h].occupant; k > 0 && threeIdleOut.branchOwner[k] == InactiveBranch)
            threeIdleOut.board[h].occupant = EmptyHole;
    struct Row {
        std::string line;
        std::string answer;  // the whole answer, or its beginning when it ends with "*"
    };
    const Row rows[] = {
        {"levels", "levels 5"},
        {"go 3", "error no position given"},
        {"newgame", "ok"},
        {"", "error empty line"},
        {"fly", "error unknown command fly"},
        {std::string("f\0l\x01y\x82", 6), "error unknown command f?l?y?"},
        {" \tlevels \r", "levels 5"},
        {"newgame\r", "ok"},
        {"position 5 1" + startLine.substr(12), "error bad count of players"},
        {"position 2 3" + startLine.substr(12), "error bad player on turn"},
        {"position 2 1 0 0", "error position needs P, C and 121 holes"},
        {PositionLine(shortBranch), "error a branch without ten pieces"},
        {startLine, "ok"},
        {"go 0", "error go needs a level from 1 to 5"},
        {"go 6", "error go needs a level from 1 to 5"},
        {"go 3", "move *"},
        {PositionLine(threeIdleOut), "ok"},
        {"go 1", "move *"},
    };
    for (const Row& row : rows) {
        const std::string answer(AnswerEngineLine(row.line).view());
        if (row.answer.back() == '*')
            EXPECT_EQ(answer.substr(0, row.answer.size() - 1), row.answer.substr(0, row.answer.size() - 1))
                << row.line.substr(0, 30);
        else
            EXPECT_EQ(answer, row.answer) << row.line.substr(0, 30);
    }
}

TEST(Engine, QuitWithBlanksAndCarriageReturnsAroundIt) {
    for (const char* line : {"quit", " quit", "quit\r", "\tquit  \r"}) EXPECT_TRUE(IsEngineQuit(line)) << line;
    for (const char* line : {"quit now", "quits", "q uit", ""}) EXPECT_FALSE(IsEngineQuit(line)) << line;
}

// The engine program itself, its input from a file and its answers wherever the
// command line sends them.
TEST(Engine, ProgramAnswersEveryLineAndFailsWhenItsAnswersCannotBeWritten) {
    namespace fs = std::filesystem;
    std::string pattern = (TestFoldersPlace() / "zirvanel-engine-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    const std::string engine = (fs::path(ZIRVANEL_BINARY_DIR) / "zirvanel-engine").string();
    const struct {
        const char* what;
        std::string input;
        const char* output;  // where the answers go, in the shell's words
        int code;
        std::string answers;
    } runs[] = {
        {"blanks around quit", "levels\n quit \nlevels\n", "> out", 0, "levels 5\n"},
        {"a CR after quit", "levels\r\nquit\r\nlevels\n", "> out", 0, "levels 5\n"},
        {"a line too long, then the next", std::string(EngineLineLimit + 500, 'x') + "\nlevels\n", "> out", 0,
         "error line too long\nlevels 5\n"},
        {"a line of exactly the limit", std::string(EngineLineLimit, 'x') + "\n", "> out", 0,
         "error unknown command " + std::string(40, 'x') + "\n"},
        {"no line end at the end", "newgame", "> out", 0, "ok\n"},
        {"answers into a full disk", "levels\n", "> /dev/full", 1, ""},
        {"answers with nowhere to go", "levels\n", ">&-", 1, ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        Spill(folder / "in", run.input);
        fs::remove(folder / "out");
        const std::string command = "cd '" + folder.string() + "' && '" + engine + "' < in " + run.output + " 2> err";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), run.code);
        if (run.code == 0) {
            EXPECT_EQ(Slurp(folder / "out"), run.answers);
        }
        EXPECT_EQ(Slurp(folder / "err").empty(), run.code == 0) << Slurp(folder / "err");
    }
    fs::remove_all(folder);
}

TEST(Engine, TheSameLinesGiveTheSameMovesAndTheMoveIsTheSeatsMove) {
    const std::vector<ComputerPosition> positions = RandomPositions(4, 3, 5);
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run) {
        ResetEngine();
        AnswerEngineLine("newgame");
        for (const ComputerPosition& p : positions) {
            ASSERT_EQ(std::string(AnswerEngineLine(PositionLine(p)).view()), "ok");
            const std::string answer(AnswerEngineLine("go 4").view());
            if (run == 0) first.push_back(answer);
            else EXPECT_EQ(answer, first[&p - positions.data()]);
        }
    }
    // The first answer is the move the seat itself would choose there.
    PositionMemory memory;
    RememberPosition(memory, KeyOfPosition(positions[0]));
    EXPECT_EQ(first[0], "move" + Holes(ChooseComputerMove(positions[0], 4, memory)));
}

// A client that goes on to another game without "newgame" gets the same moves as one
// that says it: however many positions came before, the levels stay as they are.
TEST(Engine, PositionsOfAnotherGameChangeNoLevel) {
    const std::vector<ComputerPosition> before = RandomPositions(2, 600, 23);
    const std::vector<ComputerPosition> now = RandomPositions(2, 3, 29);
    std::vector<std::string> answers[2];
    for (int run = 0; run < 2; ++run) {
        ResetEngine();
        if (run == 1)
            for (const ComputerPosition& p : before) AnswerEngineLine(PositionLine(p));
        for (const ComputerPosition& p : now) {
            if (run == 0) AnswerEngineLine("newgame");
            ASSERT_EQ(std::string(AnswerEngineLine(PositionLine(p)).view()), "ok");
            for (int level = 1; level <= ComputerLevelCount; ++level)
                answers[run].push_back(std::string(AnswerEngineLine("go " + std::to_string(level)).view()));
        }
    }
    EXPECT_EQ(answers[1], answers[0]);
}

// The bench's positions searched at every level: a change that changes a move, or the
// work of a level, changes this line, and its commit says the new one.
TEST(Engine, BenchSearchesItsPositionsAsBefore) {
    ResetEngine();
    EXPECT_EQ(std::string(AnswerEngineLine("bench").view()), "bench positions 34435391 signature 67ce93ce");
    // The bench leaves the game's position alone.
    EXPECT_EQ(std::string(AnswerEngineLine("go 3").view()), "error no position given");
}

// ---- Computer seats in the real game ------------------------------------------------

class ComputerSeat : public GameTest {
protected:
    // A new two-player game of Ann against the computer at level 1.
    static std::string NewGameAgainstComputer() { return "N" "2\r" "Ann\r" "*1\r" "x"; }
    // Ann's first move on the template: a step, its keys and the board after it.
    static std::string AnnSteps(BoardHoles& sim) {
        BranchTable owner{};
        PlayerFlags flags{};
        AssignBranches(2, owner, flags);
        int cursor = 1;
        return MoveKeys(sim, cursor, FindStep(sim, owner, 1));
    }
    // The board and the player on turn of a saved game.
    static bool ReadSaved(const char* name, BoardHoles& board, int16_t& current, NameTable& names) {
        GameFileContents contents;
        int badLine = 0;
        if (!CheckSavedGame(name, contents, badLine)) return false;
        board = LoadTemplateBoard();
        MoveStateValue state = MoveDone;
        int16_t players = 0, winner = 0;
        PlayerFlags flags{};
        BranchTable owner{};
        EnterGameFile(contents, board, current, state, players, flags, winner, owner, false, names);
        return true;
    }
    // The holes whose occupant differs between two boards.
    static std::vector<int> Changed(const BoardHoles& a, const BoardHoles& b) {
        std::vector<int> holes;
        for (int h = 1; h <= HoleCount; ++h)
            if (a[h].occupant != b[h].occupant) holes.push_back(h);
        return holes;
    }
};

TEST_F(ComputerSeat, ItMovesByKeysAndOtherKeysDoNothingOnItsTurn) {
    BoardHoles sim = LoadTemplateBoard();
    const std::string ann = AnnSteps(sim);
    BoardHoles afterComputer;
    for (int run = 0; run < 2; ++run) {
        StartFreshRun();
        ScriptType(NewGameAgainstComputer() + ann);
        int waits = 0;
        bool chose = false;
        if (run == 1) {
            // Digits and Enter while it thinks and moves.
            ScriptOnTimedWait([&] {
                if (ScriptPressesLeft() == 0 && CurrentPlayer == 2 && ++waits < 40)
                    ScriptTypeAfterTimedWaits(waits % 2 ? "5" : "0\r4", 0);
            });
        }
        ScriptOnWait([&] { chose = chose || MoveState != 1; });
        const ProgramEnded ended = RunGame();
        EXPECT_EQ(ended.code, ScriptExhausted);
        EXPECT_EQ(PlayerNames[2], "*1");
        EXPECT_EQ(CurrentPlayer, 1);
        EXPECT_EQ(MoveState, 1);
        EXPECT_TRUE(TextShown(400, 25, "Ann", 15));
        EXPECT_TRUE(NoSelectionRing(Board));
        ExpectBoardShown(Board, CursorHole);
        if (run == 0) {
            afterComputer = Board;
            // One of its pieces has moved, and only that.
            const std::vector<int> changed = Changed(sim, Board);
            ASSERT_EQ(changed.size(), 2u);
            const int moved = Board[changed[0]].occupant != EmptyHole ? changed[0] : changed[1];
            EXPECT_EQ(BranchOwner[Board[moved].occupant], 2);
        } else {
            EXPECT_GT(waits, 3);
            EXPECT_TRUE(Changed(afterComputer, Board).empty());
        }
    }
}

TEST_F(ComputerSeat, QuitDuringItsMoveEndsAtOnce) {
    BoardHoles sim = LoadTemplateBoard();
    ScriptType(NewGameAgainstComputer() + AnnSteps(sim));
    ScriptOnTimedWait([] {
        if (CurrentPlayer == 2 && MoveState != 1 && ScriptPressesLeft() == 0) ScriptTypeAfterTimedWaits("q", 0);
    });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, 1);
    EXPECT_EQ(CurrentPlayer, 2);
    EXPECT_NE(MoveState, 1);
}

TEST_F(ComputerSeat, UndoTakesBackToThePersonsTurnBefore) {
    BoardHoles start = LoadTemplateBoard();
    BoardHoles sim = start;
    const std::string ann = AnnSteps(sim);
    struct Case {
        const char* what;
        bool duringItsMove;  // U while the computer's piece is on its way
        std::string after;   // keys of Ann after the computer's move
    };
    const Case cases[] = {
        {"U on her turn, then U again with nothing before", false, "uu"},
        {"U while it moves", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFreshRun();
        ScriptType(NewGameAgainstComputer() + ann + c.after);
        bool pressed = false;
        if (c.duringItsMove)
            ScriptOnTimedWait([&] {
                if (!pressed && CurrentPlayer == 2 && MoveState != 1) {
                    pressed = true;
                    ScriptTypeAfterTimedWaits("U", 0);
                }
            });
        const ProgramEnded ended = RunGame();
        EXPECT_EQ(ended.code, ScriptExhausted);
        EXPECT_EQ(c.duringItsMove, pressed);
        EXPECT_TRUE(Changed(start, Board).empty());
        EXPECT_EQ(CurrentPlayer, 1);
        EXPECT_EQ(MoveState, 1);
        EXPECT_TRUE(TextShown(400, 25, "Ann", 15));
        EXPECT_TRUE(NoSelectionRing(Board));
        ExpectBoardShown(Board, CursorHole);
        // The game kept on disk is the one taken back to.
        BoardHoles kept;
        int16_t current = 0;
        NameTable names;
        ASSERT_TRUE(ReadSaved("REPRISE.IND", kept, current, names));
        EXPECT_TRUE(Changed(start, kept).empty());
        EXPECT_EQ(current, 1);
    }
}

TEST_F(ComputerSeat, SaveDuringItsMoveKeepsTheTurnsStartAndLoadingResumesIt) {
    BoardHoles sim = LoadTemplateBoard();
    const std::string ann = AnnSteps(sim);
    ScriptType(NewGameAgainstComputer() + ann);
    bool saved = false;
    ScriptOnTimedWait([&] {
        if (!saved && CurrentPlayer == 2 && MoveState != 1) {
            saved = true;
            ScriptTypeAfterTimedWaits("S", 0);
            ScriptType("mid.ind\r");
        }
    });
    RunGame();
    ASSERT_TRUE(saved);
    const BoardHoles afterComputer = Board;

    // The file holds the board after Ann's step, the computer on turn, its name.
    BoardHoles board;
    int16_t current = 0;
    NameTable names;
    ASSERT_TRUE(ReadSaved("mid.ind", board, current, names));
    EXPECT_EQ(current, 2);
    EXPECT_EQ(names[2], "*1");
    EXPECT_TRUE(Changed(sim, board).empty());

    // Loaded at the start menu, the computer plays on the move it was making.
    StartFreshRun();
    ScriptType("C" "mid.ind\r");
    EXPECT_EQ(RunGame().code, ScriptExhausted);
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_TRUE(Changed(afterComputer, Board).empty());
}

TEST_F(ComputerSeat, AGameOfComputersOnlyPlaysToTheEnd) {
    ScriptType("N" "2\r" "*1\r" "*2 Zo\x82\r" "x");
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_EQ(GameOver, 1);
    ASSERT_GE(Winner, 1);
    EXPECT_TRUE(TextShown(400, 50, "Victoire de " + std::string(PlayerNames[Winner].view()), 15));
}

}  // namespace
