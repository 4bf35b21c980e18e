// The computer players' benchmark: games played in this process between levels and
// against two simple yardsticks, and the time each level takes over a move.
//   zirvanel_bench_computer ladder GAMES     each level against the one below (two players)
//   zirvanel_bench_computer yardsticks GAMES level 5 against the yardsticks
//   zirvanel_bench_computer selfplay GAMES   every level against itself at every count
//   zirvanel_bench_computer all GAMES        the three, one table
// Games run side by side in child processes, one a core. Each opening (a few random
// moves) is played with the side under test in every seat in turn (two players: the
// seats swapped). A game is won by whoever finishes first, even when the others then
// do not all finish; one that nobody finishes within 3,000 moves counts for nobody
// ("none"), and "unf." counts the games not over within them.
//
// The yardsticks: "greedy" plays the move that most lowers the moved piece's squared
// distance to the tip of its target point; "ab3" is a full-width alpha-beta search
// of three plies on the sum of squared distances of the pieces to their tips.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "computer/template_board.h"
#include "rules/finish.h"
#include "rules/players.h"

namespace {

constexpr int MoveCap = 3000;
constexpr int OpeningMoves = 2;  // random moves of each player before the game proper

enum Policy : int { Greedy = -1, AlphaBeta3 = -2 };  // levels are 1..5

std::string PolicyName(int policy) {
    if (policy == Greedy) return "greedy";
    if (policy == AlphaBeta3) return "ab3";
    return "level " + std::to_string(policy);
}

// ---- Squared distances on the lattice, for the yardsticks --------------------------

int LatticeDistance(const Hole& a, const Hole& b) {
    const int dc = std::abs((a.x - b.x) / 25), dr = std::abs((a.y - b.y) / 28);
    return dr + std::max(0, (dc - dr) / 2);
}

OneBased<int16_t, BranchCount> tips;

void FindTips(const BoardHoles& board) {
    Hole centre{};
    centre.x = 313;
    centre.y = 232;
    for (int k = 1; k <= BranchCount; ++k) {
        int best = TargetBase(k) + 1;
        for (int h = TargetBase(k) + 1; h <= TargetBase(k) + 10; ++h)
            if (LatticeDistance(board[h], centre) > LatticeDistance(board[best], centre)) best = h;
        tips[k] = static_cast<int16_t>(best);
    }
}

int SquaredDistance(const BoardHoles& board, int branch, int hole) {
    const int d = LatticeDistance(board[hole], board[tips[branch]]);
    return d * d;
}

int PlayerDistance(const ComputerPosition& p, int player) {
    int sum = 0;
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = p.board[h].occupant;
        if (k >= 1 && p.branchOwner[k] == player) sum += SquaredDistance(p.board, k, h);
    }
    return sum;
}

void Apply(ComputerPosition& p, const ComputerMove& move) {
    const int from = move.holes[1], to = move.holes[move.count];
    p.board[to].occupant = p.board[from].occupant;
    p.board[from].occupant = EmptyHole;
}

int MoveGain(const ComputerPosition& p, const ComputerMove& move) {
    const int from = move.holes[1], to = move.holes[move.count];
    const int k = p.board[from].occupant;
    return SquaredDistance(p.board, k, from) - SquaredDistance(p.board, k, to);
}

ComputerMove moveLists[4][1024];

ComputerMove PlayGreedy(const ComputerPosition& p, std::mt19937& random) {
    ComputerMove* moves = moveLists[0];
    const int n = ListLegalMoves(p, p.currentPlayer, moves, 1024);
    if (n == 0) return {};
    int best = -1000000, chosen = 0, ties = 0;
    for (int i = 0; i < n; ++i) {
        const int gain = MoveGain(p, moves[i]);
        if (gain > best) {
            best = gain;
            chosen = i;
            ties = 1;
        } else if (gain == best && random() % ++ties == 0) {
            chosen = i;
        }
    }
    return moves[chosen];
}

