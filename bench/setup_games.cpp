// Prepares what the window benchmarks play: writes END.IND in the current folder, a
// two-player game in which Ann needs one step to bring her last piece home, and prints
// as shell assignments the keys that reach the victory message from a fresh load of
// it, and the keys and screen box of the key-latency run on a new game.
#include <cstdio>
#include <string>

#include "board_paths.h"
#include "files/gamefile.h"
#include "rules/players.h"
#include "screen/boardview.h"
#include "screen/graphics.h"
#include "nearly_finished.h"
#include "template_board.h"

namespace {

// Key names for xdotool, one a word.
std::string Spaced(const std::string& keys) {
    std::string out;
    for (char c : keys) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

// The slot that leads back from a neighbour: 9/1, 7/3 and 6/4 are opposite keys.
int OppositeSlot(int slot) { return 7 - slot; }

}  // namespace

int main() {
    const BoardHoles board = LoadTemplateBoard();
    if (board[1].x == 0 && board[1].y == 0) {
        std::fprintf(stderr, "cannot read the template\n");
        return 1;
    }

    int from = 0, to = 0;
    if (!WriteNearlyFinishedGame("END.IND", from, to)) {
        std::fprintf(stderr, "cannot write END.IND\n");
        return 1;
    }
    const std::string endKeys = CursorKeys(board, 1, from) + "5" + CursorKeys(board, from, to) + "5";

    // On a new two-player game Ann plays first and the cursor stands on hole 1. The
    // latency run goes to one of her pieces that has a neighbour leading straight
    // back, then presses over and over: to the neighbour, back, choose, cancel.
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(2, owner, flags);
    int piece = 0, slot = 0;
    for (int h = 1; h <= HoleCount && piece == 0; ++h) {
        if (!PlayerOwns(board, owner, h, 1)) continue;
        for (int s = 1; s <= 6; ++s) {
            const int n = board[h].neighbour[s];
            if (n > 0 && board[n].neighbour[OppositeSlot(s)] == h) {
                piece = h;
                slot = s;
                break;
            }
        }
    }
    if (piece == 0) {
        std::fprintf(stderr, "no piece of Ann's has a neighbour to step to and back\n");
        return 1;
    }
    const int other = board[piece].neighbour[slot];
    const std::string cycle = std::string(1, SlotKeys[slot]) + SlotKeys[OppositeSlot(slot)] + "55";

    // The rings are centred at (x + 7, y + 8); the selection ring is the widest.
    const int margin = SelectionRingRadius + 2;
    auto low = [](int a, int b) { return a < b ? a : b; };
    auto high = [](int a, int b) { return a > b ? a : b; };
    int x1 = low(board[piece].x, board[other].x) + 7 - margin;
    int y1 = low(board[piece].y, board[other].y) + 8 - margin;
    int x2 = high(board[piece].x, board[other].x) + 7 + margin;
    int y2 = high(board[piece].y, board[other].y) + 8 + margin;
    x1 = high(x1, 0), y1 = high(y1, 0), x2 = low(x2, ScreenWidth - 1), y2 = low(y2, ScreenHeight - 1);

    std::printf("EndKeys='%s'\n", Spaced(endKeys).c_str());
    std::printf("LatencyLead='%s'\n", Spaced(CursorKeys(board, 1, piece)).c_str());
    std::printf("LatencyKeys='%s'\n", Spaced(cycle).c_str());
    std::printf("LatencyBox='%d %d %d %d'\n", x1, y1, x2, y2);
    return 0;
}
