// The real server on the loopback, spoken to over its WebSocket: whole games, computer
// seats, reconnections, a killed server started again, the away rule, hostile messages,
// the limits of an address and the site's files.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <boost/beast/http.hpp>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "computer/computer.h"
#include "server/game_store.h"
#include "server/online_game.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/redis_server.h"
#include "tests/server/server_client.h"

namespace {

using namespace server_test;
namespace http = beast::http;

Message Create(std::vector<std::string> names) {
    Message m;
    m.type = CreateMessage;
    m.players = static_cast<int16_t>(names.size());
    for (int i = 1; i <= m.players; ++i) EXPECT_TRUE(ReadName(names[static_cast<size_t>(i - 1)], m.names[i]));
    return m;
}

Message Join(const Secret& game, const Secret& token) {
    Message m;
    m.type = JoinMessage;
    m.game = game;
    m.token = token;
    return m;
}

Message Watch(const Secret& game, const Secret& key) {
    Message m;
    m.type = WatchMessage;
    m.game = game;
    m.key = key;
    return m;
}

Message Move(int64_t version, const PlayerMove& move) {
    Message m;
    m.type = MoveMessage;
    m.version = version;
    m.move = move;
    return m;
}

std::string Text(std::string_view why) { return std::string(why); }

// A game created on the server, with the same game kept by the test beside it.
struct Game {
    Message created;
    OnlineGame mirror;
};

Game CreateGame(Client& client, std::vector<std::string> names) {
    Game game;
    const Message create = Create(names);
    client.Send(create);
    game.created = client.ReceiveSkippingSeats();
    EXPECT_EQ(game.created.type, CreatedMessage);
    StartOnlineGame(game.mirror, create.players, create.names);
    game.mirror.id = game.created.game;
    return game;
}

// The move the computer at level 2 would make for the player on turn of the mirror.
PlayerMove ChooseMove(const OnlineGame& mirror) {
    static auto memory = std::make_unique<PositionMemory>();
    RememberOnlineGame(mirror, *memory);
    return ChooseComputerMove(OnlineGamePosition(mirror), 2, *memory);
}

bool SameHoles(const PlayerMove& a, const PlayerMove& b) {
    if (a.count != b.count) return false;
    for (int i = 1; i <= a.count; ++i)
        if (a.holes[i] != b.holes[i]) return false;
    return true;
}

// The moved message every client receives; checked against the mirror, then made there.
void ExpectMovedEverywhere(std::vector<Client*> clients, Game& game, int16_t player, const PlayerMove* move) {
    Message first;
    for (Client* client : clients) {
        const Message moved = client->ReceiveSkippingSeats();
        ASSERT_EQ(moved.type, MovedMessage) << moved.why.view();
        EXPECT_EQ(moved.version, game.mirror.version + 1);
        EXPECT_EQ(moved.player, player);
        if (move) {
            EXPECT_TRUE(SameHoles(moved.move, *move));
        }
        if (first.type == NoMessage) first = moved;
        EXPECT_TRUE(SameHoles(moved.move, first.move));
    }
    Reason why;
    ASSERT_TRUE(CheckOnlineMove(game.mirror, player, first.move, why)) << why.view();
    MakeOnlineMove(game.mirror, player, first.move);
    EXPECT_EQ(first.turn, game.mirror.turn);
}

void ExpectStateOfMirror(const Message& state, const OnlineGame& mirror, int16_t seat) {
    ASSERT_EQ(state.type, StateMessage) << state.why.view();
    EXPECT_EQ(state.version, mirror.version);
    EXPECT_EQ(state.seat, seat);
    EXPECT_EQ(state.turn, mirror.turn);
    EXPECT_EQ(state.winner, mirror.winner);
    for (int h = 1; h <= HoleCount; ++h) EXPECT_EQ(state.board[h], mirror.board[h].occupant) << "hole " << h;
    for (int i = 1; i <= mirror.playerCount; ++i) EXPECT_EQ(state.playing[i], mirror.stillPlaying[i]);
}

enum class StoreKind { Sqlite, Postgres };

// The tests that keep games run on each store, with a database of their own, empty: a
// file in the test's folder, or a PostgreSQL cluster of the test's own.
class ServerOnEachStore : public testing::TestWithParam<StoreKind> {
  protected:
    void SetUp() override {
        if (GetParam() == StoreKind::Sqlite) {
            database = (folder.path / "games.db").string();
            return;
        }
        const std::string why = cluster.Start();
        ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
        database = cluster.Address();
    }

    TemporaryFolder folder;
    PostgresCluster cluster;
    std::string database;  // what the server's --db is given
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerOnEachStore, testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
                         });

// Two people's seats joined, and a watcher.
struct TwoPeople {
    TemporaryFolder folder;
    ServerProcess server;
    Client ann, bob, watcher;
    Game game;
    OneBased<std::chrono::steady_clock::time_point, 2> lastMoveAt{};

    void Open(const std::string& database, std::vector<std::string> options = {}) {
        ASSERT_TRUE(server.Start(database, options));
        ASSERT_TRUE(ann.Connect(server.port));
        ASSERT_TRUE(bob.Connect(server.port));
        ASSERT_TRUE(watcher.Connect(server.port));
        game = CreateGame(ann, {"Ann", "Bob"});
        JoinBoth();
    }
    void JoinBoth() {
        ann.Send(Join(game.created.game, game.created.tokens[1]));
        ExpectStateOfMirror(ann.ReceiveSkippingSeats(), game.mirror, 1);
        bob.Send(Join(game.created.game, game.created.tokens[2]));
        ExpectStateOfMirror(bob.ReceiveSkippingSeats(), game.mirror, 2);
        watcher.Send(Watch(game.created.game, game.created.key));
        ExpectStateOfMirror(watcher.ReceiveSkippingSeats(), game.mirror, 0);
    }
    Client& OnTurn() { return game.mirror.turn == 1 ? ann : bob; }
    // The player on turn makes the computer's move, seen by all three (or by those
    // given). Each player sends no faster than the server's allowance of messages.
    void PlayOneMove(std::vector<Client*> seeing = {}) {
        if (seeing.empty()) seeing = {&ann, &bob, &watcher};
        const int16_t player = game.mirror.turn;
        const PlayerMove move = ChooseMove(game.mirror);
        std::this_thread::sleep_until(lastMoveAt[player] + std::chrono::milliseconds(1000 / MessagesPerSecond));
        lastMoveAt[player] = std::chrono::steady_clock::now();
        OnTurn().Send(Move(game.mirror.version, move));
        ExpectMovedEverywhere(seeing, game, player, &move);
    }
};

constexpr int LongestGame = 3000;

TEST_P(ServerOnEachStore, TwoPeoplePlayAWholeGameSeenByBothAndKeptInTheDatabase) {
    TwoPeople t;
    t.Open(database);
    for (int moves = 0; t.game.mirror.turn != 0 && moves < LongestGame && !testing::Test::HasFailure(); ++moves)
        t.PlayOneMove();
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_EQ(t.game.mirror.turn, 0);
    EXPECT_NE(t.game.mirror.winner, 0);

    // A move after the end is refused.
    t.ann.Send(Move(t.game.mirror.version, t.game.mirror.moves.back().move));
    const Message refused = t.ann.ReceiveSkippingSeats();
    EXPECT_EQ(refused.type, RefusedMessage);
    EXPECT_EQ(Text(refused.why.view()), "finished game");

    Client late;
    ASSERT_TRUE(late.Connect(t.server.port));
    late.Send(Watch(t.game.created.game, t.game.created.key));
    ExpectStateOfMirror(late.ReceiveSkippingSeats(), t.game.mirror, 0);

    // Stopped cleanly, the database holds the same game.
    EXPECT_EQ(t.server.Stop(SIGTERM), 0);
    ASSERT_TRUE(OpenGameStore(database.c_str()));
    std::vector<OnlineGame> stored;
    ASSERT_TRUE(LoadStoredGames(stored));
    CloseGameStore();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].version, t.game.mirror.version);
    EXPECT_EQ(stored[0].winner, t.game.mirror.winner);
    EXPECT_EQ(stored[0].board, t.game.mirror.board);
}

