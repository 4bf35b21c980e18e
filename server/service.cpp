// The server's network side and its rooms: one room a game, with the connections
// that have joined or watch it. Everything here runs on the one network thread but
// the computer's thinking, which gets a copy of the game and posts its move back.
#include "server/service.h"

#include <sys/random.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/game_store.h"
#include "server/online_game.h"
#include "server/protocol.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A connection's whole HTTP request, headers included, and how long a slow one may take.
constexpr int MaxRequestBytes = 8192;
constexpr auto HttpTimeout = std::chrono::seconds(30);
// A WebSocket without a word for this long gets a ping; without an answer to it, it
// is closed.
constexpr auto IdleTimeout = std::chrono::seconds(60);
// Messages waiting to go out to one connection; a reader that slow is let go.
constexpr size_t MaxQueuedMessages = 1024;
// The computer's level for a person away on his turn.
constexpr int AwayLevel = 3;
// How long a computer's move the database refused waits before it is tried again.
constexpr auto StoreRetryWait = std::chrono::seconds(1);

class Connection;

struct Room {
    OnlineGame game;
    std::vector<std::weak_ptr<Connection>> members;  // seats and watchers
    OneBased<int, MaxPlayers> connections{};          // per seat
    OneBased<bool, MaxPlayers> away{};
    OneBased<Clock::time_point, MaxPlayers> leftAt{}; // when the seat's last connection went
    Clock::time_point turnStartedAt;
    Clock::time_point finishedAt;                     // or loaded again once finished
    // Nobody counts as away until somebody has sat down at the game (its creator
    // joining his seat, or anybody after a restart): a game just made waits for him.
    bool seated = false;
    std::unique_ptr<net::steady_timer> awayTimer;
    bool thinking = false;                            // the computer is on this game's turn
    // A change waits for its commit (nothing else changes the game until then), and
    // the moves and take-backs sent meanwhile wait for it, in their order.
    bool changing = false;
    std::deque<std::pair<std::weak_ptr<Connection>, Message>> waiting;
};

// ---- The program-wide state of the service --------------------------------------

ServerSettings settings;
net::io_context* network = nullptr;
std::unordered_map<std::string, Room> rooms;
std::map<std::string, int> connectionsOfAddress;
std::map<std::string, std::deque<Clock::time_point>> gamesOfAddress;
std::filesystem::path siteRoot;
bool stopping = false;

// ---- The computer's thread ------------------------------------------------------

struct ThinkingJob {
    std::string game;
    int64_t version;
    int16_t player;
    int level;
    OnlineGame copy;
};

struct ThinkingQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<ThinkingJob> jobs;
    bool stop = false;
} thinkingQueue;

void MakeComputerMove(const std::string& id, int64_t version, int16_t player, const PlayerMove& move);

// The computer's positions and its search are its own program-wide state: only this
// thread touches them.
void RunThinking() {
    auto memory = std::make_unique<PositionMemory>();
    for (;;) {
        ThinkingJob job;
        {
            std::unique_lock<std::mutex> hold(thinkingQueue.lock);
            thinkingQueue.wake.wait(hold, [] { return thinkingQueue.stop || !thinkingQueue.jobs.empty(); });
            if (thinkingQueue.stop) return;
            job = std::move(thinkingQueue.jobs.front());
            thinkingQueue.jobs.pop_front();
        }
        RememberOnlineGame(job.copy, *memory);
        const PlayerMove move = ChooseComputerMove(OnlineGamePosition(job.copy), job.level, *memory);
        net::post(*network, [id = std::move(job.game), version = job.version, player = job.player, move] {
            MakeComputerMove(id, version, player, move);
        });
    }
}

// ---- Secrets --------------------------------------------------------------------

Secret NewSecret() {
    unsigned char bytes[SecretBits / 8];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            std::perror("zirvanel-server: getrandom");
            std::abort();
        }
        got += static_cast<size_t>(n);
    }
    char text[SecretLength];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        text[2 * i] = "0123456789abcdef"[bytes[i] >> 4];
        text[2 * i + 1] = "0123456789abcdef"[bytes[i] & 15];
    }
    return Secret(std::string_view(text, SecretLength));
}

// ---- Connections over the WebSocket ---------------------------------------------

