// The online server under load: starts the real zirvanel-server on a free loopback
// port with a fresh database, plays many games against it from a client of its own
// (plain sockets, one thread, a small WebSocket client), and prints one table:
//   - a committed move's round trip (sent to its "moved" back) at 1 and at many games;
//   - committed moves a second with the server held to one core;
//   - idle connections held and the server's memory for them;
//   - the time for every client to be back in its game after a restart;
//   - acknowledged moves lost over many kills (SIGKILL at random moments of play);
//   - committed moves a second and their round trips on PostgreSQL (a cluster and a
//     Redis started here), with 1 node, then 2 and 3 nodes with Redis between them.
// Each game has two seats, both played here, with moves drawn at random from the
// rules' move list.
//   zirvanel_bench_online [--short] [--rows] [--part NAME]... [--postgres-setting NAME=VALUE]...
//                         [--server PATH]
// Parts: latency, throughput, idle, restart, kills, postgres (1 node), nodes (2 and
// 3 nodes) (all by default); --postgres-setting gives the cluster one more setting
// (synchronous_commit=off). --short runs
// each with fewer games, moves and kills (some seconds); --rows prints the table's
// rows alone, for bench/run_benchmarks.sh.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rules/movelist.h"
#include "server/online_game.h"
#include "server/protocol.h"
#include "tests/server/postgres_cluster.h"
#include "tests/server/redis_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

std::string Format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The processes running (the servers, Redis) and the benchmark's folder, ended and
// removed by a failure too; a PostgreSQL cluster's own guard stops it when this
// process ends.
std::vector<pid_t> running;
std::filesystem::path folder;

void Forget(pid_t pid) { std::erase(running, pid); }

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "zirvanel_bench_online: %s\n", why.c_str());
    for (const pid_t pid : running) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    std::exit(1);
}

// ---- The server's process -------------------------------------------------------------

std::string serverProgram = ZIRVANEL_SERVER;

