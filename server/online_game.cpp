// One online game on the rules of rules/.
#include "server/online_game.h"

#include "computer/template_board.h"
#include "rules/finish.h"
#include "rules/players.h"

namespace {

// The template's first player, who begins every new game.
constexpr int16_t FirstPlayer = 1;

// Needs playerCount set beforehand. It resets the board, the branches, the turn and the winner,
// but neither the move list nor the version, which its callers handle in their own ways.
void PutStartingPosition(OnlineGame& game) {
    FillTemplateBoard(game.board);
    AssignBranches(game.playerCount, game.branchOwner, game.stillPlaying);
    game.turn = FirstPlayer;
    game.winner = 0;
}

// The piece goes from the move's first hole to its last; the holes between are only
// where it stopped.
void MovePiece(BoardHoles& board, const PlayerMove& move) {
    const int16_t from = move.holes[1];
    const int16_t to = move.holes[move.count];
    // A chain of hops may end where it began. Without this test the last line would empty that
    // hole and the piece would be lost.
    if (from == to) return;
    board[to].occupant = board[from].occupant;
    board[from].occupant = EmptyHole;
}

// The finish test of the player who has just moved, then the turn to the next player
// still in the game who has a move; nobody on turn (0) when the game is over, or when
// nobody left has a move.
void PassTurnOn(OnlineGame& game, int16_t mover) {
    // Comes before the search for the next player, which reads stillPlaying as the test leaves it.
    if (CheckFinish(game.board, game.branchOwner, game.stillPlaying, mover, game.winner)) {
        game.turn = 0;
        return;
    }
    int16_t player = mover;
    // Each try starts from the player found before, so those without a move are passed over. The
    // bound of playerCount ends the search when nobody can move.
    for (int tries = 0; tries < game.playerCount; ++tries) {
        player = NextPlayer(game.stillPlaying, game.playerCount, player);
        if (player == 0) break;
        if (PlayerHasMove(game.board, game.branchOwner, player)) {
            game.turn = player;
            return;
        }
    }
    game.turn = 0;
}

// Shared by new moves, take-backs and replays, so the same list of moves leads to the same
// position. It leaves the version alone: a replay must not count old moves again.
void PlayMove(OnlineGame& game, int16_t player, const PlayerMove& move) {
    MovePiece(game.board, move);
    game.moves.push_back({player, move});
    PassTurnOn(game, player);
}

}  // namespace

void StartOnlineGame(OnlineGame& game, int16_t playerCount, const NameTable& names) {
    game.playerCount = playerCount;
    game.names = names;
    // Seats beyond playerCount get level 0, whatever their names hold.
    for (int i = 1; i <= MaxPlayers; ++i) game.level[i] = i <= playerCount ? ComputerLevelOfName(names[i].view()) : 0;
    PutStartingPosition(game);
    game.version = 0;
    game.moves.clear();
    game.lastChangeIsMove = false;
}

// Changes nothing in the game and gives the first reason that applies. The order matters: the
// count is checked before the holes are followed, and the occupant's range before it is used as an
// index into branchOwner.
bool CheckOnlineMove(const OnlineGame& game, int16_t player, const PlayerMove& move, Reason& why) {
    if (game.turn == 0) {
        why.assign("finished game");
        return false;
    }
    if (player != game.turn) {
        why.assign("not your turn");
        return false;
    }
    if (move.count < 2 || move.count > MaxMoveHoles) {
        why.assign("a move has 2 to 32 holes");
        return false;
    }
    const int16_t branch = game.board[move.holes[1]].occupant;
    if (branch < 1 || branch > BranchCount || game.branchOwner[branch] != player) {
        why.assign("not your piece");
        return false;
    }
    if (!IsPlayableMove(game.board, move)) {
        why.assign(move.count == 2 ? "illegal step or hop" : "illegal hop");
        return false;
    }
    return true;
}

// Does not check the move; CheckOnlineMove must have accepted it for this same position.
void MakeOnlineMove(OnlineGame& game, int16_t player, const PlayerMove& move) {
    PlayMove(game, player, move);
    ++game.version;
    game.lastChangeIsMove = true;
}

bool CheckOnlineUndo(const OnlineGame& game, int16_t player, Reason& why) {
    if (game.turn == 0) {
        why.assign("finished game");
        return false;
    }
    // A take-back clears lastChangeIsMove, so a second one in a row is refused until another move
    // is made. A move that ended the game is refused above, as nobody is on turn.
    if (!game.lastChangeIsMove || game.moves.empty() || game.moves.back().player != player) {
        why.assign("only your own move, while nobody has moved since");
        return false;
    }
    return true;
}

// Needs at least one move, which CheckOnlineUndo makes sure of. The position is rebuilt by playing
// the other moves from the start, which also restores the turn, the winner and who still plays.
// The version goes up, not back: seven moves at version 7 become six moves at version 8.
void UndoOnlineMove(OnlineGame& game) {
    std::vector<MadeMove> kept = std::move(game.moves);
    kept.pop_back();
    game.moves.clear();
    PutStartingPosition(game);
    for (const MadeMove& made : kept) PlayMove(game, made.player, made.move);
    ++game.version;
    game.lastChangeIsMove = false;
}

bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not depend on where the two differ.
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

int16_t SeatOfToken(const OnlineGame& game, std::string_view token) {
    int16_t seat = 0;
    for (int i = 1; i <= game.playerCount; ++i) {
        // A seat without a token never matches, not even an empty one. The loop goes through all
        // seats after a match too, and 0 means that no seat has the token.
        const bool same = game.tokens[i].length > 0 && SameSecret(game.tokens[i].view(), token);
        seat = same ? static_cast<int16_t>(i) : seat;
    }
    return seat;
}

ComputerPosition OnlineGamePosition(const OnlineGame& game) {
    ComputerPosition position;
    position.board = game.board;
    position.branchOwner = game.branchOwner;
    position.stillPlaying = game.stillPlaying;
    position.playerCount = game.playerCount;
    position.currentPlayer = game.turn;
    return position;
}

// Plays the moves again on a separate game, so the real one is untouched, and hands over a key for
// the start and one after each move. Three moves in an unfinished game give four keys; moves taken
// back are no longer in the list and leave none.
void RememberOnlineGame(const OnlineGame& game, PositionMemory& memory) {
    memory.count = 0;
    OnlineGame replay;
    replay.playerCount = game.playerCount;
    PutStartingPosition(replay);
    RememberPosition(memory, KeyOfPosition(OnlineGamePosition(replay)));
    for (const MadeMove& made : game.moves) {
        PlayMove(replay, made.player, made.move);
        // A position with nobody on turn is not remembered.
        if (replay.turn == 0) break;
        RememberPosition(memory, KeyOfPosition(OnlineGamePosition(replay)));
    }
}

Message OnlineGameState(const OnlineGame& game, int16_t seat, const SeatTable& seats) {
    Message m;
    m.type = StateMessage;
    m.game = game.id;
    m.version = game.version;
    m.seat = seat;
    m.players = game.playerCount;
    m.names = game.names;
    for (int h = 1; h <= HoleCount; ++h) m.board[h] = game.board[h].occupant;
    m.turn = game.turn;
    // Seats beyond the game's players are sent as 0.
    for (int i = 1; i <= MaxPlayers; ++i) m.playing[i] = i <= game.playerCount ? game.stillPlaying[i] : 0;
    m.winner = game.winner;
    m.seats = seats;
    return m;
}
