// Key presses a player would type to reach holes and make moves, worked out on a copy
// of the board with the game's own rule of movement.
#pragma once

#include <queue>
#include <string>
#include <vector>

#include "rules/moves.h"
#include "rules/state.h"

// The keypad digit of each neighbour slot.
constexpr char SlotKeys[7] = {0, '9', '7', '6', '4', '3', '1'};

// The shortest run of cursor keys from one hole to another.
inline std::string CursorKeys(const BoardHoles& board, int from, int to) {
    std::vector<int> cameFrom(HoleCount + 1, 0), bySlot(HoleCount + 1, 0);
    std::queue<int> open;
    open.push(from);
    cameFrom[from] = from;
    while (!open.empty()) {
        int h = open.front();
        open.pop();
        if (h == to) break;
        for (int s = 1; s <= 6; ++s) {
            int n = board[h].neighbour[s];
            if (n > 0 && cameFrom[n] == 0) {
                cameFrom[n] = h;
                bySlot[n] = s;
                open.push(n);
            }
        }
    }
    std::string keys;
    for (int h = to; h != from; h = cameFrom[h]) keys.insert(keys.begin(), SlotKeys[bySlot[h]]);
    return keys;
}

inline bool PlayerOwns(const BoardHoles& board, const BranchTable& owner, int hole, int player) {
    int b = board[hole].occupant;
    return b >= 1 && b <= 6 && owner[b] == player;
}

struct Move {
    int from = 0;
    int to = 0;
    std::vector<int> via;  // landing holes of the hops before the last, for a chain
};

// A step of one of the player's pieces into an empty neighbour.
inline Move FindStep(const BoardHoles& board, const BranchTable& owner, int player) {
    for (int h = 1; h <= HoleCount; ++h) {
        if (!PlayerOwns(board, owner, h, player)) continue;
        for (int s = 1; s <= 6; ++s) {
            int n = board[h].neighbour[s];
            if (n > 0 && board[n].occupant == EmptyHole) return {h, n, {}};
        }
    }
    return {};
}

// A single hop of one of the player's pieces, or a chain of `hops` hops through
// different holes.
inline Move FindHops(const BoardHoles& board, const BranchTable& owner, int player, int hops) {
    for (int h = 1; h <= HoleCount; ++h) {
        if (!PlayerOwns(board, owner, h, player)) continue;
        // Depth-first over landing holes, on a copy that carries the piece along.
        struct Frame {
            BoardHoles b;
            int at;
            std::vector<int> path;
        };
        std::vector<Frame> stack{{board, h, {}}};
        while (!stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            if (static_cast<int>(f.path.size()) == hops) {
                Move m{h, f.path.back(), std::vector<int>(f.path.begin(), f.path.end() - 1)};
                return m;
            }
            for (int to = 1; to <= HoleCount; ++to) {
                if (to == f.at || f.b[to].occupant != EmptyHole || to == h) continue;
                bool seen = false;
                for (int v : f.path) seen = seen || v == to;
                if (seen || !ValidateMove(f.b, static_cast<int16_t>(f.at), static_cast<int16_t>(to), Hopping)) continue;
                Frame next{f.b, to, f.path};
                next.b[to].occupant = next.b[f.at].occupant;
                next.b[f.at].occupant = EmptyHole;
                next.path.push_back(to);
                stack.push_back(std::move(next));
            }
        }
    }
    return {};
}

// Plays the move on the copy and returns the keys that make it, the cursor starting
// at `cursor` and ending on the move's last hole.
inline std::string MoveKeys(BoardHoles& board, int& cursor, const Move& m) {
    std::string keys = CursorKeys(board, cursor, m.from) + "5";
    int at = m.from;
    for (int v : m.via) {
        keys += CursorKeys(board, at, v) + "0";
        at = v;
    }
    keys += CursorKeys(board, at, m.to) + "5";
    board[m.to].occupant = board[m.from].occupant;
    if (m.to != m.from) board[m.from].occupant = EmptyHole;
    cursor = m.to;
    return keys;
}