// Alpha-beta over the two players' squared distances: the other's minus one's own.
int AlphaBeta(ComputerPosition& p, int depth, int alpha, int beta, int me, int mover) {
    const int other = 3 - me;
    if (depth == 0) return PlayerDistance(p, other) - PlayerDistance(p, me);
    ComputerMove* moves = moveLists[depth];
    int n = ListLegalMoves(p, mover, moves, 1024);
    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < n; ++i) order.push_back({-MoveGain(p, moves[i]), i});
    std::sort(order.begin(), order.end());
    if (n == 0) return AlphaBeta(p, depth - 1, alpha, beta, me, 3 - mover);
    int best = mover == me ? -1000000 : 1000000;
    for (auto [unused, i] : order) {
        ComputerMove m = moves[i];
        ComputerMove back;
        back.count = 2;
        back.holes[1] = m.holes[m.count];
        back.holes[2] = m.holes[1];
        Apply(p, m);
        const int value = AlphaBeta(p, depth - 1, alpha, beta, me, 3 - mover);
        Apply(p, back);
        if (mover == me) {
            best = std::max(best, value);
            alpha = std::max(alpha, value);
        } else {
            best = std::min(best, value);
            beta = std::min(beta, value);
        }
        if (alpha >= beta) break;
    }
    return best;
}

ComputerMove PlayAlphaBeta(ComputerPosition p) {
    ComputerMove moves[1024];
    const int n = ListLegalMoves(p, p.currentPlayer, moves, 1024);
    if (n == 0) return {};
    int best = -2000000, chosen = 0;
    for (int i = 0; i < n; ++i) {
        ComputerMove back;
        back.count = 2;
        back.holes[1] = moves[i].holes[moves[i].count];
        back.holes[2] = moves[i].holes[1];
        Apply(p, moves[i]);
        const int value = AlphaBeta(p, 2, best, 2000000, p.currentPlayer, 3 - p.currentPlayer);
        Apply(p, back);
        if (value > best) {
            best = value;
            chosen = i;
        }
    }
    return moves[chosen];
}

// ---- Games -----------------------------------------------------------------------

struct GameResult {
    int first = 0;       // the seat that finished first, 0 when nobody did
    int unfinished = 0;  // 1 when the game did not end within the cap
    int moves = 0;
    // Times of the moves of the seats under watch, in microseconds, and their work.
    std::vector<int> micros;
    int64_t positions = 0;
    int64_t thinkingMicros = 0;
    // Each seat's own moves until it finished, 0 for a seat that did not.
    int finishedAfter[MaxPlayers + 1] = {};
};

int NextPlaying(const ComputerPosition& p, int player) {
    for (int tries = 0; tries < p.playerCount; ++tries) {
        player = player % p.playerCount + 1;
        if (p.stillPlaying[player] == 1) return player;
    }
    return player;
}

GameResult PlayGame(int players, const std::vector<int>& policies, unsigned seed, int watched) {
    ComputerPosition p;
    FillTemplateBoard(p.board);
    FindTips(p.board);
    p.playerCount = static_cast<int16_t>(players);
    AssignBranches(p.playerCount, p.branchOwner, p.stillPlaying);
    p.currentPlayer = 1;
    PositionMemory memory;
    std::mt19937 random(seed);
    GameResult result;
    int16_t winner = 0;
    int ownMoves[MaxPlayers + 1] = {};
    for (int moveNumber = 0;; ++moveNumber) {
        if (moveNumber >= MoveCap) {
            result.unfinished = 1;
            break;
        }
        RememberPosition(memory, KeyOfPosition(p));
        const int policy = policies[p.currentPlayer - 1];
        ComputerMove move;
        const auto start = std::chrono::steady_clock::now();
        if (moveNumber < OpeningMoves * players) {
            const int n = ListLegalMoves(p, p.currentPlayer, moveLists[0], 1024);
            if (n > 0) move = moveLists[0][random() % n];
        } else if (policy == Greedy) {
            move = PlayGreedy(p, random);
        } else if (policy == AlphaBeta3) {
            move = PlayAlphaBeta(p);
        } else {
            move = ChooseComputerMove(p, policy, memory);
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start).count();
        if (moveNumber >= OpeningMoves * players && policy > 0 && (watched == 0 || watched == p.currentPlayer)) {
            result.micros.push_back(static_cast<int>(micros));
            result.positions += ThoughtPositions();
            result.thinkingMicros += micros;
        }
        if (move.count > 0) Apply(p, move);
        ++result.moves;
        const int mover = p.currentPlayer;
        ++ownMoves[mover];
        const bool over = CheckFinish(p.board, p.branchOwner, p.stillPlaying, p.currentPlayer, winner);
        for (int s = 1; s <= players; ++s)
            if (result.finishedAfter[s] == 0 && p.stillPlaying[s] != 1 && ownMoves[s] > 0) result.finishedAfter[s] = ownMoves[s];
        if (over) break;
        p.currentPlayer = static_cast<int16_t>(NextPlaying(p, p.currentPlayer));
    }
    result.first = winner;
    return result;
}