void LeaveRoom(Connection& connection);
void ReadClientText(const std::shared_ptr<Connection>& connection, std::string_view text);

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket&& socket, std::string address)
        : stream(std::move(socket)), address(std::move(address)), refilledAt(Clock::now()) {}
    ~Connection() {
        LeaveRoom(*this);
        if (--connectionsOfAddress[address] <= 0) connectionsOfAddress.erase(address);
    }

    void Accept(http::request<http::string_body> request) {
        stream.set_option(websocket::stream_base::timeout{std::chrono::seconds(30), IdleTimeout, true});
        // A move is told at once, not held back to be sent with a later one.
        beast::error_code ignored;
        beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);
        stream.read_message_max(MaxMessageBytes);
        stream.text(true);
        stream.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            if (!error) self->ReadNext();
        });
    }

    void Send(std::string text) {
        if (closing) return;
        if (queue.size() >= MaxQueuedMessages) return Close(websocket::close_code::policy_error);
        queue.push_back(std::move(text));
        if (queue.size() == 1) WriteNext();
    }

    void Send(const Message& message) { Send(WriteMessage(message)); }

    void Close(websocket::close_code code) {
        if (closing) return;
        closing = true;
        stream.async_close(code, [self = shared_from_this()](beast::error_code) {});
    }

    // Whether one more message may be read now: MessagesPerSecond on average.
    bool TakeMessageAllowance() {
        const Clock::time_point now = Clock::now();
        allowance += std::chrono::duration<double>(now - refilledAt).count() * MessagesPerSecond;
        if (allowance > MessageBurst) allowance = MessageBurst;
        refilledAt = now;
        if (allowance < 1) return false;
        allowance -= 1;
        return true;
    }

    std::string room;      // the game joined or watched, empty for none
    int16_t seat = 0;      // 0 for a watcher
    int refusedInARow = 0; // messages over the allowance
    const std::string& Address() const { return address; }

  private:
    void ReadNext() {
        stream.async_read(buffer, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) {
                // A message too big has closed the connection already (code 1009).
                self->closing = true;
                LeaveRoom(*self);
                return;
            }
            const std::string text = beast::buffers_to_string(self->buffer.data());
            self->buffer.consume(self->buffer.size());
            ReadClientText(self, text);
            if (!self->closing) self->ReadNext();
        });
    }

    void WriteNext() {
        stream.async_write(net::buffer(queue.front()), [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) {
                self->queue.clear();
                return;
            }
            self->queue.pop_front();
            if (!self->queue.empty()) self->WriteNext();
        });
    }

    websocket::stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    std::deque<std::string> queue;
    std::string address;
    double allowance = MessageBurst;
    Clock::time_point refilledAt;
    bool closing = false;
};

// ---- Rooms ----------------------------------------------------------------------

SeatTable SeatsOfRoom(const Room& room) {
    SeatTable seats{};
    for (int i = 1; i <= room.game.playerCount; ++i) {
        seats[i].connected = room.connections[i] > 0;
        seats[i].away = room.away[i];
        seats[i].computer = room.game.level[i] > 0 || room.away[i];
    }
    return seats;
}

// The connections still in the room (one that has gone to another game is let go).
template <typename Each>
void ForEachMember(Room& room, Each each) {
    std::vector<std::shared_ptr<Connection>> members;
    for (auto it = room.members.begin(); it != room.members.end();) {
        auto member = it->lock();
        if (member && member->room == room.game.id.view()) {
            members.push_back(std::move(member));
            ++it;
        } else {
            it = room.members.erase(it);
        }
    }
    for (const auto& member : members) each(*member);
}

void TellEveryone(Room& room, const Message& message) {
    const std::string text = WriteMessage(message);
    ForEachMember(room, [&text](Connection& member) { member.Send(text); });
}

void TellSeats(Room& room) {
    Message seats;
    seats.type = SeatsMessage;
    seats.players = room.game.playerCount;
    seats.seats = SeatsOfRoom(room);
    TellEveryone(room, seats);
}

void TellState(Room& room) {
    const SeatTable seats = SeatsOfRoom(room);
    ForEachMember(room, [&](Connection& member) { member.Send(OnlineGameState(room.game, member.seat, seats)); });
}

void Answer(Connection& connection, MessageType type, std::string_view why) {
    Message answer;
    answer.type = type;
    answer.why.assign(why);
    connection.Send(answer);
}

void PlanTurn(Room& room);

// When the seat on turn counts as away: its player gone for the whole time, on his turn.
Clock::time_point AwayFrom(const Room& room, int16_t seat) {
    return std::max(room.leftAt[seat], room.turnStartedAt) + std::chrono::seconds(settings.awaySeconds);
}

