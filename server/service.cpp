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
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/game_store.h"
#include "server/node_link.h"
#include "server/online_game.h"
#include "server/ownership.h"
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
// Of several nodes: how long a move or a take-back sent on to the game's owner waits
// for its answer before its sender is told to try again (an owner stopped or cut off,
// an answer lost on the way); how often a node tells the owners of the games it follows
// who is at their tables, and how long an owner counts a node's connections that it
// has not heard of again.
constexpr auto OwnerAnswerWait = std::chrono::seconds(LeaseSeconds);
constexpr auto PresenceEvery = std::chrono::seconds(3);
constexpr auto PresenceLasts = std::chrono::seconds(10);

class Connection;

// Who sent a move or a take-back: a connection here, or one of another node's (which
// the owner of the game answers through that node's channel), at its seat.
struct Asker {
    std::weak_ptr<Connection> connection;
    std::string node;  // empty for a connection here
    uint64_t number = 0;
    int16_t seat = 0;
};

// Of several nodes: the connections another node has at each seat of a game owned
// here, as it last told them.
struct RemoteSeats {
    OneBased<int, MaxPlayers> counts{};
    Clock::time_point heardAt;
};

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
    std::deque<std::pair<Asker, Message>> waiting;
    // Of several nodes: whether this one owns the game (always, alone). The owner
    // counts the other nodes' connections a seat too; another node shows the seats
    // as the owner last told them.
    bool owned = true;
    std::map<std::string, RemoteSeats> remote;
    SeatTable toldSeats{};
};

// ---- The program-wide state of the service --------------------------------------

ServerSettings settings;
net::io_context* network = nullptr;
std::unordered_map<std::string, Room> rooms;
std::map<std::string, int> connectionsOfAddress;
std::map<std::string, std::deque<Clock::time_point>> gamesOfAddress;
std::filesystem::path siteRoot;
bool stopping = false;
// One node of several (--redis): this node's id, and the moves and take-backs its
// connections sent on to the owners of their games, by number, until each is answered.
//
// Every move or take-back a client sends is answered (moved, or the game's state, or
// refused) or its connection closed. Here that holds for one sent on to another node:
// the owner's refusal comes back by its number; a change made comes as the game's news,
// which moves the game on here; and one that has had neither in OwnerAnswerWait is
// answered from the database (the game read again) or refused "try again".
struct AskedOwner {
    std::weak_ptr<Connection> connection;
    std::string game;
    int64_t version;  // of the game here when it was sent
    Clock::time_point answerBy;
};
bool linked = false;
std::string nodeId;
uint64_t asksMade = 0;
std::map<uint64_t, AskedOwner> asksInFlight;  // by number: the oldest first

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

// The connections a seat has, on every node.
int SeatConnections(const Room& room, int16_t seat) {
    int count = room.connections[seat];
    for (const auto& [node, seats] : room.remote) count += seats.counts[seat];
    return count;
}

