// The games kept in a PostgreSQL database, through libpq on the network thread. Each
// write is one statement, its own transaction (the changes read together in one, as
// arrays unnested into their rows), committed (synchronous_commit as the server has
// it) before the call returns: a turn of the network loop waits for one commit. A server that is down or restarting refuses the write, and
// the connection is made again by a later write: a second after the first attempt that
// failed, then twice as long after each one that fails again, up to eight seconds (a
// connection tried holds the network thread up to two seconds).
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/game_store.h"

namespace {

using Clock = std::chrono::steady_clock;

// The database's layout, a step a version, as in the SQLite file (game_store.cpp),
// with PostgreSQL's types: the names are bytes in code page 437.
constexpr const char* LayoutSteps[] = {
    // 1: the games and their changes.
    "CREATE TABLE IF NOT EXISTS games("
    "  id TEXT PRIMARY KEY,"
    "  watch TEXT NOT NULL,"
    "  players SMALLINT NOT NULL,"
    "  names BYTEA NOT NULL,"
    "  tokens TEXT NOT NULL,"
    "  created BIGINT NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS changes("
    "  game TEXT NOT NULL,"
    "  version BIGINT NOT NULL,"
    "  kind SMALLINT NOT NULL,"
    "  player SMALLINT NOT NULL,"
    "  holes TEXT NOT NULL,"
    "  PRIMARY KEY(game, version)"
    ");",
    // 2: the nodes sharing the database, each with its lease, and each unfinished
    // game's owner among them (server/ownership.cpp).
    "CREATE TABLE IF NOT EXISTS nodes("
    "  id TEXT PRIMARY KEY,"
    "  alive_until TIMESTAMPTZ NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS game_owners("
    "  game TEXT PRIMARY KEY,"
    "  node TEXT NOT NULL,"
    "  finished BOOLEAN NOT NULL DEFAULT FALSE"
    ");"
    "CREATE INDEX IF NOT EXISTS game_owners_of_node ON game_owners(node) WHERE NOT finished;",
};
constexpr long long LayoutVersion = std::size(LayoutSteps);
// The lock servers starting at once on one database take to bring its layout up to
// date one after the other (any number of the server's own).
constexpr const char* LayoutLock = "SELECT pg_advisory_xact_lock(7265636172)";
// How long a connection is tried, and how long a write may wait for an answer from a
// server that has gone silent, before it is given up.
constexpr const char* ConnectSeconds = "2";
constexpr const char* SilentMilliseconds = "15000";
constexpr auto FirstRetry = std::chrono::seconds(1);
constexpr auto LongestRetry = std::chrono::seconds(8);

// One write: a new game (its six fields, the names as bytes), or the changes read
// together, as five arrays of their fields, a change an element of each.
struct Row {
    bool isGame = false;
    std::string fields[6];
    int count = 0;
};

// Each write as it is made, then as it is made again once connected anew after its
// connection went with the answer (whatever of it is not there yet is written, and what
// is there as it was written is told), and as it is taken back: a write of unknown
// outcome whose client was refused, unless a later change of its game stands on it
// (another node has taken the game over meanwhile and played on from it). Each gives the rows of
// the write that are in the database after it: a game's id, or a change's game and
// version. A change whose version is kept already is left out alone.
constexpr const char* InsertGame =
    "INSERT INTO games(id, watch, players, names, tokens, created) VALUES($1,$2,$3,$4,$5,$6) RETURNING id";
constexpr const char* MakeSureOfGame =
    "WITH added AS (INSERT INTO games(id, watch, players, names, tokens, created) VALUES($1,$2,$3,$4,$5,$6)"
    "  ON CONFLICT (id) DO NOTHING RETURNING id) "
    "SELECT id FROM added UNION ALL "
    "SELECT id FROM games WHERE id=$1 AND watch=$2 AND players=$3 AND names=$4 AND tokens=$5 AND created=$6";
constexpr const char* ForgetGame =
    "DELETE FROM games WHERE id=$1 AND watch=$2 AND players=$3 AND names=$4 AND tokens=$5 AND created=$6"
    " AND NOT EXISTS (SELECT 1 FROM changes WHERE game=$1)";
constexpr const char* InsertChanges =
    "INSERT INTO changes(game, version, kind, player, holes) SELECT * FROM unnest($1::text[], $2::bigint[], $3::smallint[], $4::smallint[], $5::text[])"
    " ON CONFLICT (game, version) DO NOTHING RETURNING game, version";
constexpr const char* MakeSureOfChanges =
    "WITH batch(game, version, kind, player, holes) AS (SELECT * FROM unnest($1::text[], $2::bigint[], $3::smallint[], $4::smallint[], $5::text[])),"
    " added AS (INSERT INTO changes(game, version, kind, player, holes) SELECT * FROM batch"
    "  ON CONFLICT (game, version) DO NOTHING RETURNING game, version) "
    "SELECT game, version FROM added UNION ALL "
    "SELECT game, version FROM changes JOIN batch USING (game, version, kind, player, holes)";
constexpr const char* ForgetChanges =
    "DELETE FROM changes USING unnest($1::text[], $2::bigint[], $3::smallint[], $4::smallint[], $5::text[]) AS batch(game, version, kind, player, holes) "
    "WHERE changes.game = batch.game AND changes.version = batch.version AND changes.kind = batch.kind"
    " AND changes.player = batch.player AND changes.holes = batch.holes"
    " AND NOT EXISTS (SELECT 1 FROM changes later WHERE later.game = batch.game AND later.version > batch.version)";

// An element added to an array's text: {"a","b"}, each quoted, as a game's id or a
// move's holes (with their blanks) need.
void AddElement(std::string& array, std::string_view element) {
    array += array.empty() ? "{\"" : ",\"";
    for (const char c : element) {
        if (c == '"' || c == '\\') array += '\\';
        array += c;
    }
    array += '"';
}

void AddNumber(std::string& array, int64_t number) {
    array += array.empty() ? '{' : ',';
    array += std::to_string(number);
}

struct PostgresStore final : GameStore {
    std::string address;
    PGconn* connection = nullptr;
    Clock::time_point nextTry{};
    Clock::duration retryWait = FirstRetry;  // after the next attempt, when it fails
    bool down = false;        // told on standard error once an outage
    // A write whose commit was under way when the connection went: its client was
    // refused, so once connected again it must not be in the database.
    std::optional<Row> doubt;