// This process (and what it starts from now on) held to one core.
void HoldToCore(int core) {
    if (core < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// A process's processor time so far, in seconds; 0 once it is gone.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (fields.size() < 13) return 0;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    int output = -1;
    std::string database;  // a file, or a PostgreSQL server's address
    std::vector<std::string> more;  // further options (--redis)
    int core = -1;  // the one core it is held to, or -1

    // Starts it (on the given port, 0 for any) and waits for the line that tells the
    // port it listens on.
    void Start(int onPort) {
        int ends[2];
        if (pipe(ends) != 0) Fail("pipe");
        const std::string portText = std::to_string(onPort);
        std::vector<std::string> words = {serverProgram,  "--port", portText,       "--db", database,
                                          "--connections-per-address", "1000000", "--games-per-hour", "1000000"};
        words.insert(words.end(), more.begin(), more.end());
        pid = fork();
        if (pid == 0) {
            if (core >= 0) HoldToCore(core);
            dup2(ends[1], 1);
            close(ends[0]);
            close(ends[1]);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        output = ends[0];
        running.push_back(pid);
        std::string lines;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            const size_t at = lines.find("http://127.0.0.1:");
            if (at != std::string::npos && lines.find('/', at + 17) != std::string::npos) {
                port = std::atoi(lines.c_str() + at + 17);
                return;
            }
            pollfd wait{output, POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) continue;
            char bytes[256];
            const ssize_t n = read(output, bytes, sizeof bytes);
            if (n <= 0) Fail("the server did not start: " + serverProgram);
            lines.append(bytes, static_cast<size_t>(n));
        }
        Fail("the server did not tell its port");
    }

    void Stop(int signal) {
        if (pid <= 0) return;
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        Forget(pid);
        pid = -1;
        close(output);
    }

    // Its resident memory (VmRSS) in KiB.
    long ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

    // Its processor time so far, in seconds.
    double CpuSeconds() const { return CpuSecondsOf(pid); }
};

// ---- A small WebSocket client over non-blocking sockets -------------------------------

struct Link {
    int fd = -1;
    bool upgraded = false;
    bool joined = false;    // its state has come
    int game = -1;
    int16_t seat = 0;
    std::string in;         // bytes read and not yet taken
    std::string out;        // bytes not yet written
    int64_t toldVersion = 0;  // the game's latest version it was told of
};

int epollFd = -1;
std::vector<Link> links;
std::mt19937 randomness(20270104);

void Watch(Link& link, bool writing, bool adding) {
    epoll_event event{};
    event.events = EPOLLIN | (writing ? EPOLLOUT : 0u);
    event.data.u32 = static_cast<uint32_t>(&link - links.data());
    epoll_ctl(epollFd, adding ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, link.fd, &event);
}

void Flush(Link& link) {
    while (!link.out.empty()) {
        const ssize_t n = send(link.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        link.out.erase(0, static_cast<size_t>(n));
    }
    if (!link.out.empty()) Watch(link, true, false);
}

// Opens a connection to the server and asks for the WebSocket; false when the
// server is not there (yet).
bool Open(Link& link, int port) {
    link = Link{link.fd, false, false, link.game, link.seat, {}, {}};
    link.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link.fd < 0) Fail(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    setsockopt(link.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(link.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(link.fd);
        link.fd = -1;
        return false;
    }
    fcntl(link.fd, F_SETFL, fcntl(link.fd, F_GETFL) | O_NONBLOCK);
    link.out =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Watch(link, false, true);
    Flush(link);
    return true;
}

void Drop(Link& link) {
    if (link.fd >= 0) {
        epoll_ctl(epollFd, EPOLL_CTL_DEL, link.fd, nullptr);
        close(link.fd);
    }
    link.fd = -1;
    link.upgraded = link.joined = false;
}

// One text message as a client sends it: one frame, masked.
void SendText(Link& link, const std::string& text) {
    if (link.fd < 0) return;
    std::string& out = link.out;
    const bool was = !out.empty();
    out += static_cast<char>(0x81);
    if (text.size() < 126) {
        out += static_cast<char>(0x80 | text.size());
    } else {
        out += static_cast<char>(0x80 | 126);
        out += static_cast<char>(text.size() >> 8);
        out += static_cast<char>(text.size() & 255);
    }
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < text.size(); ++i) out += static_cast<char>(text[i] ^ mask[i % 4]);
    if (!was) Flush(link);
}

void SendFrame(Link& link, unsigned char opcode, std::string_view payload) {
    std::string& out = link.out;
    const bool was = !out.empty();
    out += static_cast<char>(0x80 | opcode);
    out += static_cast<char>(0x80 | payload.size());
    out.append("\0\0\0\0", 4);  // a mask of zeros
    out.append(payload);
    if (!was) Flush(link);
}

// ---- The games ------------------------------------------------------------------------

struct BenchGame {
    OnlineGame model;          // the game as its acknowledged moves leave it
    Secret id;
    SecretTable tokens{};
    int link[3] = {-1, -1, -1};
    PlayerMove pending{};      // the move sent and not yet acknowledged (count 0: none)
    int16_t pendingPlayer = 0;
    Clock::time_point sentAt;
    Clock::time_point nextAt;  // when its next move may be sent
    bool scheduled = false;
    bool awaitingNews = false;  // its move due, its mover's link not yet told of the last
};

std::vector<BenchGame> games;
std::deque<int> due;  // games waiting for their time to move, by time (one pace for all)
std::chrono::microseconds pace{0};
// Whether a player moves only once his own link is told of the move before, as a
// person does: on several nodes the other seat's news comes through another node.
bool moveOnOwnNews = false;

// What a run gathers.
struct Tally {
    std::vector<double> roundTrips;  // ms
    long moves = 0;                  // acknowledged
    long refused = 0;
    long finished = 0;
    long lost = 0;                   // acknowledged moves a rejoined state did not hold
    long backStates = 0;             // states received after a restart
    long toldTwice = 0;              // a move told again to its mover's link
} tally;
bool moving = false;  // games move (otherwise they wait once joined)

NameTable TwoNames() {
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("Bob");
    return names;
}

void Schedule(int g, Clock::time_point at) {
    BenchGame& game = games[static_cast<size_t>(g)];
    if (game.scheduled || game.model.turn == 0) return;
    game.scheduled = true;
    game.nextAt = at;
    due.push_back(g);
}

// A move drawn at random from the rules' list of one of the player's pieces, drawn
// first: the list of all his pieces would cost this client more than the server
// spends on the move. The piece's list is the player's list on a board where his
// other pieces are another's (which piece stands in a hole changes no hop).
PlayerMove ChooseMove(const OnlineGame& model, int16_t player) {
    int16_t pieces[HoleCount];
    int pieceCount = 0;
    int16_t otherBranch = 0;
    for (int b = 1; b <= BranchCount; ++b)
        if (model.branchOwner[b] != player) otherBranch = static_cast<int16_t>(b);
    for (int16_t h = 1; h <= HoleCount; ++h) {
        const int16_t branch = model.board[h].occupant;
        if (branch >= 1 && branch <= BranchCount && model.branchOwner[branch] == player) pieces[pieceCount++] = h;
    }
    std::shuffle(pieces, pieces + pieceCount, randomness);
    static PlayerMove list[MaxPlayerMoves];
    for (int i = 0; i < pieceCount; ++i) {
        BoardHoles board = model.board;
        for (int j = 0; j < pieceCount; ++j)
            if (j != i) board[pieces[j]].occupant = otherBranch;
        const int count = ListPlayerMoves(board, model.branchOwner, player, list, MaxPlayerMoves);
        if (count > 0) return list[std::uniform_int_distribution<int>(0, count - 1)(randomness)];
    }
    Fail("a player on turn has no move");
}

// The seat on turn sends a move.
void SendMove(int g) {
    BenchGame& game = games[static_cast<size_t>(g)];
    const int16_t player = game.model.turn;
    if (player == 0) return;
    Link& link = links[static_cast<size_t>(game.link[player])];
    if (!link.joined) return;  // sent once it is back
    game.awaitingNews = moveOnOwnNews && link.toldVersion < game.model.version;
    if (game.awaitingNews) return;  // sent once the news has come
    game.pending = ChooseMove(game.model, player);
    game.pendingPlayer = player;
    Message move;
    move.type = MoveMessage;
    move.version = game.model.version;
    move.move = game.pending;
    game.sentAt = Clock::now();
    SendText(link, WriteMessage(move));
}

void SendJoin(Link& link) {
    const BenchGame& game = games[static_cast<size_t>(link.game)];
    Message join;
    join.type = JoinMessage;
    join.game = game.id;
    join.token = game.tokens[link.seat];
    SendText(link, WriteMessage(join));
}

bool SameBoard(const OnlineGame& model, const Message& state) {
    for (int h = 1; h <= HoleCount; ++h)
        if (model.board[h].occupant != state.board[h]) return false;
    return model.turn == state.turn;
}

// A state after a (re)join: every acknowledged move must be in it, and at most the one
// move sent since, which then counts as made.
void TakeState(BenchGame& game, Link& link, const Message& m) {
    link.joined = true;
    link.toldVersion = m.version;
    ++tally.backStates;
    if (m.version < game.model.version) {
        tally.lost += game.model.version - m.version;
        return;
    }
    if (m.version == game.model.version) {
        if (!SameBoard(game.model, m)) ++tally.lost;
    } else if (m.version == game.model.version + 1 && game.pending.count > 0) {
        OnlineGame next = game.model;
        MakeOnlineMove(next, game.pendingPlayer, game.pending);
        if (!SameBoard(next, m)) ++tally.lost;
        game.model = std::move(next);
        game.pending.count = 0;
    } else {
        ++tally.lost;  // a version nobody here made
    }
    if (moving && m.turn == link.seat) {
        game.pending.count = 0;
        Schedule(link.game, Clock::now());
    }
}

// A link told of the game's version: the move that waited for it is sent.
void TakeNews(Link& link, int64_t version) {
    BenchGame& game = games[static_cast<size_t>(link.game)];
    link.toldVersion = std::max(link.toldVersion, version);
    if (game.awaitingNews && link.seat == game.model.turn && link.toldVersion >= game.model.version) SendMove(link.game);
}

void TakeMessage(Link& link, std::string_view text) {
    Message m;
    Reason why;
    if (link.game < 0) return;
    BenchGame& game = games[static_cast<size_t>(link.game)];
    // Only the mover's own copy of a move needs reading; of the others, its version.
    if (link.joined && (game.pending.count == 0 || game.pendingPlayer != link.seat) &&
        text.find("\"moved\"") != std::string_view::npos) {
        const size_t at = text.find("\"version\":");
        if (at != std::string_view::npos) TakeNews(link, std::atoll(text.data() + at + 10));
        return;
    }
    if (!ReadMessage(text, m, why)) Fail("the server sent what the protocol cannot read: " + std::string(text));
    switch (m.type) {
        case CreatedMessage:
            game.id = m.game;
            game.tokens = m.tokens;
            for (int seat = 1; seat <= 2; ++seat) SendJoin(links[static_cast<size_t>(game.link[seat])]);
            break;
        case StateMessage: TakeState(game, link, m); break;
        case MovedMessage: {
            // The other seat's move, come to this seat after it has sent its own.
            if (game.pending.count == 0 || link.seat != game.pendingPlayer || m.player != link.seat) {
                TakeNews(link, m.version);
                break;
            }
            if (m.version <= game.model.version) {
                ++tally.toldTwice;
                break;
            }
            link.toldVersion = m.version;
            if (m.version != game.model.version + 1)
                Fail(Format("a moved message of version %lld where %lld was awaited", static_cast<long long>(m.version),
                            static_cast<long long>(game.model.version + 1)));
            tally.roundTrips.push_back(MsSince(game.sentAt));
            ++tally.moves;
            MakeOnlineMove(game.model, game.pendingPlayer, game.pending);
            game.pending.count = 0;
            if (game.model.turn == 0) {
                ++tally.finished;
                break;
            }
            if (moving) Schedule(link.game, game.sentAt + pace);
            break;
        }
        case RefusedMessage:
            ++tally.refused;
            if (tally.refused <= 5) std::fprintf(stderr, "== refused: %s\n", std::string(m.why.view()).c_str());
            break;
        default: break;
    }
}

// The frames that have arrived on a link.
void ReadFrames(Link& link) {
    for (;;) {
        std::string& in = link.in;
        if (!link.upgraded) {
            const size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) return;
            if (in.compare(0, 12, "HTTP/1.1 101") != 0) Fail("the server refused the WebSocket: " + in.substr(0, end));
            in.erase(0, end + 4);
            link.upgraded = true;
            if (link.game >= 0 && games[static_cast<size_t>(link.game)].id.length > 0) SendJoin(link);
            continue;
        }
        if (in.size() < 2) return;
        const unsigned char opcode = static_cast<unsigned char>(in[0]) & 15;
        size_t length = static_cast<unsigned char>(in[1]) & 127;
        size_t head = 2;
        if (length == 126) {
            if (in.size() < 4) return;
            length = (static_cast<size_t>(static_cast<unsigned char>(in[2])) << 8) | static_cast<unsigned char>(in[3]);
            head = 4;
        } else if (length == 127) {
            Fail("a frame too long for the game's messages");
        }
        if (in.size() < head + length) return;
        const std::string_view payload(in.data() + head, length);
        if (opcode == 1) {
            TakeMessage(link, payload);
        } else if (opcode == 9) {
            SendFrame(link, 10, payload);  // pong
        } else if (opcode == 8) {
            Drop(link);
            return;
        }
        in.erase(0, head + length);
    }
}

// Runs the client's loop until the test holds or the time is out; false then.
template <typename Test>
bool RunUntil(Test done, double seconds) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    epoll_event events[256];
    char bytes[65536];
    while (!done()) {
        const Clock::time_point now = Clock::now();
        if (now >= until) return false;
        while (!due.empty() && games[static_cast<size_t>(due.front())].nextAt <= now) {
            const int g = due.front();
            due.pop_front();
            games[static_cast<size_t>(g)].scheduled = false;
            SendMove(g);
        }
        // Up to the next game's time, rounded up: the client waits, it does not spin.
        int wait = 100;
        if (!due.empty())
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                        games[static_cast<size_t>(due.front())].nextAt - now)
                                        .count());
        const int n = epoll_wait(epollFd, events, 256, std::min(wait, 100));
        for (int i = 0; i < n; ++i) {
            Link& link = links[events[i].data.u32];
            if (link.fd < 0) continue;
            if (events[i].events & EPOLLOUT) {
                Flush(link);
                if (link.out.empty()) Watch(link, false, false);
            }
            if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                for (;;) {
                    const ssize_t got = recv(link.fd, bytes, sizeof bytes, 0);
                    if (got > 0) {
                        link.in.append(bytes, static_cast<size_t>(got));
                        if (got < static_cast<ssize_t>(sizeof bytes)) break;
                        continue;
                    }
                    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    Drop(link);
                    break;
                }
                if (link.fd >= 0) ReadFrames(link);
            }
        }
    }
    return true;
}

