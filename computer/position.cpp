// The position as the search keeps it: the pieces hole by hole and branch by branch,
// each player's cost kept up to date move by move, and the key of the pieces.
#include <cstring>

#include "computer/internal.h"

namespace {

// Once some pieces of a branch have left their start point, each one still there
// costs this much for every piece gone: the last ones are not left behind, walled in
// by the pieces of the player who must end there.
constexpr int LeftBehind = 12;
// The charge falls once on the whole branch, not on each piece: with 10 still there it is 0, with
// 3 it is 84, with 1 it is 108, and it drops to 0 when the last one leaves.
int32_t LeftBehindCost(int inStart) { return inStart > 0 ? LeftBehind * (10 - inStart) : 0; }

// How much the move of branch k's piece lowers the cost of those left behind.
int32_t LeftBehindGain(const Position& p, int k, int from, int to) {
    const int change = geometry.start[k][to] - geometry.start[k][from];
    // Here p.inStart must still be the count before the move. Going from 3 to 2 gives 84 - 96 =
    // -12, a small loss, while taking the last piece out gives 108 - 0 = 108.
    return change == 0 ? 0 : LeftBehindCost(p.inStart[k]) - LeftBehindCost(p.inStart[k] + change);
}

}  // namespace

// Adds everything up from nothing, reading the costs and keys in geometry, so BuildGeometry has to
// run first. MakeMove afterwards only adjusts these totals.
void SetUpPosition(Position& p, const ComputerPosition& given, int32_t asideCost) {
    std::memset(&p, 0, sizeof p);
    p.playerCount = given.playerCount;
    p.asideCost = asideCost;
    for (int k = 1; k <= BranchCount; ++k) {
        const int owner = given.branchOwner[k];
        // An owner out of range becomes 0, so the branch counts as idle.
        p.owner[k] = static_cast<int8_t>(owner >= 1 && owner <= MaxPlayers ? owner : 0);
    }
    for (int i = 1; i <= MaxPlayers; ++i) p.playing[i] = i <= given.playerCount && given.stillPlaying[i] == 1;
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = given.board[h].occupant;
        // pieceHole has ten places for a branch, so a further piece is passed over and its hole
        // stays empty here.
        if (k < 1 || k > BranchCount || p.pieceCount[k] >= 10) continue;
        p.cell[h] = static_cast<uint8_t>(k);
        p.pieceIndex[h] = p.pieceCount[k];
        p.pieceHole[k][p.pieceCount[k]++] = static_cast<int16_t>(h);
        p.key ^= geometry.pieceKey[k][h];
        const int owner = p.owner[k];
        // Pieces of an idle branch still block holes and belong to the key, but add to no player's
        // totals.
        if (owner == 0) continue;
        p.cost[owner] += geometry.cost[k][h] + asideCost * geometry.aside[k][h];
        p.homeCount[owner] = static_cast<int16_t>(p.homeCount[owner] + geometry.home[k][h]);
        p.heldBack[owner] += geometry.deepInStart[k][h];
        p.inStart[k] = static_cast<int8_t>(p.inStart[k] + geometry.start[k][h]);
        ++p.pieceTotal[owner];
    }
    // This charge depends on the final count in the start point, so it waits until every hole has
    // been read.
    for (int k = 1; k <= BranchCount; ++k)
        if (p.owner[k] != 0) {
            p.cost[p.owner[k]] += LeftBehindCost(p.inStart[k]);
            p.heldBack[p.owner[k]] += LeftBehindCost(p.inStart[k]);
        }
}

// Reads only the holes' tables and p.inStart, not p.cell, so it also works while ListPieceMoves
// has the piece lifted. With no other terms, going from 10 steps away to 8 gains 260 - 192 = 68.
int32_t GainOf(const Position& p, int k, int from, int to) {
    return geometry.cost[k][from] - geometry.cost[k][to] +
           p.asideCost * (geometry.aside[k][from] - geometry.aside[k][to]) + LeftBehindGain(p, k, from, to);
}

int32_t HeldBackGain(const Position& p, int k, int from, int to) {
    return geometry.deepInStart[k][from] - geometry.deepInStart[k][to] + LeftBehindGain(p, k, from, to);
}

