// The games kept in an SQLite file.
#include "server/game_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iterator>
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

// The database's layout, a step a version: a database at version n is brought up to
// date by the steps after its n-th. A database made before the version table has the
// tables of the first step, which makes nothing new there.
constexpr const char* LayoutSteps[] = {
    // 1: the games and their changes.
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
    ") WITHOUT ROWID;",
};
constexpr int64_t LayoutVersion = std::size(LayoutSteps);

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

// The layout brought up to date in one transaction; false, said, when it cannot be or
// when the database is of a newer server than this one (left as it is).
bool UpgradeLayout() {
    if (!Execute("BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);")) return false;
    int64_t version = 0;
    sqlite3_stmt* read = nullptr;
    bool done = sqlite3_prepare_v2(database, "SELECT max(version) FROM schema_version", -1, &read, nullptr) == SQLITE_OK &&
                sqlite3_step(read) == SQLITE_ROW;
    if (done) version = sqlite3_column_int64(read, 0);
    sqlite3_finalize(read);
    if (done && version > LayoutVersion) {
        std::fprintf(stderr, "zirvanel-server: database: its layout is version %lld, of a newer server (this one knows %lld)\n",
                     static_cast<long long>(version), static_cast<long long>(LayoutVersion));
        done = false;
    }
    for (int64_t step = version; done && step < LayoutVersion; ++step) done = Execute(LayoutSteps[step]);
    if (done && version != LayoutVersion)
        done = Execute(("DELETE FROM schema_version; INSERT INTO schema_version VALUES(" + std::to_string(LayoutVersion) + ");").c_str());
    if (done && Execute("COMMIT")) return true;
    Execute("ROLLBACK");
    return false;
}

void CloseDatabase() {
    StopCheckpoints();
    for (sqlite3_stmt** statement :
         {&insertGame, &insertChange, &selectGame, &selectChanges, &beginChanges, &commitChanges, &rollBackChanges}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (database) sqlite3_close(database);
    database = nullptr;
}

struct SqliteStore final : GameStore {
    ~SqliteStore() override { CloseDatabase(); }
    bool StoreNewGame(const OnlineGame& game, int64_t createdAt) override;
    bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player,
                     const PlayerMove& move) override;
    void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) override;
    bool LoadStoredGames(std::vector<OnlineGame>& games) override;
    bool LoadStoredGame(std::string_view id, OnlineGame& game) override;
};

bool InsertChange(std::string_view game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    const HolesText holes = StoredHoles(kind, move);
    BindText(insertChange, 1, game);
    sqlite3_bind_int64(insertChange, 2, version);
    sqlite3_bind_int64(insertChange, 3, kind);
    sqlite3_bind_int64(insertChange, 4, player);
    BindText(insertChange, 5, holes.view());
    return Finish(insertChange, "cannot keep a change");
}

// The game's changes made again in their order, until one the game refuses; false
// when the database fails meanwhile.
bool ReplayChanges(OnlineGame& game) {
    BindText(selectChanges, 1, game.id.view());
    int step;
    while ((step = sqlite3_step(selectChanges)) == SQLITE_ROW &&
           ReplayStoredChange(game, sqlite3_column_int64(selectChanges, 0), sqlite3_column_int64(selectChanges, 1),
                              sqlite3_column_int64(selectChanges, 2), ColumnText(selectChanges, 3))) {
    }
    sqlite3_reset(selectChanges);
    sqlite3_clear_bindings(selectChanges);
    return step == SQLITE_ROW || step == SQLITE_DONE;
}

}  // namespace

std::unique_ptr<GameStore> OpenSqliteStore(const char* path) {
    // The seats' tokens are in it: a new database is for the server's user alone (its
    // log files take the same rights).
    const int made = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
    if (sqlite3_open_v2(path, &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        Report("cannot open");
        CloseDatabase();
        return nullptr;
    }
    sqlite3_busy_timeout(database, 5000);
    // With the write-ahead log and synchronous NORMAL a commit is written to the log
    // file (in the system's cache) once sqlite3_step returns, and the log is flushed to
    // the disk only at its checkpoints: a killed server loses nothing it has told, since
    // the system still writes what it was given. A power cut or a crash of the system
    // may lose the last moments before the last checkpoint (never the database's
    // consistency); FULL would flush the log at every move, a wait of the disk each.
    if (!Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;") || !UpgradeLayout() ||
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
        CloseDatabase();
        return nullptr;
    }
    if (sqlite3_open_v2(path, &checkpoints.connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        Report("cannot open for the checkpoints");
        CloseDatabase();
        return nullptr;
    }
    sqlite3_busy_timeout(checkpoints.connection, 5000);
    // Read once, the connection knows the database has a log: a checkpoint of a
    // connection that has read nothing does nothing.
    if (sqlite3_exec(checkpoints.connection, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Report("cannot read for the checkpoints");
        CloseDatabase();
        return nullptr;
    }
    checkpoints.thread = std::thread(MakeCheckpoints);
    sqlite3_wal_hook(database, AskForCheckpoint, nullptr);
    return std::make_unique<SqliteStore>();
}

bool SqliteStore::StoreNewGame(const OnlineGame& game, int64_t createdAt) {
    const std::string names = StoredNames(game), tokens = StoredTokens(game);
    BindText(insertGame, 1, game.id.view());
    BindText(insertGame, 2, game.watchKey.view());
    sqlite3_bind_int64(insertGame, 3, game.playerCount);
    sqlite3_bind_blob(insertGame, 4, names.data(), static_cast<int>(names.size()), SQLITE_TRANSIENT);
    BindText(insertGame, 5, tokens);
    sqlite3_bind_int64(insertGame, 6, createdAt);
    return Finish(insertGame, "cannot keep a new game");
}

bool SqliteStore::StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    return InsertChange(game.id.view(), version, kind, player, move);
}

// The changes read in one turn of the network loop, in one transaction.
void SqliteStore::StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) {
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

bool SqliteStore::LoadStoredGames(std::vector<OnlineGame>& games) {
    sqlite3_stmt* list = nullptr;
    int status = SQLITE_ERROR;
    if (sqlite3_prepare_v2(database, "SELECT id, watch, players, names, tokens FROM games ORDER BY created, id", -1, &list,
                           nullptr) == SQLITE_OK) {
        while ((status = sqlite3_step(list)) == SQLITE_ROW) {
            OnlineGame game;
            if (!ReadStoredGame(ColumnText(list, 0), ColumnText(list, 1), sqlite3_column_int64(list, 2),
                                ColumnText(list, 3), ColumnText(list, 4), game)) {
                std::fprintf(stderr, "zirvanel-server: database: a game that cannot be read is left out\n");
                continue;
            }
            if (!ReplayChanges(game)) {
                status = SQLITE_ERROR;
                break;
            }
            games.push_back(std::move(game));
        }
    }
    if (status != SQLITE_DONE) Report("cannot read the games");
    sqlite3_finalize(list);
    return status == SQLITE_DONE;
}

bool SqliteStore::LoadStoredGame(std::string_view id, OnlineGame& game) {
    BindText(selectGame, 1, id);
    const bool found = sqlite3_step(selectGame) == SQLITE_ROW &&
                       ReadStoredGame(ColumnText(selectGame, 0), ColumnText(selectGame, 1), sqlite3_column_int64(selectGame, 2),
                                      ColumnText(selectGame, 3), ColumnText(selectGame, 4), game);
    sqlite3_reset(selectGame);
    sqlite3_clear_bindings(selectGame);
    return found && ReplayChanges(game);
}