    ~PostgresStore() override { Disconnect(); }
    bool StoreNewGame(const OnlineGame& game, int64_t createdAt) override;
    bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player,
                     const PlayerMove& move) override;
    void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) override;
    bool LoadStoredGames(std::vector<OnlineGame>& games) override;
    bool LoadStoredGame(std::string_view id, OnlineGame& game) override;

    bool Connect();
    void Disconnect();
    bool Reconnect();
    void WaitBeforeRetry();
    bool UpgradeLayout();
    PGresult* Run(const char* sql, const Row& row);
    PGresult* Write(const Row& row);
    void Report(const char* what);
};

// libpq's message on one line.
std::string MessageOf(const char* text) {
    std::string message;
    for (const char* c = text ? text : ""; *c; ++c) {
        const bool blank = *c == '\n' || *c == '\t' || *c == ' ';
        if (!blank) message += *c;
        else if (!message.empty() && message.back() != ' ') message += ' ';
    }
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return message.empty() ? "no answer" : message;
}

void PostgresStore::Report(const char* what) {
    std::fprintf(stderr, "zirvanel-server: database: %s: %s\n", what,
                 MessageOf(connection ? PQerrorMessage(connection) : nullptr).c_str());
}

bool PostgresStore::Connect() {
    // The defaults first: what the address itself says is taken over them.
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", "dbname", nullptr};
    const char* values[] = {ConnectSeconds, SilentMilliseconds, "10", "5", "3", "zirvanel-server", address.c_str(), nullptr};
    connection = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection) != CONNECTION_OK) {
        if (!down) Report("cannot connect");
        down = true;
        Disconnect();
        return false;
    }
    // "Already exists, skipping" and the like are no news for the operator.
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    if (down) std::fprintf(stderr, "zirvanel-server: database: connected again\n");
    down = false;
    retryWait = FirstRetry;
    return true;
}

void PostgresStore::WaitBeforeRetry() {
    nextTry = Clock::now() + retryWait;
    retryWait = std::min<Clock::duration>(2 * retryWait, LongestRetry);
}

void PostgresStore::Disconnect() {
    if (connection) PQfinish(connection);
    connection = nullptr;
}

bool PostgresStore::Reconnect() {
    if (connection) return true;
    if (Clock::now() < nextTry) return false;
    if (!Connect()) {
        WaitBeforeRetry();
        return false;
    }
    if (doubt) {
        PGresult* result = Run(doubt->isGame ? ForgetGame : ForgetChanges, *doubt);
        const bool forgotten = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!forgotten) {
            Report("cannot take back a write of unknown outcome");
            Disconnect();
            WaitBeforeRetry();
            return false;
        }
        doubt.reset();
    }
    return true;
}