// ---- Setting up ---------------------------------------------------------------------

void ResetClient() {
    for (Link& link : links) Drop(link);
    links.clear();
    games.clear();
    due.clear();
    tally = Tally{};
    moving = false;
}

// That many games of two seats, each seat a connection of its own, created and joined.
// With several servers (nodes of one database) the seats go to them in turn: game g's
// first seat (which creates it) to node g, its second to the next node, so that the
// games are created all over and each game's moves cross from node to node.
void MakeGames(int count, const std::vector<int>& ports) {
    const int linksPerGame = 2;
    ResetClient();
    links.resize(static_cast<size_t>(count) * static_cast<size_t>(linksPerGame));
    games.resize(static_cast<size_t>(count));
    for (int g = 0; g < count; ++g) {
        BenchGame& game = games[static_cast<size_t>(g)];
        StartOnlineGame(game.model, 2, TwoNames());
        for (int seat = 1; seat <= 2; ++seat) {
            const int l = g * linksPerGame + seat - 1;
            game.link[seat] = l;
            links[static_cast<size_t>(l)].game = g;
            links[static_cast<size_t>(l)].seat = static_cast<int16_t>(seat);
            const int port = ports[static_cast<size_t>(g + seat - 1) % ports.size()];
            if (!Open(links[static_cast<size_t>(l)], port)) Fail("cannot connect to the server");
        }
        if (g % 200 == 199) RunUntil([] { return false; }, 0.01);
    }
    if (!RunUntil([] { return std::all_of(links.begin(), links.end(), [](const Link& l) { return l.upgraded; }); }, 60))
        Fail("the connections were not all taken");
    Message create;
    create.type = CreateMessage;
    create.players = 2;
    create.names = TwoNames();
    const std::string text = WriteMessage(create);
    for (int g = 0; g < count; ++g) SendText(links[static_cast<size_t>(games[static_cast<size_t>(g)].link[1])], text);
    if (!RunUntil([] { return tally.backStates == 2 * static_cast<long>(games.size()); }, 120))
        Fail("the games were not all created and joined");
    tally = Tally{};
}

