// The games' database.
#include "server/game_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

sqlite3* database = nullptr;
sqlite3_stmt* insertGame = nullptr;
sqlite3_stmt* insertChange = nullptr;
sqlite3_stmt* selectGame = nullptr;     // one game by its id
sqlite3_stmt* selectChanges = nullptr;  // a game's changes in their order
sqlite3_stmt* beginChanges = nullptr;
sqlite3_stmt* commitChanges = nullptr;
sqlite3_stmt* rollBackChanges = nullptr;

constexpr const char* Schema =
    "CREATE TABLE IF NOT EXISTS games("
    "  id TEXT PRIMARY KEY,"
    "  watch TEXT NOT NULL,"
    "  players INTEGER NOT NULL,"
    "  names BLOB NOT NULL,"    // the names in code page 437, each ended by a zero byte
    "  tokens TEXT NOT NULL,"   // the seats' tokens, each ended by a comma, none for a computer seat
    "  created INTEGER NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS changes("
    "  game TEXT NOT NULL,"
    "  version INTEGER NOT NULL," // the game's version after the change
    "  kind INTEGER NOT NULL,"    // 1 a move, 2 a take-back
    "  player INTEGER NOT NULL,"
    "  holes TEXT NOT NULL,"      // the move's holes, each followed by a blank
    "  PRIMARY KEY(game, version)"
    ") WITHOUT ROWID;";

// The log's checkpoints (its pages copied into the database, then both flushed to the
// disk) are made by a thread of their own on a connection of its own, so that a move's
// commit never waits for the disk: the commit asks for one once the log holds
// CheckpointPages pages, as SQLite would make it itself within the commit.
constexpr int CheckpointPages = 1000;

struct Checkpoints {
    std::mutex lock;
    std::condition_variable wake;
    bool asked = false;
    bool stop = false;
    sqlite3* connection = nullptr;
    std::thread thread;
} checkpoints;

int AskForCheckpoint(void*, sqlite3*, const char*, int pages) {
    if (pages >= CheckpointPages) {
        {
            std::lock_guard<std::mutex> hold(checkpoints.lock);
            checkpoints.asked = true;
        }
        checkpoints.wake.notify_one();
    }
    return SQLITE_OK;
}

void MakeCheckpoints() {
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(checkpoints.lock);
            checkpoints.wake.wait(hold, [] { return checkpoints.asked || checkpoints.stop; });
            if (checkpoints.stop) return;
            checkpoints.asked = false;
        }
        // Passive: the commits go on meanwhile; what it leaves is taken by the next.
        const int status = sqlite3_wal_checkpoint_v2(checkpoints.connection, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (status != SQLITE_OK && status != SQLITE_BUSY)
            std::fprintf(stderr, "zirvanel-server: database: checkpoint: %s\n", sqlite3_errmsg(checkpoints.connection));
    }
}

void StopCheckpoints() {
    if (checkpoints.thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(checkpoints.lock);
            checkpoints.stop = true;
        }
        checkpoints.wake.notify_one();
        checkpoints.thread.join();
    }
    if (checkpoints.connection) sqlite3_close(checkpoints.connection);
    checkpoints.connection = nullptr;
    checkpoints.asked = checkpoints.stop = false;
}

void Report(const char* what) {
    std::fprintf(stderr, "zirvanel-server: database: %s: %s\n", what, database ? sqlite3_errmsg(database) : "no database");
}

bool Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
    std::fprintf(stderr, "zirvanel-server: database: %s\n", error ? error : "failed");
    sqlite3_free(error);
    return false;
}

bool Finish(sqlite3_stmt* statement, const char* what) {
    const int status = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (status == SQLITE_DONE) return true;
    Report(what);
    return false;
}