PGresult* PostgresStore::Run(const char* sql, const Row& row) {
    const char* values[6];
    int lengths[6];
    int formats[6];
    for (int i = 0; i < row.count; ++i) {
        values[i] = row.fields[i].data();
        lengths[i] = static_cast<int>(row.fields[i].size());
        formats[i] = row.isGame && i == 3 ? 1 : 0;  // the names are bytes, given as they are
    }
    return PQexecParams(connection, sql, row.count, nullptr, values, lengths, formats, 0);
}

// The write committed (in one transaction: one statement); the rows of it kept, or
// null when it is refused or when whether it is kept cannot be known.
PGresult* PostgresStore::Write(const Row& row) {
    if (!Reconnect()) return nullptr;
    const char* refused = row.isGame ? "cannot keep a new game" : "cannot keep the changes";
    PGresult* result = Run(row.isGame ? InsertGame : InsertChanges, row);
    if (PQresultStatus(result) == PGRES_TUPLES_OK) return result;
    PQclear(result);
    if (PQstatus(connection) == CONNECTION_OK) {
        Report(refused);
        return nullptr;
    }
    // The connection went with the answer: the write may be in or not. Connected again
    // at once (a server restarted, a connection cut), it is made sure of: written where
    // it is not there.
    Report("lost the connection");
    down = true;
    Disconnect();
    if (Connect()) {
        result = Run(row.isGame ? MakeSureOfGame : MakeSureOfChanges, row);
        if (PQresultStatus(result) == PGRES_TUPLES_OK) return result;
        PQclear(result);
        if (PQstatus(connection) == CONNECTION_OK) {
            Report(refused);
            return nullptr;
        }
        Disconnect();
    }
    doubt = row;
    WaitBeforeRetry();
    return nullptr;
}

bool PostgresStore::UpgradeLayout() {
    auto execute = [&](const std::string& sql) {
        PGresult* result = PQexec(connection, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        Report("cannot set up");
        return false;
    };
    if (!execute("BEGIN") || !execute(LayoutLock) ||
        !execute("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)"))
        return false;
    PGresult* result = PQexec(connection, "SELECT coalesce(max(version), 0) FROM schema_version");
    bool done = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    const long long version = done ? std::atoll(PQgetvalue(result, 0, 0)) : 0;
    PQclear(result);
    if (!done) Report("cannot read the layout's version");
    if (done && version > LayoutVersion) {
        std::fprintf(stderr, "zirvanel-server: database: its layout is version %lld, of a newer server (this one knows %lld)\n",
                     version, LayoutVersion);
        done = false;
    }
    for (long long step = version; done && step < LayoutVersion; ++step) done = execute(LayoutSteps[step]);
    if (done && version != LayoutVersion)
        done = execute("DELETE FROM schema_version") &&
               execute("INSERT INTO schema_version VALUES(" + std::to_string(LayoutVersion) + ")");
    if (done && execute("COMMIT")) return true;
    PQclear(PQexec(connection, "ROLLBACK"));
    return false;
}

bool PostgresStore::StoreNewGame(const OnlineGame& game, int64_t createdAt) {
    Row row;
    row.isGame = true;
    row.count = 6;
    row.fields[0].assign(game.id.view());
    row.fields[1].assign(game.watchKey.view());
    row.fields[2] = std::to_string(game.playerCount);
    row.fields[3] = StoredNames(game);
    row.fields[4] = StoredTokens(game);
    row.fields[5] = std::to_string(createdAt);
    PGresult* result = Write(row);
    const bool kept = result && PQntuples(result) > 0;
    PQclear(result);
    return kept;
}

bool PostgresStore::StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player,
                                const PlayerMove& move) {
    std::vector<bool> kept;
    StoreChanges({{game.id, version, kind, player, move}}, kept);
    return kept[0];
}

void PostgresStore::StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) {
    kept.assign(changes.size(), false);
    if (changes.empty()) return;
    Row row;
    row.count = 5;
    for (const StoredChange& change : changes) {
        AddElement(row.fields[0], change.game.view());
        AddNumber(row.fields[1], change.version);
        AddNumber(row.fields[2], change.kind);
        AddNumber(row.fields[3], change.player);
        AddElement(row.fields[4], StoredHoles(change.kind, change.move).view());
    }
    for (int i = 0; i < row.count; ++i) row.fields[i] += '}';
    PGresult* result = Write(row);
    if (!result) return;
    const int found = PQntuples(result);
    if (found == static_cast<int>(changes.size())) {
        kept.assign(changes.size(), true);
    } else {
        // Some left out: the others found by their game and version (a game's one change
        // in a batch, as its next change waits for this one).
        std::unordered_map<std::string, size_t> indexOf;
        for (size_t i = 0; i < changes.size(); ++i)
            indexOf.emplace(std::string(changes[i].game.view()) + ' ' + std::to_string(changes[i].version), i);
        for (int r = 0; r < found; ++r) {
            const auto it = indexOf.find(std::string(PQgetvalue(result, r, 0)) + ' ' + PQgetvalue(result, r, 1));
            if (it != indexOf.end()) kept[it->second] = true;
        }
    }
    PQclear(result);
}