void OnAwayTimer(const std::string& id, int16_t seat) {
    const auto it = rooms.find(id);
    if (it == rooms.end()) return;
    Room& room = it->second;
    // A wait that ended as it was being set again is not the one that counts.
    if (room.game.turn != seat || room.connections[seat] > 0 || room.away[seat] || !room.seated ||
        Clock::now() < AwayFrom(room, seat))
        return;
    room.away[seat] = true;
    TellSeats(room);
    PlanTurn(room);
}

// What the turn needs: the computer's move for a computer seat or an away player's,
// or, for a person without a connection, the away rule's clock.
void PlanTurn(Room& room) {
    room.awayTimer->cancel();
    const int16_t seat = room.game.turn;
    if (seat == 0) return;
    const int level = room.game.level[seat] > 0 ? room.game.level[seat] : room.away[seat] ? AwayLevel : 0;
    if (level > 0) {
        if (room.thinking) return;
        room.thinking = true;
        {
            std::lock_guard<std::mutex> hold(thinkingQueue.lock);
            thinkingQueue.jobs.push_back({std::string(room.game.id.view()), room.game.version, seat, level, room.game});
        }
        thinkingQueue.wake.notify_one();
        return;
    }
    if (room.connections[seat] > 0 || !room.seated) return;
    room.awayTimer->expires_at(AwayFrom(room, seat));
    room.awayTimer->async_wait([id = std::string(room.game.id.view()), seat](beast::error_code error) {
        if (!error) OnAwayTimer(id, seat);
    });
}

Room& OpenRoom(OnlineGame&& game) {
    const std::string id(game.id.view());
    Room& room = rooms[id];
    room.game = std::move(game);
    room.awayTimer = std::make_unique<net::steady_timer>(*network);
    const Clock::time_point now = Clock::now();
    for (int i = 1; i <= MaxPlayers; ++i) room.leftAt[i] = now;
    room.turnStartedAt = now;
    return room;
}

// The game's last change, a move, as its moved message.
Message LastMoveOf(const OnlineGame& game) {
    Message moved;
    moved.type = MovedMessage;
    moved.version = game.version;
    moved.player = game.moves.back().player;
    moved.move = game.moves.back().move;
    moved.turn = game.turn;
    return moved;
}

// ---- Changes: kept first, then made, then told -----------------------------------
//
// A checked change waits for the changes of other games read in the same turn of the
// network loop, and all are committed together in one transaction; each game is then
// changed and its players told. Until its change is committed a game takes no other.

struct PendingChange {
    std::string room;
    std::weak_ptr<Connection> sender;  // told when it cannot be kept
    bool byComputer;
    StoredChange change;
};
std::vector<PendingChange> pendingChanges;
bool commitPlanned = false;

void CommitChanges();
void ReadChange(const std::shared_ptr<Connection>& connection, const Message& m);

void QueueChange(Room& room, const std::shared_ptr<Connection>& sender, ChangeKind kind, int16_t player,
                 const PlayerMove& move) {
    room.changing = true;
    PendingChange pending{std::string(room.game.id.view()), sender, sender == nullptr, {room.game.id, room.game.version + 1, kind, player, move}};
    pendingChanges.push_back(std::move(pending));
    if (!commitPlanned) {
        commitPlanned = true;
        net::post(*network, CommitChanges);
    }
}

void MakeMoveInRoom(Room& room, int16_t player, const PlayerMove& move, const std::shared_ptr<Connection>& sender = nullptr) {
    QueueChange(room, sender, MoveChange, player, move);
}

// A committed change made and told.
void MakeChange(Room& room, const StoredChange& change) {
    if (change.kind == MoveChange) {
        MakeOnlineMove(room.game, change.player, change.move);
        room.turnStartedAt = Clock::now();
        if (room.game.turn == 0) room.finishedAt = room.turnStartedAt;
        TellEveryone(room, LastMoveOf(room.game));
    } else {
        UndoOnlineMove(room.game);
        room.turnStartedAt = Clock::now();
        TellState(room);
    }
}

