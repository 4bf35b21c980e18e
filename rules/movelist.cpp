// The move list of a player, built on the rule of movement itself: every step the
// game accepts, then the hops and chains of hops breadth first from each piece, the
// piece carried along as the "0" key carries it, so that each hole is reached by the
// fewest hops.
#include "rules/movelist.h"

#include "rules/moves.h"

namespace {

bool OwnsPiece(const BoardHoles& board, const BranchTable& branchOwner, int hole, int16_t player) {
    const int16_t branch = board[hole].occupant;
    return branch >= 1 && branch <= BranchCount && branchOwner[branch] == player;
}

// Lists the moves of the piece in hole "from" after the "count" already in out; the
// new count. Stops early once "most" are listed.
int ListPieceMoves(BoardHoles& board, int16_t from, PlayerMove* out, int count, int most) {
    // The holes a step reaches: a chain that also reaches one is not listed again.
    OneBased<uint8_t, HoleCount> stepped{};
    for (int slot = 1; slot <= 6 && count < most; ++slot) {
        const int16_t to = board[from].neighbour[slot];
        if (to < 1 || to > HoleCount || to == from || board[to].occupant != EmptyHole || stepped[to]) continue;
        if (!ValidateMove(board, from, to, PieceChosen)) continue;
        stepped[to] = 1;
        PlayerMove& move = out[count++];
        move.count = 2;
        move.holes[1] = from;
        move.holes[2] = to;
    }
    // Breadth first over the hops: the hole each hole was first reached from, 0 while
    // unreached, gives its path.
    OneBased<int16_t, HoleCount> reachedFrom{};
    reachedFrom[from] = from;
    const int16_t branch = board[from].occupant;
    int16_t queue[HoleCount];
    int head = 0, tail = 0;
    queue[tail++] = from;
    while (head < tail && count < most) {
        const int16_t at = queue[head++];
        // The piece stands where its chain has brought it.
        board[from].occupant = EmptyHole;
        board[at].occupant = branch;
        for (int16_t to = 1; to <= HoleCount && count < most; ++to) {
            if (reachedFrom[to] != 0 || board[to].occupant != EmptyHole) continue;
            if (!ValidateMove(board, at, to, Hopping)) continue;
            reachedFrom[to] = at;
            queue[tail++] = to;
            if (stepped[to]) continue;
            // The holes of the path, from the piece's hole on.
            int16_t reversed[HoleCount];
            int length = 0;
            for (int16_t hole = to; hole != from; hole = reachedFrom[hole]) reversed[length++] = hole;
            if (length + 1 > MaxMoveHoles) continue;
            PlayerMove& move = out[count++];
            move.count = static_cast<int16_t>(length + 1);
            move.holes[1] = from;
            for (int i = 0; i < length; ++i) move.holes[i + 2] = reversed[length - 1 - i];
        }
        board[at].occupant = EmptyHole;
        board[from].occupant = branch;
    }
    return count;
}

}  // namespace

int ListPlayerMoves(const BoardHoles& board, const BranchTable& branchOwner, int16_t player, PlayerMove* out,
                    int most) {
    BoardHoles scratch = board;
    int count = 0;
    for (int16_t hole = 1; hole <= HoleCount && count < most; ++hole)
        if (OwnsPiece(scratch, branchOwner, hole, player)) count = ListPieceMoves(scratch, hole, out, count, most);
    return count;
}

bool IsPlayableMove(const BoardHoles& board, const PlayerMove& move) {
    if (move.count < 2 || move.count > MaxMoveHoles) return false;
    for (int i = 1; i <= move.count; ++i)
        if (move.holes[i] < 1 || move.holes[i] > HoleCount) return false;
    if (board[move.holes[1]].occupant == EmptyHole) return false;
    // Hop by hop on a board of its own: the piece leaves each hole as it goes.
    BoardHoles scratch = board;
    const MoveStateValue state = move.count == 2 ? PieceChosen : Hopping;
    for (int i = 1; i < move.count; ++i) {
        const int16_t from = move.holes[i], to = move.holes[i + 1];
        if (from == to || scratch[to].occupant != EmptyHole || !ValidateMove(scratch, from, to, state)) return false;
        scratch[to].occupant = scratch[from].occupant;
        scratch[from].occupant = EmptyHole;
    }
    return true;
}

bool PlayerHasMove(const BoardHoles& board, const BranchTable& branchOwner, int16_t player) {
    PlayerMove move;
    return ListPlayerMoves(board, branchOwner, player, &move, 1) > 0;
}