// Expects a piece in "from" and an empty, different hole in "to", and checks neither. The piece
// keeps its index in pieceHole, so taking moves back leaves the lists in their old order.
void MakeMove(Position& p, int from, int to) {
    const int k = p.cell[from];
    const int index = p.pieceIndex[from];
    p.cell[to] = static_cast<uint8_t>(k);
    p.cell[from] = 0;
    p.pieceHole[k][index] = static_cast<int16_t>(to);
    p.pieceIndex[to] = static_cast<int8_t>(index);
    // XOR undoes itself, so the reverse move restores the key exactly.
    p.key ^= geometry.pieceKey[k][from] ^ geometry.pieceKey[k][to];
    const int owner = p.owner[k];
    // Both gains read p.inStart as it was before the move, so they must come before it is updated;
    // otherwise taking the move back would not restore the totals.
    p.cost[owner] -= GainOf(p, k, from, to);
    p.heldBack[owner] -= HeldBackGain(p, k, from, to);
    p.inStart[k] = static_cast<int8_t>(p.inStart[k] + geometry.start[k][to] - geometry.start[k][from]);
    p.homeCount[owner] = static_cast<int16_t>(p.homeCount[owner] + geometry.home[k][to] - geometry.home[k][from]);
}

bool HasFinished(const Position& p, int player) {
    // A player without pieces has not finished, though both his counts are 0.
    return p.pieceTotal[player] > 0 && p.homeCount[player] == p.pieceTotal[player];
}

bool OthersPlaying(const Position& p, int player) {
    for (int i = 1; i <= p.playerCount; ++i)
        if (i != player && p.playing[i] && !HasFinished(p, i)) return true;
    return false;
}

int PiecesAway(const Position& p, int player) { return p.pieceTotal[player] - p.homeCount[player]; }

// The given player is tried last, so he gets the turn again when nobody else is playing, and is
// also returned when no one is. With three players, 3 is followed by 3 % 3 + 1 = 1.
int NextPlayer(const Position& p, int player) {
    for (int tries = 0; tries < p.playerCount; ++tries) {
        player = player % p.playerCount + 1;
        if (p.playing[player]) return player;
    }
    return player;
}

bool Remembered(const PositionMemory& memory, uint64_t key) {
    for (int i = 0; i < memory.count; ++i)
        if (memory.keys[i] == key) return true;
    return false;
}

uint64_t KeyOfPosition(const ComputerPosition& position) {
    // The keys are drawn here too, since this may be called before any geometry is built.
    MakeKeys();
    const int player = position.currentPlayer;
    uint64_t key = geometry.playerKey[player >= 1 && player <= MaxPlayers ? player : 0];
    for (int h = 1; h <= HoleCount; ++h) {
        const int k = position.board[h].occupant;
        if (k >= 1 && k <= BranchCount && position.branchOwner[k] == player) key ^= geometry.pieceKey[k][h];
    }
    return key;
}

// The order of XOR does not matter, so going branch by branch gives the same key as KeyOfPosition
// going hole by hole.
uint64_t KeyOfPieces(const Position& p, int player) {
    uint64_t key = geometry.playerKey[player];
    for (int k = 1; k <= BranchCount; ++k)
        if (p.owner[k] == player)
            for (int i = 0; i < p.pieceCount[k]; ++i) key ^= geometry.pieceKey[k][p.pieceHole[k][i]];
    return key;
}

bool PositionFollows(const ComputerPosition& before, const ComputerPosition& after) {
    if (before.playerCount != after.playerCount) return false;
    int changed = 0;
    for (int h = 1; h <= HoleCount; ++h) changed += before.board[h].occupant != after.board[h].occupant ? 1 : 0;
    // A move changes two holes, the one left and the one reached, so one move by each of three
    // players changes at most six.
    return changed <= 2 * after.playerCount;
}

void RememberPosition(PositionMemory& memory, uint64_t key) {
    // Only a repeat of the latest key is dropped; an older equal one may stand in the list twice.
    if (memory.count > 0 && memory.keys[memory.count - 1] == key) return;
    if (memory.count == MaxRememberedPositions) {
        // When the list is full the oldest key gives way, and the rest keep their order.
        std::memmove(memory.keys, memory.keys + 1, sizeof memory.keys[0] * (MaxRememberedPositions - 1));
        --memory.count;
    }
    memory.keys[memory.count++] = key;
}