void CommitChanges() {
    commitPlanned = false;
    std::vector<PendingChange> batch;
    batch.swap(pendingChanges);
    std::vector<StoredChange> changes;
    changes.reserve(batch.size());
    for (const PendingChange& pending : batch) changes.push_back(pending.change);
    std::vector<bool> kept;
    StoreChanges(changes, kept);
    for (size_t i = 0; i < batch.size(); ++i) {
        const auto it = rooms.find(batch[i].room);
        if (it == rooms.end()) continue;
        Room& room = it->second;
        room.changing = false;
        if (kept[i]) {
            MakeChange(room, batch[i].change);
        } else if (const auto sender = batch[i].sender.lock()) {
            Answer(*sender, RefusedMessage,
                   batch[i].change.kind == MoveChange ? "the server cannot keep the move" : "the server cannot keep the take-back");
        }
        if (kept[i] || !batch[i].byComputer) {
            PlanTurn(room);
        } else {
            // A computer's move the database refused (down, or restarting): the computer
            // is asked again in a while, whoever is connected.
            room.awayTimer->expires_after(StoreRetryWait);
            room.awayTimer->async_wait([id = batch[i].room](beast::error_code error) {
                const auto again = rooms.find(id);
                if (!error && again != rooms.end()) PlanTurn(again->second);
            });
        }
        // The messages that waited, until one of them changes the game again.
        while (!room.waiting.empty() && !room.changing) {
            const auto [who, m] = std::move(room.waiting.front());
            room.waiting.pop_front();
            if (const auto connection = who.lock()) ReadChange(connection, m);
        }
    }
}

// The room of a game: the one in memory, or a finished game's brought back from the
// database; null for none.
Room* FindRoom(const std::string& id) {
    const auto it = rooms.find(id);
    if (it != rooms.end()) return &it->second;
    OnlineGame game;
    if (!LoadStoredGame(id, game)) return nullptr;
    Room& room = OpenRoom(std::move(game));
    room.finishedAt = Clock::now();
    return &room;
}

// Finished games that nobody has followed for settings.finishedSeconds leave the
// memory (they stay in the database); looked for four times as often.
void ForgetFinishedGames(net::steady_timer& timer) {
    const Clock::time_point now = Clock::now();
    int forgotten = 0;
    for (auto it = rooms.begin(); it != rooms.end();) {
        Room& room = it->second;
        ForEachMember(room, [](Connection&) {});
        if (room.game.turn == 0 && !room.changing && room.members.empty() && now - room.finishedAt >= std::chrono::seconds(settings.finishedSeconds)) {
            it = rooms.erase(it);
            ++forgotten;
        } else {
            ++it;
        }
    }
    if (forgotten > 0) {
        std::printf("zirvanel-server: %d finished game%s left the memory (kept in the database)\n", forgotten,
                    forgotten == 1 ? "" : "s");
        std::fflush(stdout);
    }
    timer.expires_after(std::chrono::seconds(std::max(1, settings.finishedSeconds / 4)));
    timer.async_wait([&timer](beast::error_code error) {
        if (!error) ForgetFinishedGames(timer);
    });
}

void MakeComputerMove(const std::string& id, int64_t version, int16_t player, const PlayerMove& move) {
    const auto it = rooms.find(id);
    if (it == rooms.end()) return;
    Room& room = it->second;
    room.thinking = false;
    Reason why;
    const bool stillComputers = room.game.level[player] > 0 || room.away[player];
    if (room.game.version == version && room.game.turn == player && stillComputers) {
        if (room.changing) return;  // planned again once the change waiting is made
        if (CheckOnlineMove(room.game, player, move, why)) {
            MakeMoveInRoom(room, player, move);
        } else {
            // Not to be: the computer knows the same rules. The game goes on all the same
            // with the first move the rules list, rather than asking again for ever.
            std::fprintf(stderr, "zirvanel-server: the computer's move is refused: %.*s\n", why.length, why.bytes);
            PlayerMove listed;
            if (ListPlayerMoves(room.game.board, room.game.branchOwner, player, &listed, 1) == 1)
                MakeMoveInRoom(room, player, listed);
        }
        return;
    }
    PlanTurn(room);
}

void LeaveRoom(Connection& connection) {
    if (connection.room.empty() || stopping) return;
    const auto it = rooms.find(connection.room);
    connection.room.clear();
    if (it == rooms.end()) return;
    Room& room = it->second;
    const int16_t seat = connection.seat;
    connection.seat = 0;
    if (seat == 0) return;
    if (--room.connections[seat] == 0) {
        room.leftAt[seat] = Clock::now();
        TellSeats(room);
        PlanTurn(room);
    }
}