void MakeGames(int count, int port) { MakeGames(count, std::vector<int>{port}); }

// Every game on turn starts moving at the pace, their first moves spread over it.
void StartMoving() {
    moving = true;
    const Clock::time_point now = Clock::now();
    for (size_t g = 0; g < games.size(); ++g)
        Schedule(static_cast<int>(g), now + pace * static_cast<long>(g) / static_cast<long>(games.size()));
}

void StopMoving() {
    moving = false;
    due.clear();
    for (BenchGame& game : games) game.scheduled = false;
    RunUntil([] { return std::none_of(games.begin(), games.end(), [](const BenchGame& g) { return g.pending.count > 0; }); }, 30);
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

// ---- The table --------------------------------------------------------------------------

struct Row {
    std::string figure, measured, goal, result;
};
std::vector<Row> rows;


// A count with its thousands marked: 28,629.
std::string Thousands(double value) {
    const std::string digits = std::to_string(static_cast<long>(value + 0.5));
    std::string marked;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) marked += ',';
        marked += digits[i];
    }
    return marked;
}

const char* Verdict(bool pass) { return pass ? "pass" : "FAIL"; }
// A goal of the whole run, not reached by a short one.
const char* Verdict(bool pass, bool whole) { return pass ? "pass" : whole ? "FAIL" : "(short run)"; }

struct Options {
    bool brief = false;
    bool rowsAlone = false;
    std::vector<std::string> parts;
    std::string postgresSettings;  // more of PostgreSQL's settings, as -c NAME=VALUE
    bool Wants(const char* part) const { return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end(); }
} options;

int serverCore = -1, clientCore = -1;

// A server with a fresh database.
Server FreshServer(bool pinned) {
    static int runs = 0;
    Server server;
    server.database = (folder / ("games" + std::to_string(++runs) + ".db")).string();
    server.core = pinned ? serverCore : -1;
    server.Start(0);
    return server;
}

void MeasureLatency(int gameCount, int moveCount, std::chrono::microseconds gamePace) {
    Server server = FreshServer(true);
    MakeGames(gameCount, server.port);
    pace = gamePace;
    StartMoving();
    if (!RunUntil([&] { return tally.moves >= moveCount; }, 600)) Fail("the moves of the latency run did not all come");
    StopMoving();
    const double median = Percentile(tally.roundTrips, 0.5), p99 = Percentile(tally.roundTrips, 0.99);
    const double rate = 1000.0 * 1000.0 * static_cast<double>(gameCount) / static_cast<double>(gamePace.count());
    const std::string what = Format("Move round trip, %s game%s (%s moves/s offered, %s moves)", Thousands(gameCount).c_str(),
                                    gameCount == 1 ? "" : "s", Thousands(rate).c_str(), Thousands(static_cast<double>(tally.moves)).c_str());
    rows.push_back({what, Format("median %.3f ms, p99 %.3f ms, worst %.3f ms", median, p99, Percentile(tally.roundTrips, 1)),
                    gameCount >= 1000 ? "median ≤ 1 ms, p99 ≤ 5 ms" : "",
                    gameCount >= 1000 ? Verdict(median <= 1 && p99 <= 5) : ""});
    std::fprintf(stderr, "== %s: median %.3f ms, p99 %.3f ms, refused %ld\n", what.c_str(), median, p99, tally.refused);
    ResetClient();
    server.Stop(SIGTERM);
}

