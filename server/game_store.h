// Every online game kept in one SQLite database (write-ahead log): a game's seats and
// keys when it is created, then each of its changes, committed before anybody is told
// of it. At start-up every game is made again from its changes, through the same
// routines that made them; a finished game left out of the server's memory is made
// again the same way when it is asked for.
//
// The routines are called from one thread, the server's network thread (the store may
// keep threads of its own, as this one does for the log's checkpoints). A change is a
// row of its game and version, refused when that version is kept already. Another
// database behind these same routines needs nothing else of the server.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/online_game.h"

// Opens (or makes) the database; false with a report on standard error when it cannot.
bool OpenGameStore(const char* path);
void CloseGameStore();
// Each true once committed; false when the database refuses (the change is not made).
// StoreChange keeps one change of the game (the version after it) in a transaction of
// its own.
bool StoreNewGame(const OnlineGame& game, int64_t createdAt);
bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move);

// A change of a game to keep: the game's version after it, and what it is.
struct StoredChange {
    Secret game;
    int64_t version = 0;
    ChangeKind kind = MoveChange;
    int16_t player = 0;
    PlayerMove move{};  // none for a take-back
};
// Keeps changes of any games together, in one transaction: kept[i] tells whether
// changes[i] is committed. A change the database refuses (its version kept already)
// is left out alone; when the transaction itself cannot be committed, none is kept.
void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept);
// Every stored game as its changes leave it, in the order they were created.
void LoadStoredGames(std::vector<OnlineGame>& games);
// The one stored game of that id as its changes leave it; false when there is none
// (or it cannot be read).
bool LoadStoredGame(std::string_view id, OnlineGame& game);
