// The games kept in an SQLite file.
#include "server/game_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace {

sqlite3* database = nullptr;
sqlite3_stmt* insertGame = nullptr;
sqlite3_stmt* insertChange = nullptr;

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
    sqlite3_finalize(insertGame);
    sqlite3_finalize(insertChange);
    insertGame = insertChange = nullptr;
    if (database) sqlite3_close(database);
    database = nullptr;
}

struct SqliteStore final : GameStore {
    ~SqliteStore() override { CloseDatabase(); }
    bool StoreNewGame(const OnlineGame& game, int64_t createdAt) override;
    bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player,
                     const PlayerMove& move) override;
    bool LoadStoredGames(std::vector<OnlineGame>& games) override;
};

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
    // With the write-ahead log a commit is in the log file once sqlite3_step returns:
    // a killed server loses nothing it has told; a power cut may lose the last moments.
    if (!Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !UpgradeLayout() ||
        sqlite3_prepare_v2(database, "INSERT INTO games(id, watch, players, names, tokens, created) VALUES(?,?,?,?,?,?)",
                           -1, &insertGame, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "INSERT INTO changes(game, version, kind, player, holes) VALUES(?,?,?,?,?)", -1,
                           &insertChange, nullptr) != SQLITE_OK) {
        Report("cannot set up");
        CloseDatabase();
        return nullptr;
    }
    return std::make_unique<SqliteStore>();
}

bool SqliteStore::StoreNewGame(const OnlineGame& game, int64_t createdAt) {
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

bool SqliteStore::StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    std::string holes;
    for (int i = 1; kind == MoveChange && i <= move.count; ++i) {
        holes += std::to_string(move.holes[i]);
        holes += ' ';
    }
    BindText(insertChange, 1, game.id.view());
    sqlite3_bind_int64(insertChange, 2, version);
    sqlite3_bind_int64(insertChange, 3, kind);
    sqlite3_bind_int64(insertChange, 4, player);
    BindText(insertChange, 5, holes);
    return Finish(insertChange, "cannot keep a change");
}

bool SqliteStore::LoadStoredGames(std::vector<OnlineGame>& games) {
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* changes = nullptr;
    int status = SQLITE_ERROR;
    if (sqlite3_prepare_v2(database, "SELECT id, watch, players, names, tokens FROM games ORDER BY created, id", -1, &list,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(database, "SELECT version, kind, player, holes FROM changes WHERE game = ? ORDER BY version",
                           -1, &changes, nullptr) != SQLITE_OK) {
        Report("cannot read the games");
    } else {
        while ((status = sqlite3_step(list)) == SQLITE_ROW) {
            OnlineGame game;
            if (!ReadStoredGame(ColumnText(list, 0), ColumnText(list, 1), sqlite3_column_int64(list, 2),
                                ColumnText(list, 3), ColumnText(list, 4), game)) {
                std::fprintf(stderr, "zirvanel-server: database: a game that cannot be read is left out\n");
                continue;
            }
            BindText(changes, 1, game.id.view());
            int step;
            while ((step = sqlite3_step(changes)) == SQLITE_ROW &&
                   ReplayStoredChange(game, sqlite3_column_int64(changes, 0), sqlite3_column_int64(changes, 1),
                                      sqlite3_column_int64(changes, 2), ColumnText(changes, 3))) {
            }
            if (step != SQLITE_ROW && step != SQLITE_DONE) {
                status = step;
                break;
            }
            sqlite3_reset(changes);
            sqlite3_clear_bindings(changes);
            games.push_back(std::move(game));
        }
    }
    if (status != SQLITE_DONE) Report("cannot read the games");
    sqlite3_finalize(list);
    sqlite3_finalize(changes);
    return status == SQLITE_DONE;
}