SeatTable SeatsOfRoom(const Room& room) {
    if (!room.owned) return room.toldSeats;
    SeatTable seats{};
    for (int16_t i = 1; i <= room.game.playerCount; ++i) {
        seats[i].connected = SeatConnections(room, i) > 0;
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

// The news of a game this node owns, to the other nodes' clients in it.
void TellOtherNodes(const Room& room, std::string text) {
    if (linked) Publish(ChannelKind::Game, room.game.id.view(), text);
}

void TellSeats(Room& room) {
    Message seats;
    seats.type = SeatsMessage;
    seats.players = room.game.playerCount;
    seats.seats = SeatsOfRoom(room);
    TellEveryone(room, seats);
    if (linked && room.owned) TellOtherNodes(room, "S " + WriteMessage(seats));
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

// An answer to the one connection that asked, here or on its node.
void Reply(const Asker& asker, const Message& message) {
    if (asker.node.empty()) {
        if (const auto connection = asker.connection.lock()) connection->Send(message);
        return;
    }
    Publish(ChannelKind::Node, asker.node, "R " + std::to_string(asker.number) + " " + WriteMessage(message));
}

void Refuse(const Asker& asker, std::string_view why) {
    Message refused;
    refused.type = RefusedMessage;
    refused.why.assign(why);
    Reply(asker, refused);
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
    if (room.game.turn != seat || SeatConnections(room, seat) > 0 || room.away[seat] || !room.seated ||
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
    if (seat == 0 || !room.owned) return;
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
    if (SeatConnections(room, seat) > 0 || !room.seated) return;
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
    Asker sender;  // told when it cannot be kept
    bool byComputer;
    StoredChange change;
};
std::vector<PendingChange> pendingChanges;
bool commitPlanned = false;

void CommitChanges();
void ReadChange(const std::shared_ptr<Connection>& connection, const Message& m);
void ReadChangeOfSeat(Room& room, const Asker& asker, const Message& m);

void QueueChange(Room& room, const Asker* sender, ChangeKind kind, int16_t player, const PlayerMove& move) {
    room.changing = true;
    PendingChange pending{std::string(room.game.id.view()), sender ? *sender : Asker{}, sender == nullptr,
                          {room.game.id, room.game.version + 1, kind, player, move}};
    pendingChanges.push_back(std::move(pending));
    if (!commitPlanned) {
        commitPlanned = true;
        net::post(*network, CommitChanges);
    }
}

void MakeMoveInRoom(Room& room, int16_t player, const PlayerMove& move, const Asker* sender = nullptr) {
    QueueChange(room, sender, MoveChange, player, move);
}

// A committed change made and told.
void MakeChange(Room& room, const StoredChange& change) {
    if (change.kind == MoveChange) {
        MakeOnlineMove(room.game, change.player, change.move);
        room.turnStartedAt = Clock::now();
        if (room.game.turn == 0) room.finishedAt = room.turnStartedAt;
        const Message moved = LastMoveOf(room.game);
        TellEveryone(room, moved);
        if (linked) {
            TellOtherNodes(room, "C " + WriteMessage(moved));
            if (room.game.turn == 0) {
                ForgetFinishedGame(room.game.id.view());
                StopListening(ChannelKind::Owner, room.game.id.view());
            }
        }
    } else {
        UndoOnlineMove(room.game);
        room.turnStartedAt = Clock::now();
        TellState(room);
        if (linked) TellOtherNodes(room, "U " + std::to_string(room.game.version) + " " + std::to_string(change.player));
    }
}

void ResyncRoom(Room& room);

void CommitChanges() {
    commitPlanned = false;
    std::vector<PendingChange> batch;
    batch.swap(pendingChanges);
    std::vector<StoredChange> changes;
    changes.reserve(batch.size());
    std::vector<bool> kept;
    if (!linked) {
        for (const PendingChange& pending : batch) changes.push_back(pending.change);
        StoreChanges(changes, kept);
    } else {
        // Of several nodes, only the changes of games this node still owns, while its
        // lease holds, are written.
        std::vector<size_t> indexOf;
        for (size_t i = 0; i < batch.size(); ++i) {
            const auto it = rooms.find(batch[i].room);
            if (it == rooms.end() || !it->second.owned || !HoldsLease()) continue;
            changes.push_back(batch[i].change);
            indexOf.push_back(i);
        }
        std::vector<bool> written;
        if (!changes.empty()) StoreChanges(changes, written);
        kept.assign(batch.size(), false);
        for (size_t j = 0; j < indexOf.size(); ++j) kept[indexOf[j]] = written[j];
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        const auto it = rooms.find(batch[i].room);
        if (it == rooms.end()) continue;
        Room& room = it->second;
        room.changing = false;
        if (kept[i]) {
            MakeChange(room, batch[i].change);
            // A move another node sent on is told to that node by itself too: the game's
            // news may not reach it (a node that has just begun to follow the game).
            if (batch[i].change.kind == MoveChange && !batch[i].sender.node.empty())
                Reply(batch[i].sender, LastMoveOf(room.game));
        } else {
            if (!batch[i].byComputer)
                Refuse(batch[i].sender, batch[i].change.kind == MoveChange ? "the server cannot keep the move"
                                                                           : "the server cannot keep the take-back");
            // Another node may have made a change of that version: the game is read again.
            if (linked) ResyncRoom(room);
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
            if (!who.node.empty()) ReadChangeOfSeat(room, who, m);
            else if (const auto connection = who.connection.lock()) ReadChange(connection, m);
        }
    }
}

// The move that made the game's version, sent again by its seat: told again, not made
// again.
bool IsLastMoveAgain(const OnlineGame& game, int16_t seat, const Message& m) {
    return seat > 0 && m.version + 1 == game.version && game.lastChangeIsMove && game.moves.back().player == seat &&
           game.moves.back().move.count == m.move.count &&
           std::equal(&m.move.holes[1], &m.move.holes[1] + m.move.count, &game.moves.back().move.holes[1]);
}

// Of several nodes, a game this node does not own follows its owner's news: until the
// owner tells its seats, they are shown as the game has them.
void FollowRoom(Room& room) {
    room.owned = false;
    room.awayTimer->cancel();
    room.remote.clear();
    room.toldSeats = SeatTable{};
    for (int i = 1; i <= room.game.playerCount; ++i) room.toldSeats[i].computer = room.game.level[i] > 0;
    Listen(ChannelKind::Game, room.game.id.view());
}

Room& OpenFollowedRoom(OnlineGame&& game) {
    Room& room = OpenRoom(std::move(game));
    FollowRoom(room);
    return room;
}

// The room of a game: the one in memory, or one brought back from the database (a
// finished game, or of several nodes a game another node owns); null for none.
Room* FindRoom(const std::string& id) {
    const auto it = rooms.find(id);
    if (it != rooms.end()) return &it->second;
    OnlineGame game;
    if (!LoadStoredGame(id, game)) return nullptr;
    Room& room = linked ? OpenFollowedRoom(std::move(game)) : OpenRoom(std::move(game));
    room.finishedAt = Clock::now();
    return &room;
}

// ---- Several nodes: the game's owner, and the others ------------------------------

// A game read again from the database (news of it may have been missed, or another
// node has made a change of it): its clients here are given its whole state when it
// has changed, and when this node owns it, the other nodes are told to read it too.
void ResyncRoom(Room& room) {
    OnlineGame game;
    if (!LoadStoredGame(room.game.id.view(), game) || game.version == room.game.version) return;
    room.game = std::move(game);
    room.turnStartedAt = Clock::now();
    if (room.game.turn == 0) room.finishedAt = room.turnStartedAt;
    TellState(room);
    if (room.owned) {
        TellOtherNodes(room, "O " + std::to_string(room.game.version));
        PlanTurn(room);
    }
}

// The connections this node has at each seat of a game it does not own, to the owner:
// "P" asks it to tell the seats back, "H" (sent again every PresenceEvery, so that
// the owner's count of them converges whatever news was lost) only when they change.
void SendPresence(Room& room, const char* word = "P ") {
    if (room.owned) return;
    std::string text = word + nodeId;
    for (int i = 1; i <= room.game.playerCount; ++i) text += " " + std::to_string(room.connections[i]);
    Publish(ChannelKind::Owner, room.game.id.view(), text);
}

// The owner's count of a seat's connections changed: the seat is back, or has gone
// (everybody told); whether one did.
bool SeatConnectionsChanged(Room& room, const OneBased<int, MaxPlayers>& before) {
    bool changed = false;
    const Clock::time_point now = Clock::now();
    for (int16_t i = 1; i <= room.game.playerCount; ++i) {
        const int after = SeatConnections(room, i);
        if ((before[i] > 0) == (after > 0)) continue;
        changed = true;
        if (after == 0) {
            room.leftAt[i] = now;
            continue;
        }
        room.away[i] = false;
        if (!room.seated) {
            room.seated = true;
            for (int j = 1; j <= MaxPlayers; ++j) room.leftAt[j] = now;
            room.turnStartedAt = now;
        }
    }
    if (changed) {
        TellSeats(room);
        PlanTurn(room);
    }
    return changed;
}

OneBased<int, MaxPlayers> CountSeats(const Room& room) {
    OneBased<int, MaxPlayers> counts{};
    for (int16_t i = 1; i <= room.game.playerCount; ++i) counts[i] = SeatConnections(room, i);
    return counts;
}

// A move or a take-back of a client here, for the game's owner on another node. Its
// answer comes as the owner's news (or a refusal to this one connection, by the ask's
// number); it is remembered until then (asksInFlight).
void AskOwner(const std::shared_ptr<Connection>& connection, Room& room, const Message& m) {
    if (m.type == MoveMessage && IsLastMoveAgain(room.game, connection->seat, m))
        return connection->Send(LastMoveOf(room.game));
    if (connection->seat == 0) return Answer(*connection, RefusedMessage, "a watcher has no move");
    // A finished game changes no more: nobody owns it.
    if (room.game.turn == 0) return Answer(*connection, RefusedMessage, "finished game");
    if (!NodeLinkUp())
        return Answer(*connection, RefusedMessage, "the server cannot reach the game's owner, try again");
    const uint64_t number = ++asksMade;
    asksInFlight[number] = {connection, std::string(room.game.id.view()), room.game.version, Clock::now() + OwnerAnswerWait};
    const std::string text = "A " + nodeId + " " + std::to_string(number) + " " + std::to_string(connection->seat) + " " +
                             WriteMessage(m);
    Publish(ChannelKind::Owner, room.game.id.view(), text, [number](long long listeners) {
        // Nobody listens for the game's owner: no answer is coming.
        const auto it = asksInFlight.find(number);
        if (listeners > 0 || it == asksInFlight.end()) return;
        const auto connection = it->second.connection.lock();
        asksInFlight.erase(it);
        if (connection) Answer(*connection, RefusedMessage, "the game is changing servers, try again");
    });
}

// The asks sent on to owners that have had no answer in time: the game is read again,
// which answers those whose game has moved on since; the others are refused.
void AnswerLateAsks() {
    const Clock::time_point now = Clock::now();
    while (!asksInFlight.empty() && asksInFlight.begin()->second.answerBy <= now) {
        const AskedOwner ask = std::move(asksInFlight.begin()->second);
        asksInFlight.erase(asksInFlight.begin());
        const auto connection = ask.connection.lock();
        if (!connection || connection->room != ask.game) continue;
        const auto it = rooms.find(ask.game);
        if (it == rooms.end()) continue;
        Room& room = it->second;
        if (room.game.version == ask.version) ResyncRoom(room);
        if (room.game.version == ask.version)
            Answer(*connection, RefusedMessage, "the game's owner does not answer, try again");
    }
}

// The words of a message between nodes: its first ones, then the rest as it is.
bool SplitWords(std::string_view text, std::string_view* words, int count, std::string_view& rest) {
    for (int i = 0; i < count; ++i) {
        const size_t blank = text.find(' ');
        if (blank == std::string_view::npos) {
            if (i + 1 < count) return false;
            words[i] = text;
            text = {};
            continue;
        }
        words[i] = text.substr(0, blank);
        text.remove_prefix(blank + 1);
    }
    rest = text;
    return true;
}

long long NumberOf(std::string_view word) {
    long long n = 0;
    if (word.empty() || word.size() > 18) return -1;
    for (char c : word) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The owner's news of a game followed here: made in the game here too, in order, and
// told to its clients; a gap is filled from the database.
void ReadOwnerNews(Room& room, std::string_view text) {
    std::string_view words[2], rest;
    Message m;
    Reason why;
    if (text.starts_with("S ")) {
        if (!ReadMessage(text.substr(2), m, why) || m.type != SeatsMessage) return;
        room.toldSeats = m.seats;
        const std::string seats(text.substr(2));
        ForEachMember(room, [&seats](Connection& member) { member.Send(seats); });
    } else if (text.starts_with("C ")) {
        if (!ReadMessage(text.substr(2), m, why) || m.type != MovedMessage) return;
        if (m.version <= room.game.version) return;
        if (m.version != room.game.version + 1 || !CheckOnlineMove(room.game, m.player, m.move, why)) return ResyncRoom(room);
        MakeOnlineMove(room.game, m.player, m.move);
        if (room.game.turn == 0) room.finishedAt = Clock::now();
        const std::string moved(text.substr(2));
        ForEachMember(room, [&moved](Connection& member) { member.Send(moved); });
    } else if (text.starts_with("U ") && SplitWords(text.substr(2), words, 2, rest)) {
        const long long version = NumberOf(words[0]), player = NumberOf(words[1]);
        if (version <= room.game.version) return;
        if (version != room.game.version + 1 || player < 1 || player > room.game.playerCount ||
            !CheckOnlineUndo(room.game, static_cast<int16_t>(player), why))
            return ResyncRoom(room);
        UndoOnlineMove(room.game);
        TellState(room);
    } else if (text.starts_with("O ")) {
        // A new owner, or one listening again: it hears who is here, and this node
        // catches up on what it may have missed.
        SendPresence(room);
        if (NumberOf(text.substr(2)) != room.game.version) ResyncRoom(room);
    }
}

// What another node asks of a game this node owns: its clients' moves and take-backs,
// and how many connections it has at each seat.
void ReadAsk(Room& room, std::string_view text) {
    std::string_view words[4], rest;
    const bool again = text.starts_with("H ");
    if ((again || text.starts_with("P ")) && SplitWords(text.substr(2), words, 1, rest)) {
        OneBased<int, MaxPlayers> counts{};
        for (int i = 1; i <= room.game.playerCount; ++i) {
            std::string_view word[1];
            if (!SplitWords(rest, word, 1, rest)) return;
            const long long n = NumberOf(word[0]);
            if (n < 0) return;
            counts[i] = static_cast<int>(std::min<long long>(n, INT_MAX / 8));
        }
        const auto before = CountSeats(room);
        if (counts == OneBased<int, MaxPlayers>{}) room.remote.erase(std::string(words[0]));
        else room.remote[std::string(words[0])] = {counts, Clock::now()};
        if (SeatConnectionsChanged(room, before) || again) return;
        // The seats as they are, for a node that has just come.
        Message seats;
        seats.type = SeatsMessage;
        seats.players = room.game.playerCount;
        seats.seats = SeatsOfRoom(room);
        TellOtherNodes(room, "S " + WriteMessage(seats));
    } else if (text.starts_with("A ") && SplitWords(text.substr(2), words, 3, rest)) {
        Asker asker;
        asker.node.assign(words[0]);
        const long long number = NumberOf(words[1]), seat = NumberOf(words[2]);
        if (number <= 0 || seat < 1 || seat > room.game.playerCount) return;
        asker.number = static_cast<uint64_t>(number);
        asker.seat = static_cast<int16_t>(seat);
        Message m;
        Reason why;
        if (!ReadMessage(rest, m, why) || (m.type != MoveMessage && m.type != UndoMessage)) return;
        ReadChangeOfSeat(room, asker, m);
    }
}

void ReadNodeMessage(ChannelKind kind, std::string_view id, std::string_view text) {
    if (kind == ChannelKind::Node) {
        std::string_view words[1], rest;
        if (id != nodeId || !text.starts_with("R ") || !SplitWords(text.substr(2), words, 1, rest)) return;
        const long long number = NumberOf(words[0]);
        const auto it = asksInFlight.find(static_cast<uint64_t>(number));
        // An ask already answered here (too late) is not answered again.
        if (number <= 0 || it == asksInFlight.end()) return;
        const AskedOwner ask = std::move(it->second);
        asksInFlight.erase(it);
        const auto room = rooms.find(ask.game);
        // The move made: news of the game, told here unless it has been already.
        Message m;
        Reason why;
        if (room != rooms.end() && ReadMessage(rest, m, why) && m.type == MovedMessage) {
            if (!room->second.owned) ReadOwnerNews(room->second, "C " + std::string(rest));
            return;
        }
        // Nor a refusal of one whose game has moved on here since: its client has been
        // told the game as it is (a node that owned the game before may answer late,
        // wrongly).
        if (room != rooms.end() && room->second.game.version > ask.version) return;
        if (const auto connection = ask.connection.lock()) connection->Send(std::string(rest));
        return;
    }
    const auto it = rooms.find(std::string(id));
    if (it == rooms.end()) return;
    if (kind == ChannelKind::Game && !it->second.owned) ReadOwnerNews(it->second, text);
    if (kind == ChannelKind::Owner && it->second.owned) ReadAsk(it->second, text);
}

// A channel listened to: news may have been missed before, so the game is read again
// (its followers), or the others are asked who is at the table (its owner).
void OnListening(ChannelKind kind, std::string_view id) {
    const auto it = rooms.find(std::string(id));
    if (it == rooms.end()) return;
    Room& room = it->second;
    if (kind == ChannelKind::Game && !room.owned) {
        ResyncRoom(room);
        SendPresence(room);
    } else if (kind == ChannelKind::Owner && room.owned) {
        const auto before = CountSeats(room);
        room.remote.clear();
        TellOtherNodes(room, "O " + std::to_string(room.game.version));
        SeatConnectionsChanged(room, before);
    }
}

// Games this node has become the owner of: read from the database, played from here.
void TakeOverGames(const std::vector<std::string>& games) {
    int taken = 0;
    for (const std::string& id : games) {
        OnlineGame game;
        if (!LoadStoredGame(id, game)) continue;
        if (game.turn == 0) {
            ForgetFinishedGame(id);
            continue;
        }
        auto it = rooms.find(id);
        if (it == rooms.end()) {
            OpenRoom(std::move(game));
            it = rooms.find(id);
        } else {
            Room& room = it->second;
            StopListening(ChannelKind::Game, id);
            room.owned = true;
            const bool changed = game.version != room.game.version;
            room.game = std::move(game);
            room.turnStartedAt = Clock::now();
            if (changed) TellState(room);
        }
        Room& room = it->second;
        room.remote.clear();
        Listen(ChannelKind::Owner, id);
        PlanTurn(room);
        ++taken;
    }
    if (taken > 0) {
        std::printf("zirvanel-server: took over %d game%s\n", taken, taken == 1 ? "" : "s");
        std::fflush(stdout);
    }
}

// After this node's lease ran out and was renewed: the games it owned and that are no
// longer its own are followed instead. The owners, which may have counted this node
// dead meanwhile, are told again who is here.
void KeepGames(const std::vector<std::string>& games) {
    const std::set<std::string> kept(games.begin(), games.end());
    std::vector<std::string> missing;
    for (auto& [id, room] : rooms) {
        if (!room.owned) {
            SendPresence(room);
            continue;
        }
        if (room.game.turn == 0 || kept.count(id)) continue;
        StopListening(ChannelKind::Owner, id);
        FollowRoom(room);
    }
    for (const std::string& id : games)
        if (!rooms.count(id) || !rooms.find(id)->second.owned) missing.push_back(id);
    TakeOverGames(missing);
}

// The connections of nodes whose lease ran out are no longer counted.
void DropDeadNodes(const std::vector<std::string>& nodes) {
    for (auto& [id, room] : rooms) {
        if (!room.owned || room.remote.empty()) continue;
        const auto before = CountSeats(room);
        bool dropped = false;
        for (const std::string& node : nodes) dropped = room.remote.erase(node) > 0 || dropped;
        if (dropped) SeatConnectionsChanged(room, before);
    }
}

// Of several nodes, every second: the asks sent on to owners that are late answered;
// every PresenceEvery, the owners of the games followed here told again who is at
// their tables, and at the games owned here, the connections of a node not heard of
// for PresenceLasts no longer counted (news of one that left may have been lost).
void TendNodes(net::steady_timer& timer, int tick) {
    AnswerLateAsks();
    if (tick % PresenceEvery.count() == 0) {
        const Clock::time_point heardSince = Clock::now() - PresenceLasts;
        for (auto& [id, room] : rooms) {
            if (!room.owned) {
                if (room.game.turn != 0 && room.connections != OneBased<int, MaxPlayers>{}) SendPresence(room, "H ");
                continue;
            }
            if (room.remote.empty()) continue;
            const auto before = CountSeats(room);
            if (std::erase_if(room.remote, [heardSince](const auto& entry) { return entry.second.heardAt < heardSince; }) > 0)
                SeatConnectionsChanged(room, before);
        }
    }
    timer.expires_after(std::chrono::seconds(1));
    timer.async_wait([&timer, tick](beast::error_code error) {
        if (!error) TendNodes(timer, tick + 1);
    });
}

// Finished games that nobody has followed for settings.finishedSeconds leave the
// memory (they stay in the database); looked for four times as often.
void ForgetFinishedGames(net::steady_timer& timer) {
    const Clock::time_point now = Clock::now();
    int forgotten = 0;
    for (auto it = rooms.begin(); it != rooms.end();) {
        Room& room = it->second;
        ForEachMember(room, [](Connection&) {});
        // A game followed from another node goes once nobody here follows it.
        const bool idle = room.owned ? room.game.turn == 0 && now - room.finishedAt >= std::chrono::seconds(settings.finishedSeconds)
                                     : room.connections == OneBased<int, MaxPlayers>{};
        if (idle && !room.changing && room.members.empty()) {
            if (!room.owned) StopListening(ChannelKind::Game, it->first);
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
    --room.connections[seat];
    if (!room.owned) return SendPresence(room);
    if (SeatConnections(room, seat) == 0) {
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
    if (!room.owned) {
        if (seat > 0) ++room.connections[seat];
        connection->Send(OnlineGameState(room.game, seat, SeatsOfRoom(room)));
        if (seat > 0) SendPresence(room);
        return;
    }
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
    if (seat > 0 && (SeatConnections(room, seat) == 1 || backFromAway)) {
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
    if (!StoreNewGame(game, createdAt) || (linked && !OwnNewGame(game.id.view())))
        return Answer(connection, RefusedMessage, "the server cannot keep a new game");
    made.push_back(now);
    Message created;
    created.type = CreatedMessage;
    created.game = game.id;
    created.key = game.watchKey;
    created.players = game.playerCount;
    created.tokens = game.tokens;
    Room& room = OpenRoom(std::move(game));
    if (linked) Listen(ChannelKind::Owner, room.game.id.view());
    connection.Send(created);
    PlanTurn(room);
}

void ReadMove(const Asker& sender, Room& room, const Message& m) {
    const OnlineGame& game = room.game;
    const int16_t seat = sender.seat;
    if (IsLastMoveAgain(game, seat, m)) return Reply(sender, LastMoveOf(game));
    Reason why;
    if (seat == 0) return Refuse(sender, "a watcher has no move");
    if (game.turn == 0) return Refuse(sender, "finished game");
    if (m.version < game.version) return Refuse(sender, "stale version");
    if (m.version > game.version) return Refuse(sender, "future version");
    if (!CheckOnlineMove(game, seat, m.move, why)) return Refuse(sender, why.view());
    MakeMoveInRoom(room, seat, m.move, &sender);
}

void ReadUndo(const Asker& sender, Room& room, const Message& m) {
    Reason why;
    if (sender.seat == 0) return Refuse(sender, "a watcher has no move");
    if (m.version != room.game.version) return Refuse(sender, m.version < room.game.version ? "stale version" : "future version");
    if (!CheckOnlineUndo(room.game, sender.seat, why)) return Refuse(sender, why.view());
    QueueChange(room, &sender, UndoChange, sender.seat, PlayerMove{});
}

// A move or a take-back of a seat of a game this node owns; it waits while the game's
// last change does.
void ReadChangeOfSeat(Room& room, const Asker& asker, const Message& m) {
    if (room.changing) {
        room.waiting.emplace_back(asker, m);
        return;
    }
    if (m.type == MoveMessage) return ReadMove(asker, room, m);
    ReadUndo(asker, room, m);
}

// A move or a take-back, in the game the connection is in: made here, or asked of the
// game's owner.
void ReadChange(const std::shared_ptr<Connection>& connection, const Message& m) {
    const auto it = rooms.find(connection->room);
    if (it == rooms.end()) return Answer(*connection, RefusedMessage, "join a game first");
    Room& room = it->second;
    if (!room.owned) return AskOwner(connection, room, m);
    ReadChangeOfSeat(room, Asker{connection, {}, 0, connection->seat}, m);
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

    linked = !settings.redis.empty();
    if (!linked) {
        std::vector<OnlineGame> stored;
        if (!LoadStoredGames(stored)) {
            CloseGameStore();
            return 1;
        }
        // A finished game is brought back when somebody joins or watches it.
        for (OnlineGame& game : stored)
            if (game.turn != 0) OpenRoom(std::move(game));
    } else {
        // One node of several: it starts with no game of its own, and takes over those
        // of nodes gone (its own before a restart among them) in its sweeps.
        std::string host;
        int port = 0;
        if (!ReadRedisAddress(settings.redis, host, port)) {
            std::fprintf(stderr, "zirvanel-server: %s is not a redis://HOST:PORT address\n", settings.redis.c_str());
            CloseGameStore();
            return 1;
        }
        nodeId.assign(NewSecret().view());
        OwnershipEvents events;
        events.claimed = [](std::vector<std::string> games) {
            net::post(*network, [games = std::move(games)] { TakeOverGames(games); });
        };
        events.kept = [](std::vector<std::string> games) {
            net::post(*network, [games = std::move(games)] { KeepGames(games); });
        };
        events.dead = [](std::vector<std::string> nodes) {
            net::post(*network, [nodes = std::move(nodes)] { DropDeadNodes(nodes); });
        };
        if (!StartOwnership(settings.database, nodeId, std::move(events))) {
            CloseGameStore();
            return 1;
        }
        NodeLinkEvents news;
        news.message = ReadNodeMessage;
        news.listening = OnListening;
        OpenNodeLink(context, host, port, std::move(news));
        Listen(ChannelKind::Node, nodeId);
    }

    tcp::acceptor acceptor(context);
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(settings.address, error);
    if (error) {
        std::fprintf(stderr, "zirvanel-server: %s is not an address\n", settings.address.c_str());
        if (linked) StopOwnership();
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
        if (linked) StopOwnership();
        CloseGameStore();
        return 1;
    }
    AcceptNext(acceptor);

    std::thread thinker(RunThinking);
    for (auto& [id, room] : rooms) PlanTurn(room);
    net::steady_timer forgetTimer(context);
    ForgetFinishedGames(forgetTimer);
    net::steady_timer nodesTimer(context);
    if (linked) TendNodes(nodesTimer, 1);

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
    if (linked) {
        StopOwnership();
        CloseNodeLink();
    }
    rooms.clear();
    CloseGameStore();
    return 0;
}
