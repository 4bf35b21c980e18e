// Plays a whole two-player game on the template's board and prints it as a person
// would type it: for every move the keys, then the board that the move leaves. The
// real-window test types the keys into the game and compares its window with the
// boards. With "mouse" it prints instead the game's first moves, up to a step and a
// chain of hops, as a person would click them. Both players move greedily towards their targets, with a seeded random
// choice among equally good moves, so that the game is the same at every run. With
// "computer" it prints the first moves of Ann against the computer at level 1: Ann's
// keys and board, then the computer's move and the board it leaves, as the game's
// computer seat chooses it.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board_paths.h"
#include "computer/computer.h"
#include "rules/finish.h"
#include "rules/moves.h"
#include "rules/players.h"
#include "template_board.h"

namespace {

// Steps between two holes of the lattice: rows are 28 pixels apart, and a row's holes
// 50 apart, so half a row step is 25 pixels across.
int Distance(const Hole& a, const Hole& b) {
    int rows = std::abs(a.y - b.y) / 28;
    int halves = std::abs(a.x - b.x) / 25;
    return rows + (halves > rows ? (halves - rows) / 2 : 0);
}

// The hole of a branch's target point farthest from the middle of the board.
int TargetTip(const BoardHoles& board, int branch) {
    int tip = TargetBase(branch) + 1;
    auto far = [&](int h) { return std::abs(board[h].x - 320) + 2 * std::abs(board[h].y - 232); };
    for (int h = TargetBase(branch) + 1; h <= TargetBase(branch) + 10; ++h)
        if (far(h) > far(tip)) tip = h;
    return tip;
}

struct Candidate {
    Move move;
    int gain;
};

// Every step and chain of hops (up to a few hops) of the player's pieces.
std::vector<Candidate> Candidates(const BoardHoles& board, const BranchTable& owner, int player,
                                  const int tips[7]) {
    std::vector<Candidate> all;
    for (int h = 1; h <= HoleCount; ++h) {
        if (!PlayerOwns(board, owner, h, player)) continue;
        const Hole& tip = board[tips[board[h].occupant]];
        int before = Distance(board[h], tip);
        for (int s = 1; s <= 6; ++s) {
            int n = board[h].neighbour[s];
            if (n > 0 && board[n].occupant == EmptyHole) all.push_back({{h, n, {}}, before - Distance(board[n], tip)});
        }
        struct Frame {
            int at;
            std::vector<int> path;
        };
        std::vector<Frame> stack{{h, {}}};
        BoardHoles scratch = board;
        scratch[h].occupant = EmptyHole;
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            if (f.path.size() >= 4) continue;
            scratch[f.at].occupant = board[h].occupant;
            for (int to = 1; to <= HoleCount; ++to) {
                if (to == f.at || scratch[to].occupant != EmptyHole || to == h) continue;
                bool seen = false;
                for (int v : f.path) seen = seen || v == to;
                if (seen || !ValidateMove(scratch, static_cast<int16_t>(f.at), static_cast<int16_t>(to), Hopping))
                    continue;
                Frame next{to, f.path};
                next.path.push_back(to);
                all.push_back({{h, to, std::vector<int>(next.path.begin(), next.path.end() - 1)},
                               before - Distance(board[to], tip)});
                stack.push_back(next);
            }
            scratch[f.at].occupant = EmptyHole;
        }
    }
    return all;
}

// The whole game for one seed, or nothing when it does not end within the limit.
bool PlayGame(unsigned seed, std::vector<std::string>& keys, std::vector<BoardHoles>& boards, int& winner,
              std::vector<Move>* moves = nullptr) {
    BoardHoles board = LoadTemplateBoard();
    BranchTable owner{};
    PlayerFlags playing{};
    AssignBranches(2, owner, playing);
    int tips[7] = {};
    for (int k = 1; k <= 6; ++k) tips[k] = TargetTip(board, k);
    std::mt19937 random(seed);
    int16_t win = 0;
    int player = 1, cursor = 1;
    for (int turn = 0; turn < 1500; ++turn) {
        std::vector<Candidate> all = Candidates(board, owner, player, tips);
        if (all.empty()) return false;
        int best = all[0].gain;
        for (const Candidate& c : all) best = std::max(best, c.gain);
        // Mostly the best move; now and then a lesser one, which breaks the deadlocks
        // of two pieces waiting for each other.
        int wanted = (best <= 0 || random() % 8 != 0) ? best : best - 1;
        std::vector<const Candidate*> chosen;
        for (const Candidate& c : all)
            if (c.gain == wanted) chosen.push_back(&c);
        if (chosen.empty())
            for (const Candidate& c : all)
                if (c.gain == best) chosen.push_back(&c);
        const Candidate& pick = *chosen[random() % chosen.size()];
        if (moves != nullptr) moves->push_back(pick.move);
        keys.push_back(MoveKeys(board, cursor, pick.move));
        boards.push_back(board);
        if (CheckFinish(board, owner, playing, static_cast<int16_t>(player), win)) {
            winner = win;
            return true;
        }
        player = player % 2 + 1;
    }
    return false;
}