std::string_view FieldOf(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column))};
}

// A game's row read into the game, before its changes; false, said, when it cannot be.
bool ReadGameRow(const PGresult* rows, int i, OnlineGame& game) {
    size_t length = 0;
    unsigned char* names = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(rows, i, 3)), &length);
    const bool read = names && ReadStoredGame(FieldOf(rows, i, 0), FieldOf(rows, i, 1), std::atoll(PQgetvalue(rows, i, 2)),
                                              std::string_view(reinterpret_cast<const char*>(names), length),
                                              FieldOf(rows, i, 4), game);
    PQfreemem(names);
    if (!read) std::fprintf(stderr, "zirvanel-server: database: a game that cannot be read is left out\n");
    return read;
}

bool PostgresStore::LoadStoredGame(std::string_view id, OnlineGame& game) {
    if (!Reconnect()) return false;
    Row key;
    key.count = 1;
    key.fields[0].assign(id);
    PGresult* row = Run("SELECT id, watch, players, names, tokens FROM games WHERE id=$1", key);
    const bool found = PQresultStatus(row) == PGRES_TUPLES_OK && PQntuples(row) == 1 && ReadGameRow(row, 0, game);
    PQclear(row);
    if (!found) return false;
    PGresult* changes = Run("SELECT version, kind, player, holes FROM changes WHERE game=$1 ORDER BY version", key);
    const bool read = PQresultStatus(changes) == PGRES_TUPLES_OK;
    if (!read) Report("cannot read the changes");
    for (int i = 0; read && i < PQntuples(changes); ++i)
        if (!ReplayStoredChange(game, std::atoll(PQgetvalue(changes, i, 0)), std::atoll(PQgetvalue(changes, i, 1)),
                                std::atoll(PQgetvalue(changes, i, 2)), FieldOf(changes, i, 3)))
            break;
    PQclear(changes);
    return read;
}

bool PostgresStore::LoadStoredGames(std::vector<OnlineGame>& games) {
    if (!Reconnect()) return false;
    PGresult* list = PQexec(connection, "SELECT id, watch, players, names, tokens FROM games ORDER BY created, id");
    if (PQresultStatus(list) != PGRES_TUPLES_OK) {
        Report("cannot read the games");
        PQclear(list);
        return false;
    }
    std::unordered_map<std::string, size_t> indexOf;
    for (int i = 0; i < PQntuples(list); ++i) {
        OnlineGame game;
        if (!ReadGameRow(list, i, game)) continue;
        indexOf.emplace(std::string(game.id.view()), games.size());
        games.push_back(std::move(game));
    }
    PQclear(list);

    // The changes a row at a time, not all of them held at once.
    std::vector<bool> stopped(games.size(), false);
    if (!PQsendQuery(connection, "SELECT game, version, kind, player, holes FROM changes ORDER BY game, version") ||
        !PQsetSingleRowMode(connection)) {
        Report("cannot read the changes");
        return false;
    }
    bool read = true;
    while (PGresult* result = PQgetResult(connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            const auto it = indexOf.find(std::string(FieldOf(result, 0, 0)));
            if (it != indexOf.end() && !stopped[it->second])
                stopped[it->second] = !ReplayStoredChange(games[it->second], std::atoll(PQgetvalue(result, 0, 1)),
                                                          std::atoll(PQgetvalue(result, 0, 2)),
                                                          std::atoll(PQgetvalue(result, 0, 3)), FieldOf(result, 0, 4));
        } else if (status != PGRES_TUPLES_OK) {
            Report("cannot read the changes");
            read = false;
        }
        PQclear(result);
    }
    return read;
}

}  // namespace

std::unique_ptr<GameStore> OpenPostgresStore(const char* address) {
    auto store = std::make_unique<PostgresStore>();
    store->address = address;
    if (!store->Connect() || !store->UpgradeLayout()) return nullptr;
    return store;
}