TEST_P(ServerOnEachStore, ComputerSeatsArePlayedByTheServer) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(database));
    Client creator, watcher;
    ASSERT_TRUE(creator.Connect(server.port));
    ASSERT_TRUE(watcher.Connect(server.port));

    // Two computers play a whole game with nobody connected but a watcher.
    Game game = CreateGame(creator, {"*2", "*2b"});
    EXPECT_EQ(game.created.tokens[1].length, 0);
    EXPECT_EQ(game.created.tokens[2].length, 0);
    watcher.Send(Watch(game.created.game, game.created.key));
    const Message state = watcher.ReceiveSkippingSeats();
    ASSERT_EQ(state.type, StateMessage);
    EXPECT_TRUE(state.seats[1].computer && state.seats[2].computer);
    // The first moves may have been made before the watcher came: the state has them.
    int64_t version = state.version;
    Message last = state;
    while (last.turn != 0 && version < LongestGame) {
        last = watcher.ReceiveSkippingSeats();
        ASSERT_EQ(last.type, MovedMessage);
        ASSERT_EQ(last.version, version + 1);
        version = last.version;
    }
    EXPECT_EQ(last.turn, 0);
    Client late;
    ASSERT_TRUE(late.Connect(server.port));
    late.Send(Watch(game.created.game, game.created.key));
    const Message end = late.ReceiveSkippingSeats();
    EXPECT_EQ(end.version, version);
    EXPECT_NE(end.winner, 0);

    // Games of three, four and six computers, to the last finisher but one.
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {"*2", "*2b", "*2c"}, {"*2", "*2b", "*2c", "*2d"}, {"*2", "*2b", "*2c", "*2d", "*2e", "*2f"}}) {
        SCOPED_TRACE(names.size());
        Game many = CreateGame(creator, names);
        watcher.Send(Watch(many.created.game, many.created.key));
        Message seen = watcher.ReceiveSkippingSeats();
        ASSERT_EQ(seen.type, StateMessage);
        for (int moves = 0; seen.turn != 0 && moves < 10 * LongestGame; ++moves) {
            seen = watcher.ReceiveSkippingSeats();
            ASSERT_EQ(seen.type, MovedMessage);
        }
        watcher.Send(Watch(many.created.game, many.created.key));
        const Message over = watcher.ReceiveSkippingSeats();
        ASSERT_EQ(over.type, StateMessage);
        EXPECT_EQ(over.turn, 0);
        EXPECT_NE(over.winner, 0);
        int playing = 0;
        for (int i = 1; i <= over.players; ++i) playing += over.playing[i];
        EXPECT_EQ(playing, 1);
    }

    // A person against the computer: his move, then the computer's, every move legal.
    Client ann;
    ASSERT_TRUE(ann.Connect(server.port));
    Game mixed = CreateGame(ann, {"Ann", "*2"});
    EXPECT_EQ(mixed.created.tokens[2].length, 0);
    ann.Send(Join(mixed.created.game, mixed.created.tokens[1]));
    ExpectStateOfMirror(ann.ReceiveSkippingSeats(), mixed.mirror, 1);
    for (int round = 0; round < 5; ++round) {
        const PlayerMove move = ChooseMove(mixed.mirror);
        ann.Send(Move(mixed.mirror.version, move));
        ExpectMovedEverywhere({&ann}, mixed, 1, &move);
        ExpectMovedEverywhere({&ann}, mixed, 2, nullptr);
        ASSERT_FALSE(testing::Test::HasFailure());
    }
}

TEST_P(ServerOnEachStore, AFinishedGameLeavesTheMemoryAndComesBackFromTheDatabase) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(database, {"--finished-seconds", "1"}));
    Client watcher;
    ASSERT_TRUE(watcher.Connect(server.port));
    Game game = CreateGame(watcher, {"*1", "*1b"});
    Game going = CreateGame(watcher, {"Ann", "Bob"});
    watcher.Send(Watch(game.created.game, game.created.key));
    Message last = watcher.ReceiveSkippingSeats();
    ASSERT_EQ(last.type, StateMessage);
    int64_t version = last.version;
    while (last.turn != 0 && version < LongestGame) {
        last = watcher.ReceiveSkippingSeats();
        ASSERT_EQ(last.type, MovedMessage);
        version = last.version;
    }
    ASSERT_EQ(last.turn, 0);
    // Followed by nobody, the finished game goes; the one going on stays.
    watcher.Close();
    ASSERT_TRUE(server.AwaitOutput("1 finished game left the memory"));
    for (int restarted = 0; restarted < 2; ++restarted) {
        SCOPED_TRACE(restarted);
        Client late;
        ASSERT_TRUE(late.Connect(server.port));
        late.Send(Watch(game.created.game, game.created.key));
        const Message back = late.ReceiveSkippingSeats();
        ASSERT_EQ(back.type, StateMessage);
        EXPECT_EQ(back.version, version);
        EXPECT_EQ(back.turn, 0);
        EXPECT_NE(back.winner, 0);
        late.Send(Watch(game.created.game, going.created.key));
        EXPECT_EQ(late.ReceiveSkippingSeats().type, RefusedMessage);
        late.Send(Join(going.created.game, going.created.tokens[2]));
        ExpectStateOfMirror(late.ReceiveSkippingSeats(), going.mirror, 2);
        // After a restart the finished game is not read back until it is asked for.
        server.Stop(SIGKILL);
        server = ServerProcess();
        ASSERT_TRUE(server.Start(database, {"--finished-seconds", "1"}));
        EXPECT_NE(server.lines.find("zirvanel-server: 1 games"), std::string::npos) << server.lines;
    }
}

TEST_P(ServerOnEachStore, AReconnectedPlayerGetsHisSeatAndTheGameBack) {
    TwoPeople t;
    t.Open(database);
    t.PlayOneMove();
    t.ann.Close();
    EXPECT_TRUE(t.bob.AwaitSeats([](const SeatTable& seats) { return !seats[1].connected && seats[2].connected; }));
    t.PlayOneMove({&t.bob, &t.watcher});

    // His token as a watch key shows him the game (as a list of his games asks it)
    // without sitting him down: the state is a watcher's and a move is refused.
    Client look;
    ASSERT_TRUE(look.Connect(t.server.port));
    look.Send(Watch(t.game.created.game, t.game.created.tokens[1]));
    const Message seen = look.ReceiveSkippingSeats();
    ExpectStateOfMirror(seen, t.game.mirror, 0);
    EXPECT_FALSE(seen.seats[1].connected);
    look.Send(Move(t.game.mirror.version, ChooseMove(t.game.mirror)));
    EXPECT_EQ(look.ReceiveSkippingSeats().type, RefusedMessage);
    look.Close();

    Client back;
    ASSERT_TRUE(back.Connect(t.server.port));
    back.Send(Join(t.game.created.game, t.game.created.tokens[1]));
    const Message state = back.ReceiveSkippingSeats();
    ExpectStateOfMirror(state, t.game.mirror, 1);
    EXPECT_EQ(state.version, 2);
    EXPECT_TRUE(t.bob.AwaitSeats([](const SeatTable& seats) { return seats[1].connected; }));
    // And plays on from his seat.
    const PlayerMove move = ChooseMove(t.game.mirror);
    back.Send(Move(t.game.mirror.version, move));
    ExpectMovedEverywhere({&back, &t.bob, &t.watcher}, t.game, 1, &move);
}

TEST_P(ServerOnEachStore, EveryAcknowledgedMoveOutlivesAKilledServer) {
    TwoPeople t;
    t.Open(database);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 6; ++i) t.PlayOneMove();
        ASSERT_FALSE(testing::Test::HasFailure());
        // One more move sent, and the server killed before its answer is read: it is
        // there after the restart, or not at all.
        const PlayerMove unanswered = ChooseMove(t.game.mirror);
        const int16_t player = t.game.mirror.turn;
        t.OnTurn().Send(Move(t.game.mirror.version, unanswered));
        t.server.Stop(SIGKILL);

        t.server = ServerProcess();
        ASSERT_TRUE(t.server.Start(database));
        ASSERT_TRUE(t.ann.Connect(t.server.port));
        t.ann.Send(Join(t.game.created.game, t.game.created.tokens[1]));
        const Message state = t.ann.ReceiveSkippingSeats();
        ASSERT_EQ(state.type, StateMessage);
        ASSERT_TRUE(state.version == t.game.mirror.version || state.version == t.game.mirror.version + 1);
        if (state.version == t.game.mirror.version + 1) MakeOnlineMove(t.game.mirror, player, unanswered);
        ExpectStateOfMirror(state, t.game.mirror, 1);
        ASSERT_TRUE(t.bob.Connect(t.server.port));
        t.bob.Send(Join(t.game.created.game, t.game.created.tokens[2]));
        ExpectStateOfMirror(t.bob.ReceiveSkippingSeats(), t.game.mirror, 2);
        ASSERT_TRUE(t.watcher.Connect(t.server.port));
        t.watcher.Send(Watch(t.game.created.game, t.game.created.key));
        ExpectStateOfMirror(t.watcher.ReceiveSkippingSeats(), t.game.mirror, 0);
    }
    // The game goes on.
    t.PlayOneMove();
    t.PlayOneMove();
}