// ---- Running many games side by side ---------------------------------------------

struct Match {
    std::string name;
    int players;
    std::vector<int> policies;  // seat 1 is the side under test
    int watched;                // the seat whose times are kept (0: every computer seat)
};

struct Tally {
    int wins = 0, losses = 0, undecided = 0, unfinished = 0, games = 0;
    std::vector<int> micros;
    int64_t positions = 0, thinkingMicros = 0;
    int moves = 0;
    // Over the games where the side under test and another finished: the own moves
    // each took, the other the quickest of the rest.
    int paired = 0;
    int64_t ownFinish = 0, otherFinish = 0;
};

// One game of a match: each opening is played once with the side under test in each
// seat, so that no seat's place in the turn order favours it (two players: the seats
// swapped). Game i plays opening i / P with the seats turned by i % P; it tells how the
// side under test did.
void PlayMatchGame(const Match& match, int i, FILE* out) {
    const int shift = i % match.players;
    std::vector<int> seats(match.players);
    for (int s = 0; s < match.players; ++s) seats[(s + shift) % match.players] = match.policies[s];
    const int testSeat = shift % match.players + 1;
    const GameResult r = PlayGame(match.players, seats, 1000u + static_cast<unsigned>(i / match.players),
                                  match.watched == 0 ? 0 : testSeat);
    // The game is decided by whoever finished first, even when the others then did
    // not all finish; a game nobody finished counts for nobody.
    const int outcome = r.first == 0 ? 2 : r.first == testSeat ? 1 : 0;
    int bestOther = 0;
    for (int s = 1; s <= match.players; ++s)
        if (s != testSeat && r.finishedAfter[s] > 0 && (bestOther == 0 || r.finishedAfter[s] < bestOther))
            bestOther = r.finishedAfter[s];
    std::fprintf(out, "%d %d %d %lld %lld %d %d %zu", outcome, r.unfinished, r.moves, static_cast<long long>(r.positions),
                 static_cast<long long>(r.thinkingMicros), r.finishedAfter[testSeat], bestOther, r.micros.size());
    for (int m : r.micros) std::fprintf(out, " %d", m);
    std::fprintf(out, "\n");
}

Tally RunMatch(const Match& match, int games, int workers) {
    Tally tally;
    int started = 0, running = 0;
    std::vector<std::pair<pid_t, FILE*>> children;
    auto collect = [&](pid_t pid, FILE* in) {
        int outcome, unfinished, moves, own, other;
        long long positions, micros;
        size_t count;
        if (std::fscanf(in, "%d %d %d %lld %lld %d %d %zu", &outcome, &unfinished, &moves, &positions, &micros, &own,
                        &other, &count) == 8) {
            if (own > 0 && other > 0) {
                ++tally.paired;
                tally.ownFinish += own;
                tally.otherFinish += other;
            }
            ++tally.games;
            tally.moves += moves;
            if (outcome == 1) ++tally.wins;
            if (outcome == 0) ++tally.losses;
            if (outcome == 2) ++tally.undecided;
            tally.unfinished += unfinished;
            tally.positions += positions;
            tally.thinkingMicros += micros;
            for (size_t j = 0; j < count; ++j) {
                int m;
                if (std::fscanf(in, "%d", &m) == 1) tally.micros.push_back(m);
            }
        }
        std::fclose(in);
        waitpid(pid, nullptr, 0);
    };
    while (started < games || running > 0) {
        while (started < games && running < workers) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) std::exit(1);
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeEnds[0]);
                FILE* out = fdopen(pipeEnds[1], "w");
                PlayMatchGame(match, started, out);
                std::fclose(out);
                _exit(0);
            }
            close(pipeEnds[1]);
            children.push_back({pid, fdopen(pipeEnds[0], "r")});
            ++started;
            ++running;
        }
        // Whichever child answers first is read whole, so that one long game does not
        // keep the other cores waiting.
        std::vector<pollfd> ends;
        for (const auto& child : children) ends.push_back({fileno(child.second), POLLIN, 0});
        while (poll(ends.data(), ends.size(), -1) < 0) {
        }
        size_t ready = 0;
        while (ready + 1 < ends.size() && ends[ready].revents == 0) ++ready;
        auto [pid, in] = children[ready];
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(ready));
        collect(pid, in);
        --running;
    }
    return tally;
}