void EnterRoom(const std::shared_ptr<Connection>& connection, Room& room, int16_t seat) {
    LeaveRoom(*connection);
    connection->room.assign(room.game.id.view());
    connection->seat = seat;
    bool listed = false;
    for (const auto& member : room.members) listed = listed || member.lock() == connection;
    if (!listed) room.members.push_back(connection);
    const bool backFromAway = seat > 0 && room.away[seat];
    if (seat > 0) {
        ++room.connections[seat];
        room.away[seat] = false;
        if (!room.seated) {
            // The away rule's clocks start with the first player at the table.
            room.seated = true;
            const Clock::time_point now = Clock::now();
            for (int i = 1; i <= MaxPlayers; ++i) room.leftAt[i] = now;
            room.turnStartedAt = now;
        }
    }
    connection->Send(OnlineGameState(room.game, seat, SeatsOfRoom(room)));
    if (seat > 0 && (room.connections[seat] == 1 || backFromAway)) {
        TellSeats(room);
        PlanTurn(room);
    }
}

// ---- The messages of a client ---------------------------------------------------

bool NamesDiffer(const Message& m) {
    for (int i = 1; i <= m.players; ++i)
        for (int j = 1; j < i; ++j)
            if (m.names[i] == m.names[j]) return false;
    return true;
}

void CreateGame(Connection& connection, const Message& m) {
    if (!NamesDiffer(m)) return Answer(connection, RefusedMessage, "two players have the same name");
    const Clock::time_point now = Clock::now();
    // The addresses whose last game is an hour old are forgotten now and then.
    if (gamesOfAddress.size() > 4096)
        std::erase_if(gamesOfAddress, [now](const auto& entry) {
            return entry.second.empty() || now - entry.second.back() > std::chrono::hours(1);
        });
    std::deque<Clock::time_point>& made = gamesOfAddress[connection.Address()];
    while (!made.empty() && now - made.front() > std::chrono::hours(1)) made.pop_front();
    if (static_cast<int>(made.size()) >= settings.gamesPerHour)
        return Answer(connection, RefusedMessage, "too many new games from this address, try again later");
    OnlineGame game;
    StartOnlineGame(game, m.players, m.names);
    game.id = NewSecret();
    game.watchKey = NewSecret();
    for (int i = 1; i <= m.players; ++i)
        if (game.level[i] == 0) game.tokens[i] = NewSecret();
    const int64_t createdAt = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
    if (!StoreNewGame(game, createdAt)) return Answer(connection, RefusedMessage, "the server cannot keep a new game");
    made.push_back(now);
    Message created;
    created.type = CreatedMessage;
    created.game = game.id;
    created.key = game.watchKey;
    created.players = game.playerCount;
    created.tokens = game.tokens;
    Room& room = OpenRoom(std::move(game));
    connection.Send(created);
    PlanTurn(room);
}

void ReadMove(const std::shared_ptr<Connection>& sender, Room& room, const Message& m) {
    Connection& connection = *sender;
    const OnlineGame& game = room.game;
    // The move that made this version, sent again: told again, not made again.
    if (connection.seat > 0 && m.version + 1 == game.version && game.lastChangeIsMove &&
        game.moves.back().player == connection.seat && game.moves.back().move.count == m.move.count &&
        std::equal(&m.move.holes[1], &m.move.holes[1] + m.move.count, &game.moves.back().move.holes[1]))
        return connection.Send(LastMoveOf(game));
    Reason why;
    if (connection.seat == 0) return Answer(connection, RefusedMessage, "a watcher has no move");
    if (game.turn == 0) return Answer(connection, RefusedMessage, "finished game");
    if (m.version < game.version) return Answer(connection, RefusedMessage, "stale version");
    if (m.version > game.version) return Answer(connection, RefusedMessage, "future version");
    if (!CheckOnlineMove(game, connection.seat, m.move, why)) return Answer(connection, RefusedMessage, why.view());
    MakeMoveInRoom(room, connection.seat, m.move, sender);
}

void ReadUndo(const std::shared_ptr<Connection>& sender, Room& room, const Message& m) {
    Connection& connection = *sender;
    Reason why;
    if (connection.seat == 0) return Answer(connection, RefusedMessage, "a watcher has no move");
    if (m.version != room.game.version) return Answer(connection, RefusedMessage, m.version < room.game.version ? "stale version" : "future version");
    if (!CheckOnlineUndo(room.game, connection.seat, why)) return Answer(connection, RefusedMessage, why.view());
    QueueChange(room, sender, UndoChange, connection.seat, PlayerMove{});
}

