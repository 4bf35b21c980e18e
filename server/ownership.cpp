// The nodes' leases and the games' owners in PostgreSQL (the tables are made with the
// store's layout, store_postgres.cpp): a thread renews this node's lease and sweeps
// the games of dead nodes, on a connection of its own; the network thread records new
// and finished games on another.
#include "server/ownership.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto SweepEvery = std::chrono::seconds(1);
// How long before the lease's end (by this node's clock) the node stops acting.
constexpr auto LeaseMargin = std::chrono::seconds(1);
// At most so many games taken over in one sweep, so that the other live nodes share a
// dead node's games.
constexpr int ClaimsPerSweep = 200;

constexpr const char* RenewLease =
    "INSERT INTO nodes(id, alive_until) VALUES($1, now() + make_interval(secs => $2)) "
    "ON CONFLICT (id) DO UPDATE SET alive_until = excluded.alive_until";
constexpr const char* LockDeadNodes =
    "SELECT id FROM nodes WHERE alive_until < now() AND id <> $1 FOR UPDATE SKIP LOCKED";
constexpr const char* ClaimGames =
    "UPDATE game_owners SET node = $1 WHERE game IN (SELECT game FROM game_owners WHERE NOT finished AND "
    "node = ANY($2::text[]) LIMIT $3) RETURNING game";
// Games without an owner, made by a server that was the only one on the database
// (an hour before, say, when several nodes take over from it), are taken too; not
// those of the last minute, which the node making them is about to own.
constexpr const char* AdoptGames =
    "INSERT INTO game_owners(game, node) SELECT id, $1 FROM games g WHERE created < extract(epoch FROM now())::bigint - 60 "
    "AND NOT EXISTS (SELECT 1 FROM game_owners o WHERE o.game = g.id) LIMIT $2 ON CONFLICT DO NOTHING RETURNING game";
constexpr const char* KeptGames = "SELECT game FROM game_owners WHERE node = $1 AND NOT finished";
constexpr const char* ForgetDeadNodes =
    "DELETE FROM nodes n WHERE alive_until < now() - interval '1 minute' AND NOT EXISTS "
    "(SELECT 1 FROM game_owners o WHERE o.node = n.id AND NOT o.finished)";
constexpr const char* InsertOwner = "INSERT INTO game_owners(game, node) VALUES($1, $2)";
constexpr const char* MarkFinished = "UPDATE game_owners SET finished = TRUE WHERE game = $1";

struct Ownership {
    std::string address, node;
    OwnershipEvents events;
    PGconn* sweeping = nullptr;  // the thread's
    PGconn* recording = nullptr; // the network thread's
    std::atomic<Clock::rep> actUntil{0};
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool lapsed = false;  // the thread's: the last lease ran out before it was renewed
    bool adopting = true; // the thread's: games without an owner may be left
} ownership;

PGconn* ConnectTo(const std::string& address) {
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"2", "zirvanel-server", address.c_str(), nullptr};
    PGconn* connection = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection) != CONNECTION_OK) {
        PQfinish(connection);
        return nullptr;
    }
    PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
    return connection;
}

// A statement's result, or null when it failed (the connection is then let go when it
// is broken, and made again next time).
PGresult* Run(PGconn*& connection, const char* sql, std::initializer_list<const char*> values, ExecStatusType wanted) {
    if (!connection) connection = ConnectTo(ownership.address);
    if (!connection) return nullptr;
    PGresult* result = PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.begin(), nullptr,
                                    nullptr, 0);
    if (PQresultStatus(result) == wanted) return result;
    PQclear(result);
    if (PQstatus(connection) != CONNECTION_OK) {
        PQfinish(connection);
        connection = nullptr;
    }
    return nullptr;
}

bool RunCommand(PGconn*& connection, const char* sql, std::initializer_list<const char*> values = {}) {
    PGresult* result = Run(connection, sql, values, PGRES_COMMAND_OK);
    PQclear(result);
    return result != nullptr;
}

std::vector<std::string> FirstColumn(PGresult* result) {
    std::vector<std::string> rows;
    for (int i = 0; result && i < PQntuples(result); ++i) rows.emplace_back(PQgetvalue(result, i, 0));
    PQclear(result);
    return rows;
}