TEST_P(ServerOnEachStore, AnAwayPlayerIsPlayedByTheComputerUntilHeIsBack) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(database, {"--away-seconds", "1"}));
    Client ann;
    ASSERT_TRUE(ann.Connect(server.port));
    Game game = CreateGame(ann, {"Ann", "Bob"});
    ann.Send(Join(game.created.game, game.created.tokens[1]));
    ExpectStateOfMirror(ann.ReceiveSkippingSeats(), game.mirror, 1);

    // Bob has never come: once his turn has waited a second for him, the computer
    // plays it, and everybody is told.
    PlayerMove move = ChooseMove(game.mirror);
    ann.Send(Move(game.mirror.version, move));
    ExpectMovedEverywhere({&ann}, game, 1, &move);
    ExpectMovedEverywhere({&ann}, game, 2, nullptr);
    EXPECT_TRUE(ann.lastSeats.seats[2].away && ann.lastSeats.seats[2].computer && !ann.lastSeats.seats[2].connected);

    // He comes back: his seat is his again.
    Client bob;
    ASSERT_TRUE(bob.Connect(server.port));
    bob.Send(Join(game.created.game, game.created.tokens[2]));
    const Message state = bob.ReceiveSkippingSeats();
    ExpectStateOfMirror(state, game.mirror, 2);
    EXPECT_FALSE(state.seats[2].away);
    EXPECT_TRUE(ann.AwaitSeats([](const SeatTable& seats) { return seats[2].connected && !seats[2].away; }));
    move = ChooseMove(game.mirror);
    ann.Send(Move(game.mirror.version, move));
    ExpectMovedEverywhere({&ann, &bob}, game, 1, &move);
    move = ChooseMove(game.mirror);
    bob.Send(Move(game.mirror.version, move));
    ExpectMovedEverywhere({&ann, &bob}, game, 2, &move);
}

// PostgreSQL stopped and started again in the middle of a game, as an operator
// restarts it: while it is down a move is refused with a word that says so, and
// nothing is told; once it is back the same move is taken, the computer playing for a
// player away goes on by itself, and every move told is kept.
TEST(ServerOnPostgres, AMoveIsRefusedWhileTheDatabaseIsDownAndPlayGoesOnOnceItIsBack) {
    PostgresCluster cluster;
    const std::string why = cluster.Start();
    ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
    TwoPeople t;
    t.Open(cluster.Address(), {"--away-seconds", "1"});
    for (int i = 0; i < 3; ++i) t.PlayOneMove();
    ASSERT_FALSE(testing::Test::HasFailure());

    // The server's connection cut under it: the next new game, and the next move, is
    // made on a new one.
    auto cutTheServersConnection = [&] {
        PGconn* admin = PQconnectdb(cluster.Address().c_str());
        PGresult* cut = PQexec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                      "WHERE application_name = 'zirvanel-server'");
        EXPECT_EQ(PQresultStatus(cut), PGRES_TUPLES_OK) << PQerrorMessage(admin);
        EXPECT_EQ(PQntuples(cut), 1);
        PQclear(cut);
        PQfinish(admin);
    };
    Client other;
    ASSERT_TRUE(other.Connect(t.server.port));
    cutTheServersConnection();
    const Game second = CreateGame(other, {"Cy", "*2"});
    cutTheServersConnection();
    t.PlayOneMove();

    ASSERT_TRUE(cluster.Stop());
    const PlayerMove move = ChooseMove(t.game.mirror);
    t.ann.Send(Move(t.game.mirror.version, move));
    Message answer = t.ann.ReceiveSkippingSeats();
    EXPECT_EQ(answer.type, RefusedMessage);
    EXPECT_EQ(Text(answer.why.view()), "the server cannot keep the move");
    other.Send(Create({"Cy", "Di"}));
    answer = other.ReceiveSkippingSeats();
    EXPECT_EQ(answer.type, RefusedMessage);
    EXPECT_EQ(Text(answer.why.view()), "the server cannot keep a new game");

    // Started again: the move sent again is taken once the server has its connection
    // back, and told to everybody once.
    ASSERT_TRUE(cluster.StartAgain());
    for (int tries = 0; tries < 600; ++tries) {
        t.ann.Send(Move(t.game.mirror.version, move));
        answer = t.ann.ReceiveSkippingSeats();
        if (answer.type != RefusedMessage || Text(answer.why.view()) != "the server cannot keep the move") break;
        usleep(100000);
    }
    ASSERT_EQ(answer.type, MovedMessage) << answer.why.view();
    EXPECT_EQ(answer.version, t.game.mirror.version + 1);
    ExpectMovedEverywhere({&t.bob, &t.watcher}, t.game, 1, &move);

    // Down again with Bob on turn, who leaves: the computer's move for him is refused
    // while the database is down, and made once it is back, with nobody coming back.
    ASSERT_TRUE(cluster.Stop());
    t.bob.Close();
    EXPECT_TRUE(t.ann.AwaitSeats([](const SeatTable& seats) { return seats[2].away; }));
    usleep(1500000);  // for the computer's move to meet the database down
    ASSERT_TRUE(cluster.StartAgain());
    ExpectMovedEverywhere({&t.ann, &t.watcher}, t.game, 2, nullptr);
    t.PlayOneMove({&t.ann, &t.watcher});
    // Bob is still away: the computer plays for him again, and that move is told
    // before the kill, so that every move the server made is one the test knows.
    ExpectMovedEverywhere({&t.ann, &t.watcher}, t.game, 2, nullptr);
    ASSERT_FALSE(testing::Test::HasFailure());

    // Every move told is there after the server is killed and started again.
    t.server.Stop(SIGKILL);
    t.server = ServerProcess();
    ASSERT_TRUE(t.server.Start(cluster.Address()));
    ASSERT_TRUE(t.bob.Connect(t.server.port));
    t.bob.Send(Join(t.game.created.game, t.game.created.tokens[2]));
    ExpectStateOfMirror(t.bob.ReceiveSkippingSeats(), t.game.mirror, 2);
    ASSERT_TRUE(other.Connect(t.server.port));
    other.Send(Join(second.created.game, second.created.tokens[1]));
    EXPECT_EQ(other.ReceiveSkippingSeats().type, StateMessage);
}

// A move of the player on turn's pieces that no rule allows: a piece of his to a far
// empty hole.
PlayerMove IllegalHop(const OnlineGame& game) {
    PlayerMove move;
    move.count = 2;
    for (int h = 1; h <= HoleCount; ++h) {
        const int16_t branch = game.board[h].occupant;
        if (branch > 0 && game.branchOwner[branch] == game.turn) move.holes[1] = static_cast<int16_t>(h);
    }
    for (int h = 61; h <= HoleCount; ++h)
        if (game.board[h].occupant == EmptyHole) move.holes[2] = static_cast<int16_t>(h);
    return move;
}

// A legal move of the other player, who is not on turn.
PlayerMove OthersMove(const OnlineGame& game, int16_t other) {
    PlayerMove moves[MaxPlayerMoves];
    EXPECT_GT(ListPlayerMoves(game.board, game.branchOwner, other, moves, MaxPlayerMoves), 0);
    return moves[0];
}

