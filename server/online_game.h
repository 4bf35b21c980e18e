// One online game as the server holds it: its seats and keys, its position, and the
// moves in force, every change checked by the rules of rules/. Nothing here knows of
// the network or the database; a game is rebuilt after a restart by making its stored
// changes again through these same routines.
#pragma once

#include <cstdint>
#include <vector>

#include "computer/computer.h"
#include "rules/movelist.h"
#include "rules/state.h"
#include "server/protocol.h"

// The kinds of a stored change of a game.
enum ChangeKind : int16_t { MoveChange = 1, UndoChange = 2 };

// A move in force, by its player, with the position key of the turn it was made in.
struct MadeMove {
    int16_t player;
    PlayerMove move;
};

struct OnlineGame {
    Secret id;
    Secret watchKey;
    SecretTable tokens{};                  // empty for a computer seat
    int16_t playerCount = 0;
    NameTable names{};
    OneBased<int16_t, MaxPlayers> level{}; // the computer's level of a seat, 0 for a person
    BoardHoles board{};
    BranchTable branchOwner{};
    PlayerFlags stillPlaying{};
    int16_t turn = 0;                      // the player on turn, 0 once the game is over
    int16_t winner = 0;
    int64_t version = 0;
    std::vector<MadeMove> moves;           // the moves in force, oldest first
    bool lastChangeIsMove = false;         // a take-back may follow
};

// A new game of that many players with those names (read by ReadMessage) on the
// template's board, the first player on turn. The keys are left to the caller.
void StartOnlineGame(OnlineGame& game, int16_t playerCount, const NameTable& names);
// Whether the player may make that move now; when not, why.
bool CheckOnlineMove(const OnlineGame& game, int16_t player, const PlayerMove& move, Reason& why);
// Makes a checked move: the piece goes, the finish test, and the turn to the next
// player who has a move (players with none are passed over); the version counts it.
void MakeOnlineMove(OnlineGame& game, int16_t player, const PlayerMove& move);
// Whether the player may take back the game's last change now; when not, why.
bool CheckOnlineUndo(const OnlineGame& game, int16_t player, Reason& why);
// Takes back the last move: the game as it was before it, one version later.
void UndoOnlineMove(OnlineGame& game);
// The game's one seat the secret is the token of, compared in constant time; 0 for none.
int16_t SeatOfToken(const OnlineGame& game, std::string_view token);
// Whether two secrets are the same, in a time that does not tell where they differ.
bool SameSecret(std::string_view a, std::string_view b);

// The position handed to the computer for the player on turn, and the positions the
// game has met, oldest first, for it to avoid coming back to one.
ComputerPosition OnlineGamePosition(const OnlineGame& game);
void RememberOnlineGame(const OnlineGame& game, PositionMemory& memory);

// The game as its state message tells it, for the seat (0 for a watcher); the seats'
// connections are the caller's.
Message OnlineGameState(const OnlineGame& game, int16_t seat, const SeatTable& seats);