bool Renew() {
    const Clock::time_point asked = Clock::now();
    const std::string seconds = std::to_string(LeaseSeconds);
    if (!RunCommand(ownership.sweeping, RenewLease, {ownership.node.c_str(), seconds.c_str()})) return false;
    if (ownership.lapsed) {
        // Renewed after a lease that ran out: the games some sweep took meanwhile are
        // no longer this node's (the renewal waited for any sweep that held its row).
        PGresult* kept = Run(ownership.sweeping, KeptGames, {ownership.node.c_str()}, PGRES_TUPLES_OK);
        if (!kept) return false;
        ownership.events.kept(FirstColumn(kept));
        ownership.lapsed = false;
        std::fprintf(stderr, "zirvanel-server: database: this node's lease is held again\n");
    }
    ownership.actUntil = (asked + std::chrono::seconds(LeaseSeconds) - LeaseMargin).time_since_epoch().count();
    return true;
}

void Sweep() {
    if (!RunCommand(ownership.sweeping, "BEGIN")) return;
    PGresult* dead = Run(ownership.sweeping, LockDeadNodes, {ownership.node.c_str()}, PGRES_TUPLES_OK);
    std::vector<std::string> nodes = FirstColumn(dead);
    std::vector<std::string> games;
    bool done = dead != nullptr;
    if (done && !nodes.empty()) {
        std::string list = "{";
        for (const std::string& id : nodes) list += (list.size() > 1 ? "," : "") + id;
        list += "}";
        const std::string most = std::to_string(ClaimsPerSweep);
        PGresult* claimed = Run(ownership.sweeping, ClaimGames, {ownership.node.c_str(), list.c_str(), most.c_str()},
                                PGRES_TUPLES_OK);
        done = claimed != nullptr;
        games = FirstColumn(claimed);
    }
    if (!done || !RunCommand(ownership.sweeping, "COMMIT")) {
        if (ownership.sweeping) RunCommand(ownership.sweeping, "ROLLBACK");
        return;
    }
    if (!nodes.empty()) ownership.events.dead(nodes);
    if (ownership.adopting && games.size() < ClaimsPerSweep) {
        const std::string most = std::to_string(ClaimsPerSweep - static_cast<int>(games.size()));
        PGresult* adopted = Run(ownership.sweeping, AdoptGames, {ownership.node.c_str(), most.c_str()}, PGRES_TUPLES_OK);
        const std::vector<std::string> more = FirstColumn(adopted);
        if (adopted && more.empty()) ownership.adopting = false;
        games.insert(games.end(), more.begin(), more.end());
    }
    if (!games.empty()) ownership.events.claimed(std::move(games));
    RunCommand(ownership.sweeping, ForgetDeadNodes);
}

void RunOwnership() {
    std::unique_lock<std::mutex> hold(ownership.lock);
    while (!ownership.stop) {
        hold.unlock();
        if (!HoldsLease() && !ownership.lapsed) {
            ownership.lapsed = true;
            std::printf("zirvanel-server: this node's lease ran out: it makes no change until it holds one again\n");
            std::fflush(stdout);
        }
        if (Renew()) Sweep();
        hold.lock();
        ownership.wake.wait_for(hold, SweepEvery, [] { return ownership.stop; });
    }
}

}  // namespace

bool StartOwnership(const std::string& address, const std::string& node, OwnershipEvents events) {
    ownership.address = address;
    ownership.node = node;
    ownership.events = std::move(events);
    if (!Renew()) {
        std::fprintf(stderr, "zirvanel-server: database: cannot take this node's lease\n");
        return false;
    }
    ownership.thread = std::thread(RunOwnership);
    return true;
}

void StopOwnership() {
    if (ownership.thread.joinable()) {
        {
            std::lock_guard<std::mutex> hold(ownership.lock);
            ownership.stop = true;
        }
        ownership.wake.notify_one();
        ownership.thread.join();
    }
    // The lease given up, so that the others take the games over at once.
    RunCommand(ownership.sweeping, "UPDATE nodes SET alive_until = now() - interval '1 second' WHERE id = $1",
               {ownership.node.c_str()});
    for (PGconn** connection : {&ownership.sweeping, &ownership.recording})
        if (*connection) PQfinish(std::exchange(*connection, nullptr));
}

bool HoldsLease() { return Clock::now().time_since_epoch().count() < ownership.actUntil.load(); }

bool OwnNewGame(std::string_view game) {
    const std::string id(game);
    return RunCommand(ownership.recording, InsertOwner, {id.c_str(), ownership.node.c_str()});
}

void ForgetFinishedGame(std::string_view game) {
    const std::string id(game);
    RunCommand(ownership.recording, MarkFinished, {id.c_str()});
}
