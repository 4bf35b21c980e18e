// Every online game kept in a database: a game's seats and keys when it is created,
// then each of its changes, committed before anybody is told of it. At start-up every
// game is made again from its changes, through the same routines that made them.
//
// Two kinds of database keep them, chosen by the form of the server's --db: a file is
// an embedded SQLite database (write-ahead log, game_store.cpp), a postgresql:// (or
// postgres://) address a PostgreSQL server (store_postgres.cpp). Each makes its own
// tables and brings them up to date through a version table when it opens. The
// server uses the routines below, which hand each call to the store opened.
//
// The routines are called from one thread, the server's network thread (a store may
// keep threads of its own, as the SQLite one does for its log's checkpoints). A change
// is a row of its game and version, refused when that version is kept already. A
// finished game left out of the server's memory is made again from its changes when
// it is asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/online_game.h"

// Opens (or makes) the database; false with a report on standard error when it cannot.
bool OpenGameStore(const char* where);
void CloseGameStore();
// Each true once committed; false when the database refuses or cannot be reached (the
// change is not made and nobody may be told of it). StoreChange keeps one change of
// the game (the version after it) in a transaction of its own.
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
// Keeps changes of any games read together: kept[i] tells whether changes[i] is
// committed. A change the database refuses (its version kept already) is left out
// alone; the others are committed in one transaction (none is kept when it cannot be
// committed).
void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept);
// Every stored game as its changes leave it, in the order they were created (a game
// whose row cannot be read is left out, and said); false, said, when the database
// fails before it has given them all.
bool LoadStoredGames(std::vector<OnlineGame>& games);
// The one stored game of that id as its changes leave it; false when there is none
// (or it cannot be read).
bool LoadStoredGame(std::string_view id, OnlineGame& game);

// Whether --db names a PostgreSQL server rather than a file.
bool IsPostgresAddress(std::string_view where);

// ---- One kind of database ---------------------------------------------------------

// What each store does, as the routines above tell it; closed when it is destroyed.
struct GameStore {
    virtual ~GameStore() = default;
    virtual bool StoreNewGame(const OnlineGame& game, int64_t createdAt) = 0;
    virtual bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player,
                             const PlayerMove& move) = 0;
    virtual void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) = 0;
    virtual bool LoadStoredGames(std::vector<OnlineGame>& games) = 0;
    virtual bool LoadStoredGame(std::string_view id, OnlineGame& game) = 0;
};

// Each null, with a report on standard error, when the database cannot be opened.
std::unique_ptr<GameStore> OpenSqliteStore(const char* path);
std::unique_ptr<GameStore> OpenPostgresStore(const char* address);

// ---- What both stores write into a row and read back ------------------------------

// The names in code page 437, each ended by a zero byte; the seats' tokens, each ended
// by a comma, none for a computer seat; a move's holes, each followed by a blank (none
// for a take-back), written where they are wanted without taking memory.
struct HolesText {
    char bytes[MaxMoveHoles * 4];  // a hole is 1 to 3 digits and its blank
    int length = 0;
    std::string_view view() const { return {bytes, static_cast<size_t>(length)}; }
    operator std::string() const { return std::string(view()); }  // for a caller that keeps it
};
std::string StoredNames(const OnlineGame& game);
std::string StoredTokens(const OnlineGame& game);
HolesText StoredHoles(ChangeKind kind, const PlayerMove& move);
// A stored game from its row's fields, before its changes; false when a field is not
// as written.
bool ReadStoredGame(std::string_view id, std::string_view watch, int64_t players, std::string_view names,
                    std::string_view tokens, OnlineGame& game);
// The game's next change made again; false, said on standard error, when the game
// refuses it (a database written by hand): the game's story ends there.
bool ReplayStoredChange(OnlineGame& game, int64_t version, int64_t kind, int64_t player, std::string_view holes);
