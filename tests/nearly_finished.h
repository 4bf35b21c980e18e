// A two-player game on the template's board in which Ann needs one step to bring her
// last piece home, for the tests and benchmarks of a game's end.
#pragma once

#include <string>

#include "board_paths.h"
#include "files/gamefile.h"
#include "rules/state.h"
#include "template_board.h"

// Writes the game under name; Ann's last piece stands at `from`, just outside its
// point, and `to` is the hole of the point still free. False when it cannot be written.
inline bool WriteNearlyFinishedGame(const char* name, int& from, int& to) {
    BoardHoles board = LoadTemplateBoard();
    for (int h = 1; h <= HoleCount; ++h) board[h].occupant = EmptyHole;
    // Ann's three branches home, but for one piece of branch 1.
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 10; ++i) board[TargetBase(k) + i].occupant = static_cast<int16_t>(k);
    to = 0;
    for (int i = 1; i <= 10 && to == 0; ++i) {
        const int t = TargetBase(1) + i;
        for (int s = 1; s <= 6; ++s) {
            const int n = board[t].neighbour[s];
            if (n > 60) {
                to = t;
                from = n;
                break;
            }
        }
    }
    if (to == 0) return false;
    board[to].occupant = EmptyHole;
    board[from].occupant = 1;
    // Bob's pieces wait in the hexagon.
    int placed = 0;
    for (int h = 61; h <= HoleCount && placed < 30; ++h)
        if (board[h].occupant == EmptyHole) board[h].occupant = static_cast<int16_t>(4 + placed++ / 10);
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("Bob");
    PlayerFlags flags{};
    flags[1] = flags[2] = 1;
    return WriteGameFile(board, name, 1, 1, 2, flags, 0, names);
}

// The keys from the start menu that load that game, written as END.IND, and make Ann's
// winning step: up to the victory message.
inline std::string KeysToWin(int from, int to) {
    const BoardHoles board = LoadTemplateBoard();
    return "C" "end.ind\r" + CursorKeys(board, 1, from) + "5" + CursorKeys(board, from, to) + "5";
}