// A move or a take-back, in the game the connection is in; it waits while the game's
// last change does.
void ReadChange(const std::shared_ptr<Connection>& connection, const Message& m) {
    const auto it = rooms.find(connection->room);
    if (it == rooms.end()) return Answer(*connection, RefusedMessage, "join a game first");
    Room& room = it->second;
    if (room.changing) {
        room.waiting.emplace_back(connection, m);
        return;
    }
    if (m.type == MoveMessage) return ReadMove(connection, room, m);
    ReadUndo(connection, room, m);
}

void ReadClientText(const std::shared_ptr<Connection>& connection, std::string_view text) {
    if (!connection->TakeMessageAllowance()) {
        if (++connection->refusedInARow > FloodMessages) return connection->Close(websocket::close_code::policy_error);
        return Answer(*connection, ErrorMessage, "too many messages");
    }
    connection->refusedInARow = 0;
    Message m;
    Reason why;
    if (!ReadMessage(text, m, why)) return Answer(*connection, ErrorMessage, why.view());
    switch (m.type) {
        case CreateMessage: return CreateGame(*connection, m);
        case JoinMessage:
        case WatchMessage: {
            Room* found = FindRoom(std::string(m.game.view()));
            if (!found) return Answer(*connection, RefusedMessage, "no such game");
            Room& room = *found;
            if (m.type == WatchMessage) {
                // The game's watch key, or the token of one of its seats: a player may
                // look at his game without sitting down (his seat not shown connected).
                if (!SameSecret(room.game.watchKey.view(), m.key.view()) && SeatOfToken(room.game, m.key.view()) == 0)
                    return Answer(*connection, RefusedMessage, "no such game");
                return EnterRoom(connection, room, 0);
            }
            const int16_t seat = SeatOfToken(room.game, m.token.view());
            if (seat == 0) return Answer(*connection, RefusedMessage, "no such seat");
            return EnterRoom(connection, room, seat);
        }
        case MoveMessage:
        case UndoMessage: return ReadChange(connection, m);
        case PingMessage: {
            Message pong;
            pong.type = PongMessage;
            return connection->Send(pong);
        }
        default: return Answer(*connection, ErrorMessage, "not a message a client sends");
    }
}

// ---- HTTP: the site's files, and the way to the WebSocket -----------------------

// The content type of a file by the end of its name; one row a kind.
struct ContentType {
    std::string_view end;
    std::string_view type;
};
constexpr ContentType ContentTypes[] = {
    {".html", "text/html; charset=utf-8"},        // the page
    {".js", "text/javascript; charset=utf-8"},    // its code and the service worker
    {".wasm", "application/wasm"},                // the game compiled
    {".png", "image/png"},                        // icons
    {".json", "application/json"},                // data
    {".webmanifest", "application/manifest+json"},// the installable page's manifest
    {".css", "text/css; charset=utf-8"},          // style
    {".svg", "image/svg+xml"},                    // drawings
    {".ico", "image/x-icon"},                     // the old icon
    {".txt", "text/plain; charset=utf-8"},        // text
    {".data", "application/octet-stream"},        // files packed for the page
};

std::string_view ContentTypeOf(std::string_view path) {
    for (const ContentType& row : ContentTypes)
        if (path.size() >= row.end.size() && path.substr(path.size() - row.end.size()) == row.end) return row.type;
    return "application/octet-stream";
}

// The file of the site a request's target names, or an empty path: no "." or ".."
// part, no hidden file, nothing but the site's own regular files (a link leading out
// of the site is refused).
std::filesystem::path FileOfTarget(std::string_view target) {
    if (siteRoot.empty() || target.empty() || target[0] != '/') return {};
    const size_t query = target.find_first_of("?#");
    if (query != std::string_view::npos) target = target.substr(0, query);
    std::string path;
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            if (i + 2 >= target.size()) return {};
            const auto hex = [](char h) { return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1; };
            const int high = hex(target[i + 1]), low = hex(target[i + 2]);
            if (high < 0 || low < 0) return {};
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0' || c == '\\') return {};
        path += c;
    }
    if (path.back() == '/') path += "index.html";
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end == start || path[start] == '.') return {};
        start = end + 1;
    }
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(siteRoot / path.substr(1), error);
    if (error || !std::filesystem::is_regular_file(file, error)) return {};
    const std::string inside = file.string();
    const std::string root = siteRoot.string() + "/";
    if (inside.compare(0, root.size(), root) != 0) return {};
    return file;
}