double ClientCpuSeconds() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

void MeasureThroughput(int gameCount, double seconds) {
    Server server = FreshServer(true);
    MakeGames(gameCount, server.port);
    // Each seat sends at most one move in 2 x 30 ms, under the server's allowance of
    // messages a connection.
    pace = std::chrono::milliseconds(30);
    StartMoving();
    RunUntil([] { return false; }, seconds / 4);  // the games under way
    const long moves0 = tally.moves;
    const double cpu0 = server.CpuSeconds();
    const double client0 = ClientCpuSeconds();
    const Clock::time_point start = Clock::now();
    RunUntil([] { return false; }, seconds);
    const double wall = MsSince(start) / 1000;
    const long moves = tally.moves - moves0;
    const double busy = (server.CpuSeconds() - cpu0) / wall;
    const double clientBusy = (ClientCpuSeconds() - client0) / wall;
    std::error_code unknown;
    const double logMiB = static_cast<double>(std::filesystem::file_size(server.database + "-wal", unknown)) / 1048576;
    StopMoving();
    const double rate = static_cast<double>(moves) / wall;
    rows.push_back({Format("Committed moves a second, server on one core, %s games", Thousands(gameCount).c_str()),
                    Format("%s moves/s (%s in %.1f s; the server's core %.0f %% busy, the client's %.0f %%; the log %.1f MiB)",
                           Thousands(rate).c_str(), Thousands(static_cast<double>(moves)).c_str(),
                           wall, 100 * busy, 100 * clientBusy, logMiB),
                    "≥ 10,000 moves/s", Verdict(rate >= 10000)});
    std::fprintf(stderr, "== throughput: %.0f moves/s, server %.0f %% of its core, refused %ld\n", rate, 100 * busy, tally.refused);
    ResetClient();
    server.Stop(SIGTERM);
}

void MeasureIdle(int connectionCount) {
    // Each connection is a file of this client's and one of the server's, which takes
    // this client's limit: the row tells how many were held when that is lower.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const long most = static_cast<long>(std::min<rlim_t>(files.rlim_cur, 1 << 30)) - 64;
    if (connectionCount > most) {
        std::fprintf(stderr, "== idle: %ld files a process at most, %ld connections instead of %d\n",
                     static_cast<long>(files.rlim_cur), most, connectionCount);
        connectionCount = static_cast<int>(most);
    }
    Server server = FreshServer(false);
    const long before = server.ResidentKiB();
    MakeGames(connectionCount / 2, server.port);
    RunUntil([] { return false; }, 1.0);
    // The server's processor while they all wait.
    const double cpu0 = server.CpuSeconds();
    const Clock::time_point start = Clock::now();
    RunUntil([] { return false; }, options.brief ? 1.0 : 5.0);
    const double idle = (server.CpuSeconds() - cpu0) / (MsSince(start) / 1000);
    const long held = static_cast<long>(std::count_if(links.begin(), links.end(), [](const Link& l) { return l.fd >= 0 && l.joined; }));
    const long after = server.ResidentKiB();
    const double mib = static_cast<double>(after) / 1024;
    rows.push_back({Format("Idle connections held, each joined to a seat (%s games)", Thousands(static_cast<double>(held / 2)).c_str()),
                    Format("%s held in %.1f MiB VmRSS (%.1f MiB at start, %.1f KiB a connection; the server's processor %.1f %% while they wait)",
                           Thousands(static_cast<double>(held)).c_str(), mib, static_cast<double>(before) / 1024,
                           static_cast<double>(after - before) / static_cast<double>(held), 100 * idle),
                    "10,000 in ≤ 300 MiB", held >= 10000 ? Verdict(mib <= 300) : Verdict(false, !options.brief)});
    std::fprintf(stderr, "== idle: %ld connections, %.1f MiB\n", held, mib);
    ResetClient();
    server.Stop(SIGTERM);
}

// Kills the server and starts it again on its port; true once it listens.
void Restart(Server& server) {
    server.Stop(SIGKILL);
    for (Link& link : links) Drop(link);
    server.Start(server.port);
}

// Every link opened again and joined; false when that does not happen in time.
bool Rejoin(Server& server, double seconds) {
    tally.backStates = 0;
    for (Link& link : links)
        if (!Open(link, server.port)) return false;
    return RunUntil([] { return tally.backStates == static_cast<long>(links.size()); }, seconds);
}

void MeasureRestart(int gameCount) {
    Server server = FreshServer(false);
    MakeGames(gameCount, server.port);
    pace = std::chrono::milliseconds(100);
    StartMoving();
    RunUntil([&] { return tally.moves >= 4L * gameCount; }, 120);
    StopMoving();
    const Clock::time_point killed = Clock::now();
    Restart(server);
    const double listening = MsSince(killed);
    if (!Rejoin(server, 60)) Fail("the clients did not all come back after the restart");
    const double back = MsSince(killed) / 1000;
    rows.push_back({Format("Every client back after SIGKILL and a restart, %s games (%s clients)", Thousands(gameCount).c_str(),
                           Thousands(static_cast<double>(links.size())).c_str()),
                    Format("%.3f s (the server listening again after %.0f ms; %ld moves lost)", back, listening, tally.lost),
                    "≤ 2 s", Verdict(back <= 2 && tally.lost == 0)});
    std::fprintf(stderr, "== restart: %.3f s\n", back);
    ResetClient();
    server.Stop(SIGTERM);
}