TEST_P(ServerOnEachStore, HostileMessagesAreRefusedAndChangeNothing) {
    TwoPeople t;
    t.Open(database);
    t.PlayOneMove();  // Bob is on turn
    const OnlineGame& mirror = t.game.mirror;
    const PlayerMove bobsMove = ChooseMove(mirror);
    const PlayerMove annsMove = OthersMove(mirror, 1);
    Client other;
    ASSERT_TRUE(other.Connect(t.server.port));
    const Game second = CreateGame(other, {"Cy", "Di"});

    auto text = [](const Message& m) { return WriteMessage(m); };
    struct Case {
        const char* name;
        Client* sender;
        std::string message;
        MessageType answer;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"not your turn", &t.ann, text(Move(mirror.version, annsMove)), RefusedMessage, "not your turn"},
        {"another's piece", &t.bob, text(Move(mirror.version, annsMove)), RefusedMessage, "not your piece"},
        {"illegal hop", &t.bob, text(Move(mirror.version, IllegalHop(mirror))), RefusedMessage, "illegal step or hop"},
        {"stale version", &t.bob, text(Move(mirror.version - 1, bobsMove)), RefusedMessage, "stale version"},
        {"future version", &t.bob, text(Move(mirror.version + 1, bobsMove)), RefusedMessage, "future version"},
        {"a watcher's move", &t.watcher, text(Move(mirror.version, bobsMove)), RefusedMessage, "a watcher has no move"},
        {"a forged token", &other, text(Join(t.game.created.game, Secret("0123456789abcdef0123456789abcdef"))),
         RefusedMessage, "no such seat"},
        {"another game's token", &other, text(Join(t.game.created.game, second.created.tokens[1])), RefusedMessage,
         "no such seat"},
        {"a forged watch key", &other, text(Watch(t.game.created.game, second.created.key)), RefusedMessage,
         "no such game"},
        {"a move without a seat", &other, text(Move(mirror.version, bobsMove)), RefusedMessage, "join a game first"},
        {"an undo of another's move", &t.bob, R"({"type":"undo","version":1})", RefusedMessage,
         "only your own move, while nobody has moved since"},
        {"broken JSON", &t.bob, R"({"type":"move","version":1,"holes":[1,2)", ErrorMessage, "broken JSON"},
        {"not an object", &t.bob, "[1,2]", ErrorMessage, "a message is a JSON object"},
        {"a version as text", &t.bob, R"({"type":"move","version":"1","holes":[1,2]})", ErrorMessage,
         "version must be a number"},
        {"holes as text", &t.bob, R"({"type":"move","version":1,"holes":"1 2"})", ErrorMessage, "holes must be a list"},
        {"a hole off the board", &t.bob, R"({"type":"move","version":1,"holes":[1,122]})", ErrorMessage,
         "holes must be hole numbers 1 to 121"},
        {"a type as a number", &t.bob, R"({"type":7})", ErrorMessage, "type must be a string"},
        {"an unknown type", &t.bob, R"({"type":"resign"})", ErrorMessage, "unknown type"},
        {"a server's message", &t.bob, R"({"type":"pong"})", ErrorMessage, "not a message a client sends"},
        {"a token of the wrong form", &other, R"({"type":"join","game":"00","token":"zz"})", ErrorMessage,
         "game is not a key of this server"},
    };
    const std::string before = WriteMessage(OnlineGameState(mirror, 0, SeatTable{}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.sender->Send(c.message);
        const Message answer = c.sender->ReceiveSkippingSeats();
        EXPECT_EQ(answer.type, c.answer);
        EXPECT_EQ(Text(answer.why.view()), c.why);
    }

    // A message of a megabyte closes its connection unread, with the close code 1009
    // (too big), which a client still sending may not get to read.
    Client big;
    ASSERT_TRUE(big.Connect(t.server.port));
    big.Send(std::string(1 << 20, ' '));
    std::string ignored;
    EXPECT_FALSE(big.ReceiveText(ignored));
    EXPECT_TRUE(big.closedWith == 0 || big.closedWith == 1009) << big.closedWith;

    // A flood: beyond its allowance a connection is told, and nothing is read.
    Client flood;
    ASSERT_TRUE(flood.Connect(t.server.port));
    constexpr int Sent = 2 * MessageBurst;
    for (int i = 0; i < Sent; ++i) flood.Send(WriteMessage(Move(mirror.version, bobsMove)));
    int tooMany = 0;
    for (int i = 0; i < Sent; ++i) {
        const Message answer = flood.Receive();
        ASSERT_TRUE(answer.type == RefusedMessage || answer.type == ErrorMessage);
        if (answer.type == ErrorMessage && Text(answer.why.view()) == "too many messages") ++tooMany;
    }
    EXPECT_GT(tooMany, 0);

    // The game is as it was, and goes on.
    Client look;
    ASSERT_TRUE(look.Connect(t.server.port));
    look.Send(Watch(t.game.created.game, t.game.created.key));
    Message state = look.ReceiveSkippingSeats();
    ExpectStateOfMirror(state, mirror, 0);
    state.seats = SeatTable{};
    EXPECT_EQ(WriteMessage(state), before);
    t.PlayOneMove();
}

TEST_P(ServerOnEachStore, TheSameMoveSentTwiceIsMadeOnceAndAnOwnMoveCanBeTakenBack) {
    TwoPeople t;
    t.Open(database);
    const PlayerMove move = ChooseMove(t.game.mirror);
    t.ann.Send(Move(0, move));
    t.ann.Send(Move(0, move));
    ExpectMovedEverywhere({&t.ann, &t.bob, &t.watcher}, t.game, 1, &move);
    const Message again = t.ann.ReceiveSkippingSeats();
    ASSERT_EQ(again.type, MovedMessage);
    EXPECT_EQ(again.version, 1);

    // Ann takes her move back: everybody gets the game as it was, one version on.
    t.ann.Send(R"({"type":"undo","version":1})");
    UndoOnlineMove(t.game.mirror);
    EXPECT_EQ(t.game.mirror.version, 2);
    const int16_t seats[] = {1, 2, 0};
    int i = 0;
    for (Client* client : {&t.ann, &t.bob, &t.watcher}) ExpectStateOfMirror(client->ReceiveSkippingSeats(), t.game.mirror, seats[i++]);
    EXPECT_EQ(t.game.mirror.turn, 1);
    // Only once: a second take-back is refused.
    t.ann.Send(R"({"type":"undo","version":2})");
    EXPECT_EQ(t.ann.ReceiveSkippingSeats().type, RefusedMessage);
    t.PlayOneMove();
}

TEST_P(ServerOnEachStore, AnAddressHasItsLimitsOfConnectionsAndGames) {
    ServerProcess server;
    ASSERT_TRUE(server.Start(database, {"--connections-per-address", "3", "--games-per-hour", "1"}));
    Client a, b, c, d;
    ASSERT_TRUE(a.Connect(server.port));
    ASSERT_TRUE(b.Connect(server.port));
    ASSERT_TRUE(c.Connect(server.port));
    EXPECT_FALSE(d.Connect(server.port));
    CreateGame(a, {"Ann", "Bob"});
    b.Send(Create({"Cy", "Di"}));
    const Message refused = b.ReceiveSkippingSeats();
    EXPECT_EQ(refused.type, RefusedMessage);
    EXPECT_EQ(Text(refused.why.view()), "too many new games from this address, try again later");
    c.Send(Create({"Ann", "Ann"}));
    EXPECT_EQ(Text(c.ReceiveSkippingSeats().why.view()), "two players have the same name");
    // A connection closed makes room for another.
    a.Close();
    bool connected = false;
    for (int tries = 0; tries < 600 && !connected; ++tries) {
        connected = d.Connect(server.port);
        if (!connected) usleep(100000);
    }
    EXPECT_TRUE(connected);
}

// Behind a trusted proxy the limits count the client its header names, the last
// address of X-Forwarded-For that is no proxy's (what comes before may be forged by
// the client); from any other address the header changes nothing.
TEST(Server, TheLimitsCountTheClientATrustedProxyNamesAndNoOtherHeader) {
    struct Case {
        const char* header;
        bool connects;
        const char* why;
    };
    const struct {
        const char* trusted;  // a proxy's address: ours, or another
        std::vector<Case> cases;
    } servers[] = {
        {"127.0.0.1",
         {{"X-Forwarded-For: 198.51.100.1", true, "a first client"},
          {"X-Forwarded-For: 198.51.100.1", false, "the same client again"},
          {"X-Forwarded-For: 198.51.100.1, 198.51.100.2", true, "the proxy saw .2; the .1 before it is no proof"},
          {"X-Forwarded-For: 198.51.100.2", false, ".2 holds its connection already"},
          {"X-Forwarded-For: 198.51.100.3, 127.0.0.1", true, "a proxy behind a proxy"},
          {"X-Forwarded-For: 198.51.100.3", false, ".3 is the client behind both"},
          {"X-Real-IP: 198.51.100.4", true, "a proxy that tells X-Real-IP alone"},
          {"X-Forwarded-For: ::ffff:198.51.100.4", false, "the same address written for IPv6"}}},
        {"192.0.2.1",
         {{"X-Forwarded-For: 198.51.100.1", true, "a direct client, counted as itself"},
          {"X-Forwarded-For: 198.51.100.2", false, "another header changes nothing"},
          {"X-Real-IP: 198.51.100.3", false, "nor does X-Real-IP"}}},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.trusted);
        TemporaryFolder folder;
        ServerProcess process;
        ASSERT_TRUE(process.Start(folder.path / "games.db", {"--trusted-proxy", server.trusted,
                                                              "--connections-per-address", "1", "--games-per-hour", "1"}));
        std::vector<std::unique_ptr<Client>> clients;
        for (const Case& c : server.cases) {
            SCOPED_TRACE(c.why);
            clients.push_back(std::make_unique<Client>());
            EXPECT_EQ(clients.back()->Connect(process.port, c.header), c.connects);
        }
        // Behind the proxy a game counts against its client's address alone: the first
        // client may create one game, and another client one more.
        if (std::string_view(server.trusted) != "127.0.0.1") continue;
        CreateGame(*clients[0], {"Ann", "Bob"});
        clients[0]->Send(Create({"Cy", "Di"}));
        EXPECT_EQ(Text(clients[0]->ReceiveSkippingSeats().why.view()),
                  "too many new games from this address, try again later");
        CreateGame(*clients[2], {"Ed", "Flo"});
    }
}