// ---- Addresses, and the proxies that tell the client's ---------------------------

// An address as the limits count it: an IPv4 client reaching a server on "::" is
// counted as the same IPv4 address as when it reaches one on 0.0.0.0.
std::string AddressText(net::ip::address address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

// The address a header's text names, or an empty string for none.
std::string ReadAddress(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(std::string(text), error);
    return error ? std::string() : AddressText(address);
}

bool IsTrustedProxy(const std::string& address) {
    return std::find(settings.trustedProxies.begin(), settings.trustedProxies.end(), address) !=
           settings.trustedProxies.end();
}

// The client of a request that came from a trusted proxy. Each proxy adds the address
// it was reached from at the end of X-Forwarded-For: read from the end, the first
// address that is no trusted proxy is the client's (what comes before it may be the
// client's own invention). X-Real-IP is read only when X-Forwarded-For is missing;
// without either, or with an address that cannot be read, the proxy itself counts.
std::string ForwardedClient(const std::string& proxy, const http::request<http::string_body>& request) {
    std::string forwarded;
    const auto fields = request.equal_range("X-Forwarded-For");
    for (auto field = fields.first; field != fields.second; ++field) {
        if (!forwarded.empty()) forwarded += ',';
        forwarded.append(field->value().data(), field->value().size());
    }
    if (forwarded.empty()) {
        const std::string real = ReadAddress(std::string_view(request["X-Real-IP"].data(), request["X-Real-IP"].size()));
        return real.empty() ? proxy : real;
    }
    std::string client = proxy;
    std::string_view rest = forwarded;
    while (!rest.empty()) {
        const size_t comma = rest.rfind(',');
        const std::string address = ReadAddress(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        if (address.empty()) break;
        client = address;
        if (!IsTrustedProxy(address)) break;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    }
    return client;
}

// A connection counted against its address, until it ends.
bool CountConnection(const std::string& address) {
    if (connectionsOfAddress[address] >= settings.connectionsPerAddress) {
        if (connectionsOfAddress[address] == 0) connectionsOfAddress.erase(address);
        return false;
    }
    ++connectionsOfAddress[address];
    return true;
}

// ---- HTTP: the requests of a connection -----------------------------------------

// A connection from a client is counted from its accepting on; one from a trusted proxy
// is not, as it may carry many clients' requests: its WebSocket is counted against the
// client the proxy names, once the request that opens it is read.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(tcp::socket&& socket, std::string address, bool counted)
        : stream(std::move(socket)), address(std::move(address)), counted(counted) {}
    ~HttpConnection() {
        if (counted && !handedOver && --connectionsOfAddress[address] <= 0) connectionsOfAddress.erase(address);
    }

    void ReadNext() {
        parser.emplace();
        parser->header_limit(MaxRequestBytes);
        parser->body_limit(MaxRequestBytes);
        stream.expires_after(HttpTimeout);
        http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code error, size_t) {
            if (error) return self->Stop();
            self->Answer(self->parser->release());
        });
    }

  private:
    void Stop() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    void Answer(http::request<http::string_body> request) {
        if (websocket::is_upgrade(request)) {
            const std::string_view target(request.target().data(), request.target().size());
            if (target.substr(0, target.find('?')) != "/ws") return Stop();
            if (!counted) {
                address = ForwardedClient(address, request);
                if (!CountConnection(address))
                    return SendText(http::status::too_many_requests, "Too many connections from this address.\n", false,
                                    request.version());
                counted = true;
            }
            handedOver = true;
            stream.expires_never();
            return std::make_shared<Connection>(stream.release_socket(), address)->Accept(std::move(request));
        }
        const bool keepAlive = request.keep_alive();
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return SendText(http::status::method_not_allowed, "Only GET and HEAD.\n", keepAlive, request.version());
        const std::filesystem::path file = FileOfTarget(std::string_view(request.target().data(), request.target().size()));
        if (file.empty()) return SendText(http::status::not_found, "Not found.\n", keepAlive, request.version());
        http::file_body::value_type body;
        beast::error_code error;
        body.open(file.c_str(), beast::file_mode::scan, error);
        if (error) return SendText(http::status::not_found, "Not found.\n", keepAlive, request.version());
        const std::string_view type = ContentTypeOf(file.native());
        if (request.method() == http::verb::head) {
            auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, request.version());
            SetHeaders(*response, type, keepAlive);
            response->content_length(body.size());
            return Write(response);
        }
        auto response = std::make_shared<http::response<http::file_body>>(http::status::ok, request.version());
        SetHeaders(*response, type, keepAlive);
        response->body() = std::move(body);
        response->prepare_payload();
        Write(response);
    }

    template <typename Response>
    static void SetHeaders(Response& response, std::string_view type, bool keepAlive) {
        response.set(http::field::content_type, type);
        response.set(http::field::cache_control, "no-cache");
        response.set("X-Content-Type-Options", "nosniff");
        response.keep_alive(keepAlive);
    }

    void SendText(http::status status, std::string_view text, bool keepAlive, unsigned version) {
        auto response = std::make_shared<http::response<http::string_body>>(status, version);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->keep_alive(keepAlive);
        response->body() = text;
        response->prepare_payload();
        Write(response);
    }

    template <typename Response>
    void Write(const std::shared_ptr<Response>& response) {
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code error, size_t) {
            if (error || response->need_eof()) return self->Stop();
            self->ReadNext();
        });
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::string address;
    bool counted;
    bool handedOver = false;
};