void MeasureKills(int kills, int gameCount) {
    Server server = FreshServer(false);
    MakeGames(gameCount, server.port);
    pace = std::chrono::milliseconds(20);
    long acknowledged = 0;
    long lost = 0;
    for (int k = 0; k < kills; ++k) {
        StartMoving();
        const double playFor = std::uniform_real_distribution<double>(0.02, 0.3)(randomness);
        RunUntil([] { return false; }, playFor);
        acknowledged += tally.moves;
        tally.moves = 0;
        moving = false;
        due.clear();
        for (BenchGame& game : games) game.scheduled = false;
        Restart(server);
        tally.lost = 0;
        if (!Rejoin(server, 60)) Fail("the clients did not all come back after a kill");
        lost += tally.lost;
    }
    rows.push_back({Format("Acknowledged moves lost over %d kills (SIGKILL during play, %d games)", kills, gameCount),
                    Format("%ld lost of %s acknowledged", lost, Thousands(static_cast<double>(acknowledged)).c_str()), "0 over 100 kills",
                    lost > 0 || kills >= 100 ? Verdict(lost == 0) : Verdict(false, !options.brief)});
    std::fprintf(stderr, "== kills: %ld lost of %ld\n", lost, acknowledged);
    ResetClient();
    server.Stop(SIGTERM);
}

// ---- Nodes on PostgreSQL and Redis ------------------------------------------------------

// The cores of the parts below: this client (and Redis beside it), PostgreSQL, and the
// nodes, a core each while there are cores, then sharing them in turn.
int postgresCore = -1;
std::vector<int> nodeCores;

// A Redis server's INFO, its figures since it started: its processor time in seconds,
// and the PUBLISH commands it has run.
struct RedisFigures {
    double cpuSeconds = 0;
    long long publishes = 0;
};

RedisFigures ReadRedisFigures(const server_test::RedisServer& redis) {
    const std::string address = redis.Address();
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + address.rfind(':') + 1)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    const char ask[] = "INFO all\r\nQUIT\r\n";
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(s, ask, sizeof ask - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof ask - 1)) {
        char bytes[4096];
        ssize_t n;
        while ((n = recv(s, bytes, sizeof bytes, 0)) > 0) answer.append(bytes, static_cast<size_t>(n));
    }
    close(s);
    auto figure = [&](const char* name) {
        const size_t at = answer.find(name);
        return at == std::string::npos ? 0.0 : std::atof(answer.c_str() + at + std::strlen(name));
    };
    RedisFigures figures;
    figures.cpuSeconds = figure("\nused_cpu_user:") + figure("\nused_cpu_sys:");
    figures.publishes = static_cast<long long>(figure("\ncmdstat_publish:calls="));
    return figures;
}

// The processor time of PostgreSQL's processes that serve the database now (its
// backends, its writers), in seconds.
double PostgresCpuSeconds(const std::string& address) {
    PGconn* connection = PQconnectdb(address.c_str());
    PGresult* list = PQexec(connection, "SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid()");
    double seconds = 0;
    for (int i = 0; PQresultStatus(list) == PGRES_TUPLES_OK && i < PQntuples(list); ++i)
        seconds += CpuSecondsOf(std::atoi(PQgetvalue(list, i, 0)));
    PQclear(list);
    PQfinish(connection);
    return seconds;
}

// The cluster's count of write transactions so far (each takes the next transaction id;
// this one's own read takes one too).
long long PostgresTransactions(const std::string& address) {
    PGconn* connection = PQconnectdb(address.c_str());
    PGresult* id = PQexec(connection, "SELECT txid_current()");
    const long long count = PQresultStatus(id) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(id, 0, 0)) : 0;
    PQclear(id);
    PQfinish(connection);
    return count;
}

// The bytes the changes' table and its index take a change, on the disk.
double BytesAChange(const std::string& address) {
    PGconn* connection = PQconnectdb(address.c_str());
    PGresult* size = PQexec(connection, "SELECT pg_total_relation_size('changes'), count(*) FROM changes");
    double bytes = 0;
    if (PQresultStatus(size) == PGRES_TUPLES_OK && std::atof(PQgetvalue(size, 0, 1)) > 0)
        bytes = std::atof(PQgetvalue(size, 0, 0)) / std::atof(PQgetvalue(size, 0, 1));
    PQclear(size);
    PQfinish(connection);
    return bytes;
}

// A new database of the cluster for a run; its address.
std::string FreshDatabase(const server_test::PostgresCluster& cluster) {
    static int runs = 0;
    const std::string name = "games" + std::to_string(++runs);
    PGconn* connection = PQconnectdb(cluster.Address().c_str());
    PGresult* made = PQexec(connection, ("CREATE DATABASE " + name).c_str());
    const bool done = PQresultStatus(made) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(connection);
    PQclear(made);
    PQfinish(connection);
    if (!done) Fail("cannot make a database: " + why);
    std::string address = cluster.Address();
    return address.substr(0, address.rfind('/') + 1) + name;
}