// One request of the site, as a browser sends it: the status, the content type and
// the length told.
struct Answered {
    int status = 0;
    std::string type;
    std::string length;
};

Answered Get(int port, const std::string& target, http::verb verb = http::verb::get) {
    net::io_context context;
    beast::tcp_stream stream(context);
    beast::error_code error;
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
    if (error) return {};
    http::request<http::empty_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.skip(verb == http::verb::head);  // no body follows the answer to HEAD
    http::read(stream, buffer, parser, error);
    if (error) return {};
    const auto& response = parser.get();
    return {static_cast<int>(response.result_int()), std::string(response[http::field::content_type]),
            std::string(response[http::field::content_length])};
}

TEST(Server, TheSiteIsServedAndNothingBesideIt) {
    TemporaryFolder folder;
    const std::filesystem::path site = folder.path / "site";
    std::filesystem::create_directories(site / "icons");
    for (const char* name : {"index.html", "index.js", "index.wasm", "icons/icon-192.png", "manifest.webmanifest",
                             "data.json", ".hidden"})
        std::ofstream(site / name) << "x";
    std::ofstream(folder.path / "secret.txt") << "secret";
    std::filesystem::create_symlink(folder.path / "secret.txt", site / "link.txt");
    ServerProcess server;
    ASSERT_TRUE(server.Start(folder.path / "games.db", {"--site", site.string()}));
    struct Case {
        const char* target;
        int status;
        const char* type;
    };
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/index.html?v=2", 200, "text/html; charset=utf-8"},
        {"/index.js", 200, "text/javascript; charset=utf-8"},
        {"/index.wasm", 200, "application/wasm"},
        {"/icons/icon-192.png", 200, "image/png"},
        {"/manifest.webmanifest", 200, "application/manifest+json"},
        {"/data.json", 200, "application/json"},
        {"/../secret.txt", 404, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr},
        {"/icons/../../secret.txt", 404, nullptr},
        {"/link.txt", 404, nullptr},
        {"/.hidden", 404, nullptr},
        {"/missing.html", 404, nullptr},
        {"/icons", 404, nullptr},
        {"/index.html%00.png", 404, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Answered answer = Get(server.port, c.target);
        EXPECT_EQ(answer.status, c.status);
        if (c.type) {
            EXPECT_EQ(answer.type, c.type);
            EXPECT_EQ(answer.length, "1");
        }
    }
    const Answered head = Get(server.port, "/index.wasm", http::verb::head);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.type, "application/wasm");
    EXPECT_EQ(head.length, "1");
    EXPECT_EQ(Get(server.port, "/index.html", http::verb::post).status, 405);
}

}  // namespace