void BindText(sqlite3_stmt* statement, int column, std::string_view text) {
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(statement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string_view();
}

// The fields of a stored game, cut at their separators; false when one is not as written.
bool ReadStoredGame(sqlite3_stmt* row, OnlineGame& game) {
    const std::string_view id = ColumnText(row, 0);
    const std::string_view watch = ColumnText(row, 1);
    const int64_t players = sqlite3_column_int64(row, 2);
    if (!IsSecretText(id) || !IsSecretText(watch) || !(players == 2 || players == 3 || players == 4 || players == 6))
        return false;
    NameTable names{};
    std::string_view rest = ColumnText(row, 3);
    for (int i = 1; i <= players; ++i) {
        const size_t end = rest.find('\0');
        if (end == std::string_view::npos || end == 0 || end > NameLength) return false;
        names[i].assign(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    StartOnlineGame(game, static_cast<int16_t>(players), names);
    game.id.assign(id);
    game.watchKey.assign(watch);
    rest = ColumnText(row, 4);
    for (int i = 1; i <= players; ++i) {
        const size_t end = rest.find(',');
        if (end == std::string_view::npos || (end != 0 && !IsSecretText(rest.substr(0, end)))) return false;
        game.tokens[i].assign(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return true;
}

bool ReadHoles(std::string_view text, PlayerMove& move) {
    move.count = 0;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        if (end == std::string_view::npos || end == 0 || end > 3 || move.count == MaxMoveHoles) return false;
        int hole = 0;
        for (char c : text.substr(0, end)) {
            if (c < '0' || c > '9') return false;
            hole = hole * 10 + (c - '0');
        }
        if (hole < 1 || hole > HoleCount) return false;
        move.holes[++move.count] = static_cast<int16_t>(hole);
        text.remove_prefix(end + 1);
    }
    return true;
}

// The game's changes made again in their order; a change the game refuses (a
// database written by hand) ends the game's story there, and says so.
void ReplayChanges(sqlite3_stmt* changes, OnlineGame& game) {
    BindText(changes, 1, game.id.view());
    while (sqlite3_step(changes) == SQLITE_ROW) {
        const int64_t version = sqlite3_column_int64(changes, 0);
        const int64_t kind = sqlite3_column_int64(changes, 1);
        const int64_t player = sqlite3_column_int64(changes, 2);
        PlayerMove move;
        Reason why;
        bool made = version == game.version + 1 && player >= 1 && player <= game.playerCount;
        if (made && kind == MoveChange && ReadHoles(ColumnText(changes, 3), move) &&
            CheckOnlineMove(game, static_cast<int16_t>(player), move, why)) {
            MakeOnlineMove(game, static_cast<int16_t>(player), move);
        } else if (made && kind == UndoChange && CheckOnlineUndo(game, static_cast<int16_t>(player), why)) {
            UndoOnlineMove(game);
        } else {
            std::fprintf(stderr, "zirvanel-server: database: game %.8s... stops at version %lld, its next change cannot be made\n",
                         game.id.bytes, static_cast<long long>(game.version));
            break;
        }
    }
    sqlite3_reset(changes);
    sqlite3_clear_bindings(changes);
}

}  // namespace

bool OpenGameStore(const char* path) {
    // The seats' tokens are in it: a new database is for the server's user alone (its
    // log files take the same rights).
    const int made = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
    if (sqlite3_open_v2(path, &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        Report("cannot open");
        CloseGameStore();
        return false;
    }
    sqlite3_busy_timeout(database, 5000);
    // With the write-ahead log and synchronous NORMAL a commit is written to the log
    // file (in the system's cache) once sqlite3_step returns, and the log is flushed to
    // the disk only at its checkpoints: a killed server loses nothing it has told, since
    // the system still writes what it was given. A power cut or a crash of the system
    // may lose the last moments before the last checkpoint (never the database's
    // consistency); FULL would flush the log at every move, a wait of the disk each.
    if (!Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;") || !Execute(Schema) ||
        sqlite3_prepare_v2(database, "INSERT INTO games(id, watch, players, names, tokens, created) VALUES(?,?,?,?,?,?)",
                           -1, &insertGame, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "INSERT INTO changes(game, version, kind, player, holes) VALUES(?,?,?,?,?)", -1,
                           &insertChange, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "SELECT id, watch, players, names, tokens FROM games WHERE id = ?", -1,
                           &selectGame, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "SELECT version, kind, player, holes FROM changes WHERE game = ? ORDER BY version",
                           -1, &selectChanges, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "BEGIN IMMEDIATE", -1, &beginChanges, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "COMMIT", -1, &commitChanges, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "ROLLBACK", -1, &rollBackChanges, nullptr) != SQLITE_OK) {
        Report("cannot set up");
        CloseGameStore();
        return false;
    }
    if (sqlite3_open_v2(path, &checkpoints.connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        Report("cannot open for the checkpoints");
        CloseGameStore();
        return false;
    }
    sqlite3_busy_timeout(checkpoints.connection, 5000);
    // Read once, the connection knows the database has a log: a checkpoint of a
    // connection that has read nothing does nothing.
    if (sqlite3_exec(checkpoints.connection, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Report("cannot read for the checkpoints");
        CloseGameStore();
        return false;
    }
    checkpoints.thread = std::thread(MakeCheckpoints);
    sqlite3_wal_hook(database, AskForCheckpoint, nullptr);
    return true;
}

void CloseGameStore() {
    StopCheckpoints();
    sqlite3_finalize(insertGame);
    sqlite3_finalize(insertChange);
    sqlite3_finalize(selectGame);
    sqlite3_finalize(selectChanges);
    sqlite3_finalize(beginChanges);
    sqlite3_finalize(commitChanges);
    sqlite3_finalize(rollBackChanges);
    insertGame = insertChange = selectGame = selectChanges = beginChanges = commitChanges = rollBackChanges = nullptr;
    if (database) sqlite3_close(database);
    database = nullptr;
}

bool StoreNewGame(const OnlineGame& game, int64_t createdAt) {
    std::string names, tokens;
    for (int i = 1; i <= game.playerCount; ++i) {
        names.append(game.names[i].view());
        names += '\0';
        tokens.append(game.tokens[i].view());
        tokens += ',';
    }
    BindText(insertGame, 1, game.id.view());
    BindText(insertGame, 2, game.watchKey.view());
    sqlite3_bind_int64(insertGame, 3, game.playerCount);
    sqlite3_bind_blob(insertGame, 4, names.data(), static_cast<int>(names.size()), SQLITE_TRANSIENT);
    BindText(insertGame, 5, tokens);
    sqlite3_bind_int64(insertGame, 6, createdAt);
    return Finish(insertGame, "cannot keep a new game");
}

namespace {

bool InsertChange(std::string_view game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    char holes[MaxMoveHoles * 4 + 1];
    int length = 0;
    for (int i = 1; kind == MoveChange && i <= move.count; ++i)
        length += std::snprintf(holes + length, sizeof holes - static_cast<size_t>(length), "%d ", move.holes[i]);
    BindText(insertChange, 1, game);
    sqlite3_bind_int64(insertChange, 2, version);
    sqlite3_bind_int64(insertChange, 3, kind);
    sqlite3_bind_int64(insertChange, 4, player);
    BindText(insertChange, 5, std::string_view(holes, static_cast<size_t>(length)));
    return Finish(insertChange, "cannot keep a change");
}

}  // namespace

bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    return InsertChange(game.id.view(), version, kind, player, move);
}

void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) {
    kept.assign(changes.size(), false);
    if (changes.size() == 1) {
        const StoredChange& one = changes[0];
        kept[0] = InsertChange(one.game.view(), one.version, one.kind, one.player, one.move);
        return;
    }
    if (!Finish(beginChanges, "cannot begin a transaction")) return;
    for (size_t i = 0; i < changes.size(); ++i) {
        const StoredChange& change = changes[i];
        kept[i] = InsertChange(change.game.view(), change.version, change.kind, change.player, change.move);
        // An error of the disk or of the memory may have rolled the whole back already.
        if (!kept[i] && sqlite3_get_autocommit(database)) {
            kept.assign(changes.size(), false);
            return;
        }
    }
    if (!Finish(commitChanges, "cannot commit the changes")) {
        kept.assign(changes.size(), false);
        Finish(rollBackChanges, "cannot roll back the changes");
    }
}

void LoadStoredGames(std::vector<OnlineGame>& games) {
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT id, watch, players, names, tokens FROM games ORDER BY created, id", -1, &list,
                           nullptr) != SQLITE_OK) {
        Report("cannot read the games");
    } else {
        while (sqlite3_step(list) == SQLITE_ROW) {
            OnlineGame game;
            if (!ReadStoredGame(list, game)) {
                std::fprintf(stderr, "zirvanel-server: database: a game that cannot be read is left out\n");
                continue;
            }
            ReplayChanges(selectChanges, game);
            games.push_back(std::move(game));
        }
    }
    sqlite3_finalize(list);
}

bool LoadStoredGame(std::string_view id, OnlineGame& game) {
    BindText(selectGame, 1, id);
    const bool found = sqlite3_step(selectGame) == SQLITE_ROW && ReadStoredGame(selectGame, game);
    sqlite3_reset(selectGame);
    sqlite3_clear_bindings(selectGame);
    if (found) ReplayChanges(selectChanges, game);
    return found;
}