void AcceptNext(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code error, tcp::socket socket) {
        if (error) {
            if (error != net::error::operation_aborted) AcceptNext(acceptor);
            return;
        }
        beast::error_code ignored;
        const tcp::endpoint peer = socket.remote_endpoint(ignored);
        const std::string address = ignored ? std::string() : AddressText(peer.address());
        if (!ignored && IsTrustedProxy(address))
            std::make_shared<HttpConnection>(std::move(socket), address, false)->ReadNext();
        else if (!ignored && CountConnection(address))
            std::make_shared<HttpConnection>(std::move(socket), address, true)->ReadNext();
        else
            socket.close(ignored);
        AcceptNext(acceptor);
    });
}

}  // namespace

int RunServer(const ServerSettings& given) {
    settings = given;
    for (std::string& proxy : settings.trustedProxies) {
        proxy = ReadAddress(proxy);
        if (proxy.empty()) {
            std::fprintf(stderr, "zirvanel-server: a trusted proxy is not an address\n");
            return 1;
        }
    }
    if (!settings.site.empty()) {
        std::error_code error;
        siteRoot = std::filesystem::canonical(settings.site, error);
        if (error || !std::filesystem::is_directory(siteRoot)) {
            std::fprintf(stderr, "zirvanel-server: %s is not a folder\n", settings.site.c_str());
            return 1;
        }
    }
    if (!OpenGameStore(settings.database.c_str())) return 1;
    net::io_context context(1);
    network = &context;

    std::vector<OnlineGame> stored;
    if (!LoadStoredGames(stored)) {
        CloseGameStore();
        return 1;
    }
    // A finished game is brought back when somebody joins or watches it.
    for (OnlineGame& game : stored)
        if (game.turn != 0) OpenRoom(std::move(game));
    stored.clear();

    tcp::acceptor acceptor(context);
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(settings.address, error);
    if (error) {
        std::fprintf(stderr, "zirvanel-server: %s is not an address\n", settings.address.c_str());
        CloseGameStore();
        return 1;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error) {
        std::fprintf(stderr, "zirvanel-server: cannot listen on %s port %d: %s\n", settings.address.c_str(),
                     settings.port, error.message().c_str());
        CloseGameStore();
        return 1;
    }
    AcceptNext(acceptor);

    std::thread thinker(RunThinking);
    for (auto& [id, room] : rooms) PlanTurn(room);
    net::steady_timer forgetTimer(context);
    ForgetFinishedGames(forgetTimer);

    net::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int) {
        beast::error_code ignored;
        acceptor.close(ignored);
        context.stop();
    });

    const tcp::endpoint bound = acceptor.local_endpoint();
    std::string host = bound.address().to_string();
    if (bound.address().is_v6()) host = "[" + host + "]";
    std::printf("zirvanel-server: %zu games, open http://%s:%u/ (the WebSocket is /ws)\n", rooms.size(), host.c_str(),
                bound.port());
    std::fflush(stdout);

    context.run();

    stopping = true;
    {
        std::lock_guard<std::mutex> hold(thinkingQueue.lock);
        thinkingQueue.stop = true;
    }
    thinkingQueue.wake.notify_one();
    thinker.join();
    rooms.clear();
    CloseGameStore();
    return 0;
}