namespace {

// The server run with the options, its standard output and error in files of the
// folder; its exit code.
int RunWithOptions(const TemporaryFolder& folder, const std::string& options, std::string& out, std::string& err) {
    const std::filesystem::path outFile = folder.path / "out", errFile = folder.path / "err";
    const std::string command = std::string(ZIRVANEL_SERVER) + " " + options + " >" + outFile.string() + " 2>" +
                                errFile.string();
    const int status = std::system(command.c_str());
    auto slurp = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    out = slurp(outFile);
    err = slurp(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Server, ItsOptionsAreToldByHelp) {
    TemporaryFolder folder;
    std::string out, err;
    EXPECT_EQ(RunWithOptions(folder, "--help", out, err), 0);
    for (const char* option : {"--port", "--address", "--site", "--db", "postgresql://", "--away-seconds",
                               "--connections-per-address", "--games-per-hour", "--trusted-proxy", "--redis",
                               "ZIRVANEL_REDIS_PASSWORD", "--help"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_EQ(err, "");
    const struct {
        const char* options;
        const char* why;
    } refused[] = {
        {"--bogus", "unknown option"},
        {"--port", "missing value"},
        {"--port 65536", "not a port"},
        {"--away-seconds 0", "not a count of seconds"},
        {"--away-seconds=x", "not a count of seconds"},
        {"--trusted-proxy 300.1.2.3", "not an address"},
        {"--trusted-proxy=localhost", "not an address"},
        // Several nodes share their games through PostgreSQL, never a file.
        {"--redis redis://127.0.0.1:6379", "--redis needs the nodes' shared database"},
        {"--db games.db --redis redis://127.0.0.1:6379", "--redis needs the nodes' shared database"},
        {"--db postgresql://a@127.0.0.1/b --redis 127.0.0.1:6379", "not a redis://HOST:PORT address"},
        {"--db postgresql://a@127.0.0.1/b --redis redis://127.0.0.1:0", "not a redis://HOST:PORT address"},
        {"--db postgresql://a@127.0.0.1/b --redis redis://:6379", "not a redis://HOST:PORT address"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(RunWithOptions(folder, c.options, out, err), 2);
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_NE(err.find("Usage: zirvanel-server"), std::string::npos);
    }
    // A database that cannot be made: exit code 1, and why.
    EXPECT_EQ(RunWithOptions(folder, "--port 0 --db " + (folder.path / "none" / "games.db").string(), out, err), 1);
    EXPECT_NE(err.find("database"), std::string::npos) << err;
    // Nor a PostgreSQL server that does not answer.
    EXPECT_EQ(RunWithOptions(folder, "--port 0 --db postgresql://zirvanel@127.0.0.1:1/games", out, err), 1);
    EXPECT_NE(err.find("database: cannot connect"), std::string::npos) << err;
}

}  // namespace

#include <sqlite3.h>

namespace {

// The version of the layout of an SQLite file; -1 when it has none.
int64_t LayoutVersionOf(const std::filesystem::path& file) {
    sqlite3* database = nullptr;
    sqlite3_stmt* read = nullptr;
    int64_t version = -1;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(database, "SELECT version FROM schema_version", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int64(read, 0);
    sqlite3_finalize(read);
    sqlite3_close(database);
    return version;
}

// A file made by the server before its layout had a version: two games, one of Ann and
// Zoé thirteen changes on (a take-back among them), one of Cy, a computer and Éloïse
// not begun.
TEST(Server, AFileMadeBeforeTheVersionTableIsUpgradedInPlace) {
    TemporaryFolder folder;
    const std::filesystem::path database = folder.path / "games.db";
    std::filesystem::copy_file(std::filesystem::path(ZIRVANEL_SOURCE_DIR) / "tests/server/data/games-before-versions.db",
                               database);
    EXPECT_EQ(LayoutVersionOf(database), -1);
    ServerProcess server;
    ASSERT_TRUE(server.Start(database));
    EXPECT_NE(server.lines.find("2 games"), std::string::npos) << server.lines;
    EXPECT_EQ(LayoutVersionOf(database), 1);

    Game game;
    game.created.game = Secret("7e059b83c40fe6b72841c30a2d1b52e0");
    game.created.tokens[1] = Secret("9f21fe2e73855614482af9f1d72515e3");
    game.created.tokens[2] = Secret("be5926c6f3812da9576894f228eb5664");
    NameTable names{};
    ASSERT_TRUE(ReadName("Ann", names[1]) && ReadName("Zoé", names[2]));
    StartOnlineGame(game.mirror, 2, names);
    game.mirror.id = game.created.game;
    const char* changes[][2] = {{"1", "4 61 "},   {"1", ""},       {"1", "4 61 "},    {"2", "12 65 "}, {"1", "1 4 63 "},
                                {"2", "11 64 62 "}, {"1", "5 64 "}, {"2", "14 12 78 "}, {"1", "42 87 "}, {"2", "16 71 "},
                                {"1", "47 42 104 "}, {"2", "13 94 "}, {"1", "60 96 111 "}};
    for (const auto& change : changes) {
        const int64_t version = game.mirror.version + 1;
        ASSERT_TRUE(ReplayStoredChange(game.mirror, version, version == 2 ? UndoChange : MoveChange, std::atoi(change[0]),
                                       change[1]));
    }
    Client zoe;
    ASSERT_TRUE(zoe.Connect(server.port));
    zoe.Send(Join(game.created.game, game.created.tokens[2]));
    const Message state = zoe.ReceiveSkippingSeats();
    ExpectStateOfMirror(state, game.mirror, 2);
    EXPECT_EQ(state.version, 13);
    EXPECT_EQ(state.names[2], names[2]);
    // The game goes on, and is there after a restart.
    const PlayerMove move = ChooseMove(game.mirror);
    zoe.Send(Move(game.mirror.version, move));
    ExpectMovedEverywhere({&zoe}, game, 2, &move);
    Client look;
    ASSERT_TRUE(look.Connect(server.port));
    look.Send(Watch(Secret("861882b7bc3f8ed0378179524d6500a3"), Secret("37b6f390fe95b0920836ec7edd166e33")));
    const Message other = look.ReceiveSkippingSeats();
    ASSERT_EQ(other.type, StateMessage);
    EXPECT_EQ(other.players, 3);
    EXPECT_EQ(other.version, 0);
    EXPECT_TRUE(other.seats[2].computer);
    server.Stop(SIGKILL);
    server = ServerProcess();
    ASSERT_TRUE(server.Start(database));
    ASSERT_TRUE(zoe.Connect(server.port));
    zoe.Send(Join(game.created.game, game.created.tokens[2]));
    ExpectStateOfMirror(zoe.ReceiveSkippingSeats(), game.mirror, 2);
    server.Stop(SIGTERM);

    // A file of a newer server is left as it is, and the server says why it stops.
    sqlite3* newer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &newer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(newer, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(newer);
    std::string out, err;
    EXPECT_EQ(RunWithOptions(folder, "--port 0 --db " + database.string(), out, err), 1);
    EXPECT_NE(err.find("of a newer server"), std::string::npos) << err;
    EXPECT_EQ(LayoutVersionOf(database), 99);
}

// ---- Several nodes on one PostgreSQL and one Redis --------------------------------

// Three server nodes sharing one PostgreSQL cluster and one Redis server, each test's
// own; a node may be killed and another started in its place.
struct ThreeNodes {
    PostgresCluster cluster;
    RedisServer redis;
    ServerProcess nodes[3];

    void Open() {
        StartEngines();
        for (ServerProcess& node : nodes) ASSERT_TRUE(node.Start(cluster.Address(), {"--redis", redis.Address()}));
    }
    void StartEngines() {
        const std::string why = cluster.Start();
        ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
        const std::string redisWhy = redis.Start();
        ASSERT_EQ(redisWhy, "") << "no Redis server for the test";
    }

    // The game as the database keeps it.
    OnlineGame Stored(const Secret& id) {
        OnlineGame game;
        EXPECT_TRUE(OpenGameStore(cluster.Address().c_str()));
        EXPECT_TRUE(LoadStoredGame(id.view(), game));
        CloseGameStore();
        return game;
    }

    // The database holds the game as its clients saw it played.
    void ExpectKeptAsPlayed(const Game& game) {
        const OnlineGame stored = Stored(game.created.game);
        EXPECT_EQ(stored.version, game.mirror.version);
        EXPECT_EQ(stored.board, game.mirror.board);
    }
};

// The client joins the seat (or watches the game, seat 0) on its node, and is given
// the game; the seats its state tells are the last it has been told.
void Enter(Client& client, const Game& game, int16_t seat) {
    client.Send(seat > 0 ? Join(game.created.game, game.created.tokens[seat]) : Watch(game.created.game, game.created.key));
    const Message state = client.ReceiveSkippingSeats();
    ExpectStateOfMirror(state, game.mirror, seat);
    client.lastSeats.type = SeatsMessage;
    client.lastSeats.seats = state.seats;
}

// Waits until every client has been told that each of the game's person seats has a
// connection: the news of each node reaches every other.
void AwaitEverybodySeated(std::vector<Client*> clients, const OnlineGame& mirror) {
    for (Client* client : clients)
        EXPECT_TRUE(client->AwaitSeats([&mirror](const SeatTable& seats) {
            for (int i = 1; i <= mirror.playerCount; ++i)
                if (mirror.level[i] == 0 && !seats[i].connected) return false;
            return true;
        }));
}

// A game of Ann and Bob made by Ann, each seated on a node of his own and a watcher on
// the third, everybody told that both seats are connected.
void SeatOnThreeNodes(ThreeNodes& t, Client& ann, Client& bob, Client& watcher, Game& game) {
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    ASSERT_TRUE(watcher.Connect(t.nodes[2].port));
    game = CreateGame(ann, {"Ann", "Bob"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    Enter(watcher, game, 0);
    AwaitEverybodySeated({&ann, &bob, &watcher}, game.mirror);
}

// A client's news of the move that made the mirror's version: the moved message, or
// when lenient, the game's whole state holding it, for the seat given (a node that
// reads a game again, after a takeover or news it missed, tells its clients the game as
// it is, which then answers a move sent meanwhile: its moved news is not told again).
void ExpectToldOfMove(const Message& told, const OnlineGame& after, int16_t player, const PlayerMove& move, bool lenient,
                      int16_t seat) {
    if (lenient && told.type == StateMessage) return ExpectStateOfMirror(told, after, seat);
    ASSERT_EQ(told.type, MovedMessage) << told.why.view();
    EXPECT_EQ(told.version, after.version);
    EXPECT_EQ(told.player, player);
    EXPECT_TRUE(SameHoles(told.move, move));
    EXPECT_EQ(told.turn, after.turn);
}

// The player on turn's move (the computer's choice) sent by his client, no faster than
// the server's allowance, seen by the others. A refusal fails the test, unless
// refusals are collected (a node, Redis or PostgreSQL away): the move is then sent
// again a little later, until it is made, and the game's state that holds it may stand
// for the moved news.
void PlayMoveFrom(Client& mover, Game& game, std::vector<Client*> others, std::vector<std::string>* refusals = nullptr) {
    static std::map<Client*, std::chrono::steady_clock::time_point> lastSent;
    const int16_t player = game.mirror.turn;
    const PlayerMove move = ChooseMove(game.mirror);
    OnlineGame after = game.mirror;
    Reason why;
    ASSERT_TRUE(CheckOnlineMove(after, player, move, why)) << why.view();
    MakeOnlineMove(after, player, move);
    Message answer;
    for (int attempt = 0; attempt < 600; ++attempt) {
        std::this_thread::sleep_until(lastSent[&mover] + std::chrono::milliseconds(2000 / MessagesPerSecond));
        lastSent[&mover] = std::chrono::steady_clock::now();
        mover.Send(Move(game.mirror.version, move));
        answer = mover.ReceiveSkippingSeats();
        if (answer.type != RefusedMessage) break;
        if (!refusals) break;
        refusals->push_back(Text(answer.why.view()));
        usleep(100000);
    }
    const bool lenient = refusals != nullptr;
    ExpectToldOfMove(answer, after, player, move, lenient, player);
    for (Client* other : others) {
        const Message told = other->ReceiveSkippingSeats();
        ExpectToldOfMove(told, after, player, move, lenient, told.seat);
    }
    game.mirror = after;
}

// Each refusal one of those a client may meet while a node, Redis or PostgreSQL is
// away: none of them says the move was made.
void ExpectOnlyWaitRefusals(const std::vector<std::string>& refusals) {
    for (const std::string& why : refusals)
        EXPECT_TRUE(why == "the game is changing servers, try again" || why == "the server cannot keep the move" ||
                    why == "the server cannot reach the game's owner, try again" ||
                    why == "the game's owner does not answer, try again")
            << why;
}

TEST(ServerNodes, ThePlayersOfOneGameOnThreeNodesPlayItToItsEnd) {
    ThreeNodes t;
    t.Open();
    Client ann, bob, cid, watcher;
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    ASSERT_TRUE(cid.Connect(t.nodes[2].port));
    ASSERT_TRUE(watcher.Connect(t.nodes[1].port));
    Game game = CreateGame(ann, {"Ann", "Bob", "Cid"});
    Client* seat[] = {nullptr, &ann, &bob, &cid};
    for (int16_t i = 1; i <= 3; ++i) Enter(*seat[i], game, i);
    Enter(watcher, game, 0);
    AwaitEverybodySeated({&ann, &bob, &cid, &watcher}, game.mirror);
    ASSERT_FALSE(testing::Test::HasFailure());

    // Bob takes his move back from a node that does not own the game: everybody gets
    // the game as it was, one version on.
    PlayMoveFrom(ann, game, {&bob, &cid, &watcher});
    PlayMoveFrom(bob, game, {&ann, &cid, &watcher});
    bob.Send(R"({"type":"undo","version":)" + std::to_string(game.mirror.version) + "}");
    UndoOnlineMove(game.mirror);
    const int16_t seen[] = {1, 2, 3, 0};
    int i = 0;
    for (Client* client : {&ann, &bob, &cid, &watcher}) ExpectStateOfMirror(client->ReceiveSkippingSeats(), game.mirror, seen[i++]);
    ASSERT_FALSE(testing::Test::HasFailure());

    // Every move, from whichever node, seen by everybody on every node in its order.
    for (int moves = 0; game.mirror.turn != 0 && moves < LongestGame && !testing::Test::HasFailure(); ++moves) {
        Client& mover = *seat[game.mirror.turn];
        std::vector<Client*> others = {&watcher};
        for (int16_t i = 1; i <= 3; ++i)
            if (seat[i] != &mover) others.push_back(seat[i]);
        PlayMoveFrom(mover, game, others);
    }
    ASSERT_EQ(game.mirror.turn, 0);

    // A move on a node that does not own the game is refused there as on the owner's.
    bob.Send(Move(game.mirror.version, game.mirror.moves.back().move));
    const Message refused = bob.ReceiveSkippingSeats();
    EXPECT_EQ(refused.type, RefusedMessage);
    EXPECT_EQ(Text(refused.why.view()), "finished game");

    t.ExpectKeptAsPlayed(game);
    Client late;
    ASSERT_TRUE(late.Connect(t.nodes[2].port));
    Enter(late, game, 0);
    // Each node stops cleanly, its lease given up.
    for (ServerProcess& node : t.nodes) EXPECT_EQ(node.Stop(SIGTERM), 0);
}

// The node that owns a game killed in the middle of it: its clients come back on
// another node, a move sent meanwhile is refused until another node has taken the game
// over, every acknowledged move is there, and the computer's seat is played again.
TEST(ServerNodes, TheGameOfAKilledNodeGoesOnFromAnother) {
    ThreeNodes t;
    t.Open();
    Client creator, ann, bob, watcher;
    ASSERT_TRUE(creator.Connect(t.nodes[0].port));
    ASSERT_TRUE(ann.Connect(t.nodes[1].port));
    ASSERT_TRUE(bob.Connect(t.nodes[2].port));
    ASSERT_TRUE(watcher.Connect(t.nodes[0].port));
    Game game = CreateGame(creator, {"Ann", "Bob", "*2"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    Enter(watcher, game, 0);
    AwaitEverybodySeated({&ann, &bob, &watcher}, game.mirror);
    auto playRound = [&](std::vector<std::string>* refusals) {
        PlayMoveFrom(ann, game, {&bob, &watcher}, refusals);
        PlayMoveFrom(bob, game, {&ann, &watcher}, refusals);
        ExpectMovedEverywhere({&ann, &bob, &watcher}, game, 3, nullptr);
    };
    for (int round = 0; round < 3; ++round) playRound(nullptr);
    ASSERT_FALSE(testing::Test::HasFailure());

    // Killed with Ann on turn; the watcher comes back on a live node.
    t.nodes[0].Stop(SIGKILL);
    ASSERT_TRUE(watcher.Connect(t.nodes[2].port));
    Enter(watcher, game, 0);
    std::vector<std::string> refusals;
    playRound(&refusals);
    EXPECT_FALSE(refusals.empty());  // the game had no owner for a while
    ExpectOnlyWaitRefusals(refusals);
    playRound(nullptr);
    ASSERT_FALSE(testing::Test::HasFailure());

    // A node started in the dead one's place serves the game too.
    t.nodes[0] = ServerProcess();
    ASSERT_TRUE(t.nodes[0].Start(t.cluster.Address(), {"--redis", t.redis.Address()}));
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    Enter(ann, game, 1);
    AwaitEverybodySeated({&ann}, game.mirror);
    refusals.clear();
    playRound(&refusals);
    ExpectOnlyWaitRefusals(refusals);
    t.ExpectKeptAsPlayed(game);
}

// Redis killed and started again on its port: the owner's own client is told of a move
// made meanwhile, a client of another node is refused his, and once the nodes are
// linked again every client is given the game as the database has it.
TEST(ServerNodes, NothingAcknowledgedIsLostWhileRedisIsRestarted) {
    ThreeNodes t;
    t.Open();
    Client ann, bob, watcher;
    Game game;
    ASSERT_NO_FATAL_FAILURE(SeatOnThreeNodes(t, ann, bob, watcher, game));
    Client* seat[] = {nullptr, &ann, &bob};
    for (int moves = 0; moves < 4 || game.mirror.turn != 1; ++moves)
        PlayMoveFrom(*seat[game.mirror.turn], game, {&watcher, seat[3 - game.mirror.turn]});
    ASSERT_FALSE(testing::Test::HasFailure());

    t.redis.Kill();
    // Ann's node owns the game: her move is kept and told to her.
    PlayMoveFrom(ann, game, {});
    // Bob's node cannot reach the owner: his move is refused, not lost.
    ASSERT_EQ(game.mirror.turn, 2);
    bob.Send(Move(game.mirror.version, ChooseMove(game.mirror)));
    const Message refused = bob.ReceiveSkippingSeats();
    ASSERT_EQ(refused.type, RefusedMessage);
    ExpectOnlyWaitRefusals({Text(refused.why.view())});

    ASSERT_TRUE(t.redis.StartAgain());
    // Linked again, the nodes give their clients the game as it is: Ann's move there.
    ExpectStateOfMirror(bob.ReceiveSkippingSeats(), game.mirror, 2);
    ExpectStateOfMirror(watcher.ReceiveSkippingSeats(), game.mirror, 0);
    std::vector<std::string> refusals;
    for (int moves = 0; moves < 4; ++moves)
        PlayMoveFrom(*seat[game.mirror.turn], game, {&watcher, seat[3 - game.mirror.turn]}, &refusals);
    ExpectOnlyWaitRefusals(refusals);
    t.ExpectKeptAsPlayed(game);
}

// PostgreSQL stopped and started again under three nodes: a move is refused with a
// word that says so while it is down, wherever it is sent, and play goes on by itself
// once it is back, every acknowledged move kept.
TEST(ServerNodes, MovesAreRefusedWhilePostgresIsDownAndPlayResumes) {
    ThreeNodes t;
    t.Open();
    Client ann, bob, watcher;
    Game game;
    ASSERT_NO_FATAL_FAILURE(SeatOnThreeNodes(t, ann, bob, watcher, game));
    Client* seat[] = {nullptr, &ann, &bob};
    for (int moves = 0; moves < 3; ++moves)
        PlayMoveFrom(*seat[game.mirror.turn], game, {&watcher, seat[3 - game.mirror.turn]});
    ASSERT_FALSE(testing::Test::HasFailure());

    ASSERT_TRUE(t.cluster.Stop());
    // Bob is on turn: his move goes to the node of the game's owner, which refuses it.
    ASSERT_EQ(game.mirror.turn, 2);
    bob.Send(Move(game.mirror.version, ChooseMove(game.mirror)));
    const Message refused = bob.ReceiveSkippingSeats();
    ASSERT_EQ(refused.type, RefusedMessage);
    EXPECT_EQ(Text(refused.why.view()), "the server cannot keep the move");
    // Down for longer than a lease: the owner stops acting as one, and still nothing
    // is made.
    ASSERT_TRUE(t.nodes[0].AwaitOutput("lease ran out"));
    bob.Send(Move(game.mirror.version, ChooseMove(game.mirror)));
    const Message still = bob.ReceiveSkippingSeats();
    ASSERT_EQ(still.type, RefusedMessage);
    ExpectOnlyWaitRefusals({Text(still.why.view())});

    ASSERT_TRUE(t.cluster.StartAgain());
    std::vector<std::string> refusals;
    for (int moves = 0; moves < 4; ++moves)
        PlayMoveFrom(*seat[game.mirror.turn], game, {&watcher, seat[3 - game.mirror.turn]}, &refusals);
    ExpectOnlyWaitRefusals(refusals);
    t.ExpectKeptAsPlayed(game);
}

// A person's connection on another node counts for his seat: he is not played for while
// it lasts, and once his node is killed (its connections never said goodbye) he is
// away, and the computer plays for him.
TEST(ServerNodes, ASeatConnectedOnAnotherNodeCountsUntilThatNodeDies) {
    ThreeNodes t;
    t.StartEngines();
    for (ServerProcess& node : t.nodes)
        ASSERT_TRUE(node.Start(t.cluster.Address(), {"--redis", t.redis.Address(), "--away-seconds", "1"}));
    Client ann, bob;
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    Game game = CreateGame(ann, {"Ann", "Bob"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    AwaitEverybodySeated({&ann, &bob}, game.mirror);
    // On his turn for longer than the away time, he still plays it himself.
    PlayMoveFrom(ann, game, {&bob});
    usleep(1500000);
    PlayMoveFrom(bob, game, {&ann});
    PlayMoveFrom(ann, game, {&bob});
    ASSERT_FALSE(testing::Test::HasFailure());

    t.nodes[1].Stop(SIGKILL);
    EXPECT_TRUE(ann.AwaitSeats([](const SeatTable& seats) { return !seats[2].connected; }));
    ExpectMovedEverywhere({&ann}, game, 2, nullptr);
    EXPECT_TRUE(ann.lastSeats.seats[2].away && ann.lastSeats.seats[2].computer);
}

// A node's count of the connections at a seat, told once and never again (its news of
// them leaving lost on the way): the owner counts them only for a while, and its
// players are told the seat is empty again, while the seat of a player whose node
// keeps telling it stays connected.
TEST(ServerNodes, ASeatCountThatIsNotToldAgainStopsCounting) {
    ThreeNodes t;
    t.Open();
    Client ann, bob;
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    Game game = CreateGame(ann, {"Ann", "Bob", "Cid"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    for (Client* client : {&ann, &bob})
        EXPECT_TRUE(client->AwaitSeats([](const SeatTable& seats) { return seats[1].connected && seats[2].connected; }));
    EXPECT_FALSE(ann.lastSeats.seats[3].connected);

    ASSERT_EQ(t.redis.Publish("zirvanel:owner:" + Text(game.created.game.view()), "P lostnode 0 0 1"), 1);
    EXPECT_TRUE(ann.AwaitSeats([](const SeatTable& seats) { return seats[3].connected; }));
    EXPECT_TRUE(bob.AwaitSeats([](const SeatTable& seats) { return seats[3].connected; }));
    for (Client* client : {&ann, &bob})
        EXPECT_TRUE(client->AwaitSeats([](const SeatTable& seats) { return !seats[3].connected; }));
    EXPECT_TRUE(ann.lastSeats.seats[1].connected && ann.lastSeats.seats[2].connected);
    EXPECT_TRUE(bob.lastSeats.seats[1].connected && bob.lastSeats.seats[2].connected);
}

// The node owning a game stopped (not killed: Redis still counts it as listening)
// while a move is sent on to it: the move is refused "try again" rather than left
// unanswered, and is made once another node has taken the game over. The stopped node,
// going on again, makes none of the moves it was sent meanwhile and tells nobody of
// them; its own player is given the game as it is, and plays on through the new owner.
TEST(ServerNodes, AMoveSentToAnOwnerThatStoppedIsAnsweredAndMadeByTheNext) {
    ThreeNodes t;
    t.Open();
    Client ann, bob;
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    Game game = CreateGame(ann, {"Ann", "Bob"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    AwaitEverybodySeated({&ann, &bob}, game.mirror);
    PlayMoveFrom(ann, game, {&bob});
    ASSERT_FALSE(testing::Test::HasFailure());

    ASSERT_EQ(kill(t.nodes[0].pid, SIGSTOP), 0);
    bob.Send(Move(game.mirror.version, ChooseMove(game.mirror)));
    const Message unanswered = bob.ReceiveSkippingSeats();
    ASSERT_EQ(unanswered.type, RefusedMessage);
    EXPECT_EQ(Text(unanswered.why.view()), "the game's owner does not answer, try again");
    std::vector<std::string> refusals;
    PlayMoveFrom(bob, game, {}, &refusals);
    ExpectOnlyWaitRefusals(refusals);
    ASSERT_FALSE(testing::Test::HasFailure());

    ASSERT_EQ(kill(t.nodes[0].pid, SIGCONT), 0);
    ExpectStateOfMirror(ann.ReceiveSkippingSeats(), game.mirror, 1);
    refusals.clear();
    PlayMoveFrom(ann, game, {&bob}, &refusals);
    PlayMoveFrom(bob, game, {&ann}, &refusals);
    ExpectOnlyWaitRefusals(refusals);
    t.ExpectKeptAsPlayed(game);
}

// Of two nodes that both believe they own a game, only one can keep a change of each
// version: a change written by another under the owner's feet makes the owner's own of
// that version refused, and the owner and the other nodes read the game again.
TEST(ServerNodes, TheChangesVersionKeyLetsOneWriterThroughAndTheOthersCatchUp) {
    ThreeNodes t;
    t.Open();
    Client ann, bob;
    ASSERT_TRUE(ann.Connect(t.nodes[0].port));
    ASSERT_TRUE(bob.Connect(t.nodes[1].port));
    Game game = CreateGame(ann, {"Ann", "Bob"});
    Enter(ann, game, 1);
    Enter(bob, game, 2);
    AwaitEverybodySeated({&ann, &bob}, game.mirror);
    PlayMoveFrom(ann, game, {&bob});
    ASSERT_FALSE(testing::Test::HasFailure());

    // Bob's next move, as another writer keeps it.
    PlayerMove moves[MaxPlayerMoves];
    const int count = ListPlayerMoves(game.mirror.board, game.mirror.branchOwner, 2, moves, MaxPlayerMoves);
    ASSERT_GE(count, 2);
    PGconn* other = PQconnectdb(t.cluster.Address().c_str());
    const std::string version = std::to_string(game.mirror.version + 1);
    const std::string holes = StoredHoles(MoveChange, moves[0]);
    const std::string id(game.created.game.view());
    const char* values[] = {id.c_str(), version.c_str(), "1", "2", holes.c_str()};
    PGresult* written = PQexecParams(other, "INSERT INTO changes(game, version, kind, player, holes) VALUES($1,$2,$3,$4,$5)",
                                     5, nullptr, values, nullptr, nullptr, 0);
    EXPECT_EQ(PQresultStatus(written), PGRES_COMMAND_OK) << PQerrorMessage(other);
    PQclear(written);
    // A second row of that version is refused by the database itself.
    written = PQexecParams(other, "INSERT INTO changes(game, version, kind, player, holes) VALUES($1,$2,$3,$4,$5)", 5,
                           nullptr, values, nullptr, nullptr, 0);
    EXPECT_EQ(PQresultStatus(written), PGRES_FATAL_ERROR);
    EXPECT_STREQ(PQresultErrorField(written, PG_DIAG_SQLSTATE), "23505");  // unique_violation
    PQclear(written);
    PQfinish(other);

    // Bob's own, other move of that version is refused, and both are given the game
    // with the one kept.
    bob.Send(Move(game.mirror.version, moves[1]));
    const Message refused = bob.ReceiveSkippingSeats();
    ASSERT_EQ(refused.type, RefusedMessage);
    EXPECT_EQ(Text(refused.why.view()), "the server cannot keep the move");
    MakeOnlineMove(game.mirror, 2, moves[0]);
    ExpectStateOfMirror(ann.ReceiveSkippingSeats(), game.mirror, 1);
    ExpectStateOfMirror(bob.ReceiveSkippingSeats(), game.mirror, 2);
    PlayMoveFrom(ann, game, {&bob});
    t.ExpectKeptAsPlayed(game);
}

// A game made by a server alone on the database goes on once several nodes serve it
// in its place: a node takes it, with its computer seat.
TEST(ServerNodes, AGameOfAServerThatWasAloneIsTakenByTheNodes) {
    ThreeNodes t;
    t.StartEngines();
    ServerProcess alone;
    ASSERT_TRUE(alone.Start(t.cluster.Address()));
    Client ann;
    ASSERT_TRUE(ann.Connect(alone.port));
    Game game = CreateGame(ann, {"Ann", "*2"});
    Enter(ann, game, 1);
    PlayMoveFrom(ann, game, {});
    ExpectMovedEverywhere({&ann}, game, 2, nullptr);
    ASSERT_FALSE(testing::Test::HasFailure());
    EXPECT_EQ(alone.Stop(SIGTERM), 0);
    // Made an hour ago.
    PGconn* admin = PQconnectdb(t.cluster.Address().c_str());
    PGresult* aged = PQexec(admin, "UPDATE games SET created = created - 3600");
    EXPECT_EQ(PQresultStatus(aged), PGRES_COMMAND_OK) << PQerrorMessage(admin);
    PQclear(aged);
    PQfinish(admin);

    for (ServerProcess& node : t.nodes) ASSERT_TRUE(node.Start(t.cluster.Address(), {"--redis", t.redis.Address()}));
    ASSERT_TRUE(ann.Connect(t.nodes[2].port));
    Enter(ann, game, 1);
    std::vector<std::string> refusals;
    for (int round = 0; round < 3; ++round) {
        PlayMoveFrom(ann, game, {}, &refusals);
        ExpectMovedEverywhere({&ann}, game, 2, nullptr);
        ASSERT_FALSE(testing::Test::HasFailure());
    }
    ExpectOnlyWaitRefusals(refusals);
}

}  // namespace