int Percentile(std::vector<int> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void PrintTally(const Match& match, const Tally& t) {
    const int decided = t.wins + t.losses;
    // Own moves until finishing, where a game had the side under test and another finish.
    char finish[32] = "    - |     -";
    if (t.paired > 0)
        std::snprintf(finish, sizeof finish, "%5.1f | %5.1f", static_cast<double>(t.ownFinish) / t.paired,
                      static_cast<double>(t.otherFinish) / t.paired);
    std::printf("| %-26s | %5d | %4d | %4d | %4d | %4d | %5.1f %% | %6.1f | %6.1f | %6.1f | %6.1f | %7.0f | %5d | %s |\n",
                match.name.c_str(), t.games, t.wins, t.losses, t.undecided, t.unfinished,
                decided ? 100.0 * t.wins / decided : 0.0, Percentile(t.micros, 0.5) / 1000.0,
                Percentile(t.micros, 0.9) / 1000.0, Percentile(t.micros, 0.99) / 1000.0,
                Percentile(t.micros, 1.0) / 1000.0,
                t.thinkingMicros ? 1e6 * static_cast<double>(t.positions) / static_cast<double>(t.thinkingMicros) : 0.0,
                t.games ? t.moves / t.games : 0, finish);
    std::fflush(stdout);
}

void PrintHeading() {
    std::printf("| %-26s | %5s | %4s | %4s | %4s | %4s | %7s | %6s | %6s | %6s | %6s | %7s | %5s | %5s | %5s |\n",
                "match", "games", "won", "lost", "none", "unf.", "won/dec", "ms med", "ms p90", "ms p99", "ms max",
                "pos/s", "moves", "fin.", "other");
    std::printf("|%s|------:|-----:|-----:|-----:|-----:|--------:|-------:|-------:|-------:|-------:|--------:|------:|------:|------:|\n",
                std::string(28, '-').c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    const int games = argc > 2 ? std::atoi(argv[2]) : 20;
    const int workers = argc > 3 ? std::atoi(argv[3]) : std::max(1, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    std::vector<Match> matches;
    if (what == "ladder" || what == "all")
        for (int level = 2; level <= ComputerLevelCount; ++level)
            matches.push_back({PolicyName(level) + " v level " + std::to_string(level - 1), 2,
                               {level, level - 1}, 1});
    if (what == "yardsticks" || what == "all") {
        matches.push_back({"level 5 v ab3", 2, {5, AlphaBeta3}, 1});
        for (int players : {2, 3, 4, 6}) {
            std::vector<int> seats(players, Greedy);
            seats[0] = 5;
            matches.push_back({"level 5 v greedy, " + std::to_string(players) + " pl.", players, seats, 1});
        }
    }
    if (what == "selfplay" || what == "all")
        for (int level = 1; level <= ComputerLevelCount; ++level)
            for (int players : {2, 3, 4, 6})
                matches.push_back({PolicyName(level) + " self, " + std::to_string(players) + " pl.",
                                   players, std::vector<int>(players, level), 0});
    if (what.rfind("level", 0) == 0 && argc > 4) {
        // level A B P: level A in seat 1 against level B (or -1 greedy, -2 ab3) in the others.
        const int a = std::atoi(argv[4]), b = std::atoi(argv[5]), players = argc > 6 ? std::atoi(argv[6]) : 2;
        std::vector<int> seats(players, b);
        seats[0] = a;
        matches.push_back({PolicyName(a) + " v " + PolicyName(b), players, seats, 1});
    }
    PrintHeading();
    for (const Match& match : matches) PrintTally(match, RunMatch(match, games, workers));
    return 0;
}