// Games played as fast as the seats may send, their seats spread over nodeCount nodes
// of one PostgreSQL database (and one Redis for more than one node): the moves
// committed a second, their round trips, and what each engine spends on a move.
// With a pace, each game moves once in that time (the moves offered a second are the
// games over it), and the row is the round trip of a node that keeps up; without, the
// seats send as fast as they may and the row is what the nodes can commit.
void MeasureNodes(server_test::PostgresCluster& cluster, server_test::RedisServer* redis, int nodeCount, int gameCount, double seconds,
                  std::chrono::milliseconds gamePace = std::chrono::milliseconds(0)) {
    // Each connection is a file of this client's and one of a node's: under a limit of
    // files too low for them all, the row tells how many games were played.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const int most = static_cast<int>((std::min<rlim_t>(files.rlim_cur, 1 << 30) - 64) / 2);
    if (gameCount > most) {
        std::fprintf(stderr, "== %ld files a process at most, %d games instead of %d\n", static_cast<long>(files.rlim_cur), most,
                     gameCount);
        gameCount = most;
    }
    const std::string database = FreshDatabase(cluster);
    std::vector<Server> nodes(static_cast<size_t>(nodeCount));
    std::vector<int> ports;
    for (int n = 0; n < nodeCount; ++n) {
        Server& node = nodes[static_cast<size_t>(n)];
        node.database = database;
        if (redis) node.more = {"--redis", redis->Address()};
        node.core = nodeCores[static_cast<size_t>(n) % nodeCores.size()];
        node.Start(0);
        ports.push_back(node.port);
    }
    MakeGames(gameCount, ports);
    pace = gamePace.count() > 0 ? std::chrono::microseconds(gamePace) : std::chrono::milliseconds(30);
    moveOnOwnNews = true;
    StartMoving();
    RunUntil([] { return false; }, seconds / 4);  // the games under way
    const long moves0 = tally.moves;
    tally.roundTrips.clear();
    auto nodesCpu = [&] {
        double sum = 0;
        for (const Server& node : nodes) sum += node.CpuSeconds();
        return sum;
    };
    const double nodes0 = nodesCpu(), postgres0 = PostgresCpuSeconds(database);
    const RedisFigures redis0 = redis ? ReadRedisFigures(*redis) : RedisFigures{};
    const long long transactions0 = PostgresTransactions(database);
    const Clock::time_point start = Clock::now();
    RunUntil([] { return false; }, seconds);
    const double wall = MsSince(start) / 1000;
    const long moves = tally.moves - moves0;
    const double transactions = static_cast<double>(PostgresTransactions(database) - transactions0 - 1);
    const double nodesUsed = nodesCpu() - nodes0, postgresUsed = PostgresCpuSeconds(database) - postgres0;
    const RedisFigures redis1 = redis ? ReadRedisFigures(*redis) : RedisFigures{};
    const double redisUsed = redis1.cpuSeconds - redis0.cpuSeconds;
    const double publishes = static_cast<double>(redis1.publishes - redis0.publishes);
    const std::vector<double> trips = tally.roundTrips;
    StopMoving();
    const double changeBytes = BytesAChange(database);
    const double rate = static_cast<double>(moves) / wall;
    const double perMove = moves > 0 ? 1e6 / static_cast<double>(moves) : 0;  // seconds to µs a move
    const std::string engines =
        Format("a move's processor: the node%s %.0f µs, PostgreSQL %.0f µs", nodeCount == 1 ? "" : "s", nodesUsed * perMove,
               postgresUsed * perMove) +
        (redis ? Format(", Redis %.0f µs", redisUsed * perMove) : std::string()) +
        Format("; busy: the node%s %.0f %%, PostgreSQL %.0f %%", nodeCount == 1 ? "" : "s", 100 * nodesUsed / wall,
               100 * postgresUsed / wall) +
        (redis ? Format(", Redis %.0f %%", 100 * redisUsed / wall) : std::string()) +
        (redis ? Format("; Redis %.1f messages published a move", publishes / static_cast<double>(std::max(moves, 1L)))
               : std::string()) +
        Format("; %.0f bytes a change kept", changeBytes) +
        (tally.refused > 0 || tally.toldTwice > 0
             ? Format("; %ld moves refused, %ld told twice to their mover", tally.refused, tally.toldTwice)
             : std::string());
    const std::string offered =
        gamePace.count() > 0
            ? Format(", %s moves/s offered: round trip", Thousands(1000.0 * gameCount / static_cast<double>(gamePace.count())).c_str())
            : std::string(": committed moves a second, round trip");
    rows.push_back({Format("PostgreSQL, %d node%s%s, %s games%s", nodeCount, nodeCount == 1 ? "" : "s", redis ? " and Redis" : "",
                           Thousands(gameCount).c_str(), offered.c_str()),
                    Format("%s moves/s (%s in %.1f s); median %.3f ms, p99 %.3f ms; PostgreSQL %s write transactions/s "
                           "(%.1f moves each); %s",
                           Thousands(rate).c_str(), Thousands(static_cast<double>(moves)).c_str(), wall, Percentile(trips, 0.5),
                           Percentile(trips, 0.99), Thousands(transactions / wall).c_str(),
                           transactions > 0 ? static_cast<double>(moves) / transactions : 0.0, engines.c_str()),
                    "", ""});
    std::fprintf(stderr, "== PostgreSQL, %d node(s), %d games: %.0f moves/s, median %.3f ms, p99 %.3f ms, refused %ld\n",
                 nodeCount, gameCount, rate, Percentile(trips, 0.5), Percentile(trips, 0.99), tally.refused);
    ResetClient();
    moveOnOwnNews = false;
    for (Server& node : nodes) node.Stop(SIGTERM);
}