// A click at a hole's ring centre: 1 the left button, 3 the right.
void PrintClick(const BoardHoles& board, int button, int hole) {
    std::printf("CLICK %d %d %d\n", button, board[hole].x + 7, board[hole].y + 8);
}

// The first moves of the game, up to a step and a chain of two hops or more, each as
// its clicks: the piece twice, then a step's or a single hop's landing twice; a
// chain's landings with the right button, closed by a double click on the last.
int PrintMouseGame(unsigned first) {
    for (unsigned seed = first; seed < first + 200; ++seed) {
        std::vector<std::string> keys;
        std::vector<BoardHoles> boards;
        std::vector<Move> moves;
        int winner = 0;
        if (!PlayGame(seed, keys, boards, winner, &moves)) continue;
        const BoardHoles start = LoadTemplateBoard();
        bool step = false, chain = false;
        for (size_t i = 0; i < moves.size() && !(step && chain); ++i) {
            const Move& m = moves[i];
            const BoardHoles& before = i == 0 ? start : boards[i - 1];
            bool isStep = false;
            for (int s = 1; s <= 6; ++s) isStep = isStep || before[m.from].neighbour[s] == m.to;
            step = step || isStep;
            chain = chain || !m.via.empty();
            std::printf("MOVE %s\n", isStep ? "step" : m.via.empty() ? "hop" : "chain");
            PrintClick(before, 1, m.from);
            PrintClick(before, 1, m.from);
            if (m.via.empty()) {
                PrintClick(before, 1, m.to);
                PrintClick(before, 1, m.to);
            } else {
                for (int v : m.via) PrintClick(before, 3, v);
                PrintClick(before, 3, m.to);
                PrintClick(before, 1, m.to);
                PrintClick(before, 1, m.to);
            }
            std::printf("BOARD");
            for (int h = 1; h <= HoleCount; ++h) std::printf(" %d", boards[i][h].occupant);
            std::printf("\n");
        }
        return step && chain ? 0 : 1;
    }
    return 1;
}

void PrintBoard(const BoardHoles& board) {
    std::printf("BOARD");
    for (int h = 1; h <= HoleCount; ++h) std::printf(" %d", board[h].occupant);
    std::printf("\n");
}

// Ann's first moves, each the best by the greedy rule, and the computer's replies.
int PrintComputerGame(int rounds) {
    ComputerPosition p;
    p.board = LoadTemplateBoard();
    p.playerCount = 2;
    AssignBranches(2, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    int tips[7] = {};
    for (int k = 1; k <= 6; ++k) tips[k] = TargetTip(p.board, k);
    // The game remembers every turn's start, from the game's first.
    PositionMemory memory;
    int cursor = 1;
    for (int round = 0; round < rounds; ++round) {
        RememberPosition(memory, KeyOfPosition(p));
        std::vector<Candidate> all = Candidates(p.board, p.branchOwner, 1, tips);
        if (all.empty()) return 1;
        const Candidate* best = &all[0];
        for (const Candidate& c : all)
            if (c.gain > best->gain) best = &c;
        std::printf("KEYS %s\n", MoveKeys(p.board, cursor, best->move).c_str());
        PrintBoard(p.board);
        p.currentPlayer = 2;
        RememberPosition(memory, KeyOfPosition(p));
        const ComputerMove move = ChooseComputerMove(p, 1, memory);
        if (move.count < 2) return 1;
        std::printf("COMPUTER");
        for (int i = 1; i <= move.count; ++i) std::printf(" %d", move.holes[i]);
        std::printf("\n");
        p.board[move.holes[move.count]].occupant = p.board[move.holes[1]].occupant;
        p.board[move.holes[1]].occupant = EmptyHole;
        cursor = move.holes[move.count];
        PrintBoard(p.board);
        p.currentPlayer = 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "mouse") return PrintMouseGame(1);
    if (argc > 1 && std::string(argv[1]) == "computer") return PrintComputerGame(2);
    unsigned first = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 1;
    for (unsigned seed = first; seed < first + 200; ++seed) {
        std::vector<std::string> keys;
        std::vector<BoardHoles> boards;
        int winner = 0;
        if (!PlayGame(seed, keys, boards, winner)) continue;
        std::printf("SEED %u MOVES %zu WINNER %d\n", seed, keys.size(), winner);
        for (size_t i = 0; i < keys.size(); ++i) {
            std::printf("KEYS %s\nBOARD", keys[i].c_str());
            for (int h = 1; h <= HoleCount; ++h) std::printf(" %d", boards[i][h].occupant);
            std::printf("\n");
        }
        return 0;
    }
    std::fprintf(stderr, "no seed gave a finished game\n");
    return 1;
}