// The rows of 1, 2 and 3 nodes (those asked for) at 1,000 and 10,000 games, on one
// PostgreSQL cluster started here as an operator would run it (its writes flushed to
// the disk at each commit), and one Redis.
void MeasureScale(const std::vector<int>& nodeCounts) {
    const int gameCounts[] = {options.brief ? 100 : 1000, options.brief ? 1000 : 10000};
    server_test::PostgresCluster cluster;
    cluster.settings = "-c max_connections=40 -c shared_buffers=128MB " + options.postgresSettings;
    HoldToCore(postgresCore);  // its processes take this process's core with them
    const std::string why = cluster.Start();
    HoldToCore(clientCore);
    if (!why.empty()) Fail("no PostgreSQL cluster: " + why);
    server_test::RedisServer redis;
    if (std::any_of(nodeCounts.begin(), nodeCounts.end(), [](int n) { return n > 1; })) {
        const std::string redisWhy = redis.Start();  // beside this client, on its core
        if (!redisWhy.empty()) Fail("no Redis: " + redisWhy);
    }
    // Each count of games twice: at 5,000 moves a second offered (a game's move every
    // 200 ms at 1,000 games, every 2 s at 10,000), then as fast as the seats may send.
    for (const int nodeCount : nodeCounts)
        for (const int gameCount : gameCounts) {
            const auto steady = std::chrono::milliseconds(gameCount / 5);
            MeasureNodes(cluster, nodeCount > 1 ? &redis : nullptr, nodeCount, gameCount, options.brief ? 2 : 10, steady);
            MeasureNodes(cluster, nodeCount > 1 ? &redis : nullptr, nodeCount, gameCount, options.brief ? 2 : 10);
        }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--short") {
            options.brief = true;
        } else if (arg == "--rows") {
            options.rowsAlone = true;
        } else if (arg == "--part" && i + 1 < argc) {
            options.parts.push_back(argv[++i]);
        } else if (arg == "--postgres-setting" && i + 1 < argc) {
            options.postgresSettings += std::string(" -c ") + argv[++i];
        } else if (arg == "--server" && i + 1 < argc) {
            serverProgram = argv[++i];
        } else {
            std::fprintf(stderr,
                         "Usage: zirvanel_bench_online [--short] [--rows] [--part latency|throughput|idle|restart|kills|postgres|nodes]... "
                         "[--postgres-setting NAME=VALUE]... [--server PATH]\n");
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    // Files enough for 10,000 games of two connections (a limit a process may raise
    // itself up to the hard one, which root may raise too), then all there are.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_max < 65536) {
        rlimit more{65536, 65536};
        if (setrlimit(RLIMIT_NOFILE, &more) == 0) files = more;
    }
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // The server on the last core allowed, this client on the one before when there is
    // one; PostgreSQL and a second node on the two before them (on fewer cores, they
    // share them in turn).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    const int usableCores = CPU_COUNT(&allowed);
    std::vector<int> cores;
    for (int c = CPU_SETSIZE - 1; c >= 0 && cores.size() < 4; --c)
        if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    if (!cores.empty()) {
        serverCore = cores[0];
        clientCore = cores[1 % cores.size()];
        postgresCore = cores[2 % cores.size()];
        nodeCores = {serverCore, cores[3 % cores.size()]};
        if (cores.size() > 1) HoldToCore(clientCore);
        else clientCore = -1;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "zirvanel-bench-online.XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
    folder = pattern;
    epollFd = epoll_create1(EPOLL_CLOEXEC);

    const bool brief = options.brief;
    const int manyGames = brief ? 100 : 1000;
    if (options.Wants("latency")) {
        MeasureLatency(1, brief ? 100 : 500, std::chrono::milliseconds(30));
        MeasureLatency(manyGames, brief ? 2000 : 30000, std::chrono::milliseconds(200));
    }
    if (options.Wants("throughput")) MeasureThroughput(brief ? 400 : 2000, brief ? 2 : 10);
    if (options.Wants("idle")) MeasureIdle(brief ? 1000 : 10000);
    if (options.Wants("restart")) MeasureRestart(manyGames);
    if (options.Wants("kills")) MeasureKills(brief ? 5 : 100, brief ? 10 : 50);
    std::vector<int> nodeCounts;
    if (options.Wants("postgres")) nodeCounts.push_back(1);
    if (options.Wants("nodes")) nodeCounts.insert(nodeCounts.end(), {2, 3});
    if (!nodeCounts.empty()) MeasureScale(nodeCounts);

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const auto printRows = [] {
        for (const Row& row : rows)
            std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.measured.c_str(), row.goal.c_str(), row.result.c_str());
    };
    if (options.rowsAlone) {
        printRows();
        return 0;
    }
    char day[32];
    const time_t now = time(nullptr);
    std::strftime(day, sizeof day, "%Y-%m-%d", gmtime(&now));
    std::printf("Online server benchmark of %s%s: the server %s, this client on core %d; %d of the machine's %ld cores allowed.\n", day,
                brief ? " (short run)" : "", serverCore >= 0 ? Format("held to core %d in the round trip and throughput runs", serverCore).c_str() : "unpinned",
                clientCore, usableCores, sysconf(_SC_NPROCESSORS_ONLN));
    if (!nodeCounts.empty())
        std::printf("On PostgreSQL: PostgreSQL on core %d, the nodes on cores %d and %d in turn, Redis beside this client.\n",
                    postgresCore, nodeCores[0], nodeCores[1]);
    std::printf("\n| Figure | Measured | Goal | Result |\n|---|---|---|---|\n");
    printRows();
    return 0;
}
