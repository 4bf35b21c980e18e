// The window's side of online play (screen/backend.h): its connections to the server
// given by --server or by the link it was opened with, WebSockets of Boost.Beast run
// on a network thread of their own, and what the page shows beside the picture, told
// on standard output. The network thread never touches the game: it hands each
// message received to the game's thread through a locked queue, and wakes the game's
// wait for input with an SDL event. The game's thread never waits for the network:
// it only posts its sends and closes to the network thread. A server given with https
// is spoken to over TLS (wss): its certificate checked against the system's own
// authorities, and those of the file ZIRVANEL_CA_FILE names when it is set (a
// server's own authority, as for tests), and for the server's name.
#include <SDL.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "screen/backend.h"
#include "screen/keymap.h"
#include "screen/online_link.h"
#include "screen/sdl/seat_file.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using PlainSocket = websocket::stream<beast::tcp_stream>;
using SecureSocket = websocket::stream<ssl::stream<beast::tcp_stream>>;

// How long connecting and the WebSocket's opening may take; how long a connection may
// stay silent (the server pings every 30 s) before it counts as lost.
constexpr auto ConnectTime = std::chrono::seconds(5);
constexpr auto SilentTime = std::chrono::seconds(60);
// The longest message read: the server's are far shorter.
constexpr size_t LongestMessage = 64 * 1024;

bool serverGiven = false;
OnlineServer server;
OnlineLink startLink;  // told once by BackendOnlineLink

// ---- What both threads share, under the lock.
std::mutex lock;
struct Shared {
    OnlineChannelState state[OnlineChannels]{};
    // One more at every open and close of the channel: what an older connection of
    // the channel says is dropped.
    uint32_t generation[OnlineChannels]{};
    struct Received {
        int channel;
        uint32_t generation;
        std::string text;
    };
    std::deque<Received> received;
    bool woken = false;  // a wake-up event is on its way to the game's thread
    // Why connections are refused (the server's certificate), not yet told; and the
    // reason told last, told once until a connection is open again.
    std::string complaint, complained;
} shared;
Uint32 wakeEvent = static_cast<Uint32>(-1);

// ---- The network thread's side.
std::optional<net::io_context> network;
std::optional<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
std::thread networkThread;

// Wakes the game's wait for input, unless a wake-up is on its way; under the lock.
void WakeGame() {
    if (shared.woken || wakeEvent == static_cast<Uint32>(-1)) return;
    shared.woken = true;
    SDL_Event event{};
    event.type = wakeEvent;
    SDL_PushEvent(&event);
}

void SetState(int channel, uint32_t generation, OnlineChannelState state) {
    std::lock_guard<std::mutex> held(lock);
    if (state == OnlineOpen) shared.complained.clear();
    if (shared.generation[channel] != generation) return;
    shared.state[channel] = state;
    WakeGame();
}

void Deliver(int channel, uint32_t generation, std::string text) {
    std::lock_guard<std::mutex> held(lock);
    if (shared.generation[channel] != generation) return;
    shared.received.push_back({channel, generation, std::move(text)});
    WakeGame();
}

void Complain(std::string text) {
    std::lock_guard<std::mutex> held(lock);
    if (shared.complained == text) return;
    shared.complained = shared.complaint = std::move(text);
    WakeGame();
}

// Tells on the game's thread why connections are refused, once.
void TellComplaint() {
    std::string text;
    {
        std::lock_guard<std::mutex> held(lock);
        text.swap(shared.complaint);
    }
    if (!text.empty()) BackendTell(text);
}

// The authorities a server's certificate is checked against, made at the first
// connection over TLS; empty when they could not be read.
std::optional<ssl::context> authorities;
std::string authoritiesRefused;  // why, when they could not

ssl::context* Authorities() {
    if (authorities || !authoritiesRefused.empty()) return authorities ? &*authorities : nullptr;
    ssl::context context(ssl::context::tls_client);
    beast::error_code failed;
    context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                        ssl::context::no_tlsv1_1);
    context.set_verify_mode(ssl::verify_peer, failed);
    if (!failed) context.set_default_verify_paths(failed);
    const char* extra = std::getenv("ZIRVANEL_CA_FILE");
    if (!failed && extra != nullptr && *extra != '\0') {
        context.load_verify_file(extra, failed);
        if (failed) authoritiesRefused = std::string("ZIRVANEL_CA_FILE (") + extra + ") ne se lit pas";
    }
    if (failed && authoritiesRefused.empty()) authoritiesRefused = failed.message();
    if (failed) return nullptr;
    authorities.emplace(std::move(context));
    return &*authorities;
}

bool IsAddress(const std::string& host) {
    beast::error_code failed;
    net::ip::make_address(host, failed);
    return !failed;
}

// What a socket needs before its WebSocket's handshake: nothing in plain, the TLS
// handshake over TLS.
template <class Socket>
struct Layer;

template <>
struct Layer<PlainSocket> {
    static PlainSocket Make() { return PlainSocket(*network); }
    template <class Then>
    static void Open(PlainSocket&, Then then) {
        then(beast::error_code());
    }
    static std::string Refusal(PlainSocket&, const beast::error_code&) { return {}; }
};

template <>
struct Layer<SecureSocket> {
    static SecureSocket Make() { return SecureSocket(*network, *authorities); }
    template <class Then>
    static void Open(SecureSocket& socket, Then then) {
        SSL* tls = socket.next_layer().native_handle();
        // The server's name told in the handshake (SNI: not for an address), and held
        // against its certificate by OpenSSL's own check, which names a mismatch.
        const bool address = IsAddress(server.host);
        const bool named = address ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), server.host.c_str()) == 1
                                   : SSL_set_tlsext_host_name(tls, server.host.c_str()) == 1 &&
                                         SSL_set1_host(tls, server.host.c_str()) == 1;
        if (!named) return then(beast::error_code(static_cast<int>(ERR_get_error()), net::error::get_ssl_category()));
        socket.next_layer().async_handshake(ssl::stream_base::client, then);
    }
    // Why the handshake failed, when the certificate was refused; empty otherwise.
    static std::string Refusal(SecureSocket& socket, const beast::error_code& failed) {
        if (failed.category() != net::error::get_ssl_category() ||
            ERR_GET_REASON(failed.value()) != SSL_R_CERTIFICATE_VERIFY_FAILED)
            return {};
        const long verified = SSL_get_verify_result(socket.next_layer().native_handle());
        const std::string why = X509_verify_cert_error_string(verified);
        return "Le certificat du serveur " + server.host + " est refus\x82 (" + why +
               ") : la connexion n'est pas faite.";
    }
};

struct Link {
    virtual ~Link() = default;
    virtual void Send(std::string text) = 0;
    virtual void End() = 0;
    uint32_t generation = 0;
};

// One connection of a channel, from its opening to its end; lives on the network thread.
template <class Socket>
struct Connection : Link, std::enable_shared_from_this<Connection<Socket>> {
    Connection(int channel, uint32_t generation)
        : channel(channel), resolver(*network), socket(Layer<Socket>::Make()) {
        this->generation = generation;
    }

    int channel;
    tcp::resolver resolver;
    Socket socket;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;
    bool open = false, writing = false, ended = false;

    void Start() {
        auto self = this->shared_from_this();
        resolver.async_resolve(server.host, std::to_string(server.port),
                               [self](beast::error_code failed, const tcp::resolver::results_type& found) {
                                   if (failed || self->ended) return self->Fail();
                                   self->Connect(found);
                               });
    }
    void Connect(const tcp::resolver::results_type& found) {
        auto self = this->shared_from_this();
        beast::get_lowest_layer(socket).expires_after(ConnectTime);
        beast::get_lowest_layer(socket).async_connect(found, [self](beast::error_code failed, const tcp::endpoint&) {
            if (failed || self->ended) return self->Fail();
            Layer<Socket>::Open(self->socket, [self](beast::error_code failed) {
                if (!failed && !self->ended) return self->Handshake();
                if (const std::string why = Layer<Socket>::Refusal(self->socket, failed); !why.empty())
                    Complain(why);
                self->Fail();
            });
        });
    }
    void Handshake() {
        auto self = this->shared_from_this();
        beast::get_lowest_layer(socket).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = ConnectTime;
        timeout.idle_timeout = SilentTime;
        timeout.keep_alive_pings = true;
        socket.set_option(timeout);
        socket.read_message_max(LongestMessage);
        socket.text(true);
        const std::string host = server.port == (server.secure ? 443 : 80) ? ServerHostName(server) : ServerHostPort(server);
        socket.async_handshake(host, ServerSocketPath(server), [self](beast::error_code failed) {
            if (failed || self->ended) return self->Fail();
            self->open = true;
            SetState(self->channel, self->generation, OnlineOpen);
            self->Read();
            if (!self->outbox.empty()) self->Write();
        });
    }
    void Read() {
        auto self = this->shared_from_this();
        socket.async_read(buffer, [self](beast::error_code failed, size_t) {
            if (failed || self->ended) return self->Fail();
            if (self->socket.got_text()) Deliver(self->channel, self->generation, beast::buffers_to_string(self->buffer.data()));
            self->buffer.consume(self->buffer.size());
            self->Read();
        });
    }
    void Send(std::string text) override {
        outbox.push_back(std::move(text));
        if (open && !writing) Write();
    }
    void Write() {
        auto self = this->shared_from_this();
        writing = true;
        socket.async_write(net::buffer(outbox.front()), [self](beast::error_code failed, size_t) {
            self->writing = false;
            if (failed || self->ended) return self->Fail();
            self->outbox.pop_front();
            if (!self->outbox.empty()) self->Write();
        });
    }
    void Fail() {
        SetState(channel, generation, OnlineClosed);
        End();
    }
    // Closes the connection: with the WebSocket's closing handshake once open.
    void End() override {
        if (ended) return;
        ended = true;
        resolver.cancel();
        if (!open) {
            beast::get_lowest_layer(socket).close();
            return;
        }
        auto self = this->shared_from_this();
        socket.async_close(websocket::close_code::normal,
                           [self](beast::error_code) { beast::get_lowest_layer(self->socket).close(); });
    }
};
// Touched on the network thread alone.
std::shared_ptr<Link> connections[OnlineChannels];

// A new connection of the channel, over TLS when the server is spoken to with https.
std::shared_ptr<Link> StartConnection(int channel, uint32_t generation) {
    if (!server.secure) {
        auto connection = std::make_shared<Connection<PlainSocket>>(channel, generation);
        connection->Start();
        return connection;
    }
    if (Authorities() == nullptr) {
        Complain("Les autorit\x82s de certificats ne se lisent pas (" + authoritiesRefused +
                 ") : la connexion n'est pas faite.");
        SetState(channel, generation, OnlineClosed);
        return nullptr;
    }
    auto connection = std::make_shared<Connection<SecureSocket>>(channel, generation);
    connection->Start();
    return connection;
}

bool IsChannel(int channel) { return channel >= 0 && channel < OnlineChannels; }

void StartNetwork() {
    if (network) return;
    if (wakeEvent == static_cast<Uint32>(-1)) wakeEvent = SDL_RegisterEvents(1);
    network.emplace(1);
    keepRunning.emplace(network->get_executor());
    networkThread = std::thread([] { network->run(); });
}

// ---- What is told on standard output.
void Say(const std::string& line) {
    const std::string text = keymap::ToUtf8(line);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::set<std::string> statusShown;  // the status lines told last
bool invitationCopied = false;      // the game's first invitation is on the clipboard
std::string gameToldBack;           // the game whose link back has been told

}  // namespace

// Ends the network thread and its connections; on every end of the program.
void StopOnlinePlay() {
    if (!network) return;
    net::post(*network, [] {
        for (auto& connection : connections)
            if (connection) connection->End(), connection.reset();
    });
    keepRunning.reset();
    // The closing handshakes are left a moment, then whatever is left is dropped.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!network->stopped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    network->stop();
    networkThread.join();
    for (auto& connection : connections) connection.reset();
    network.reset();
}

bool BackendUseServer(const OnlineServer& given, const OnlineLink& link) {
    serverGiven = true;
    server = given;
    startLink = link;
    return true;
}

bool BackendOnlineOpen(int channel) {
    if (!serverGiven || !IsChannel(channel)) return false;
    StartNetwork();
    uint32_t generation;
    {
        std::lock_guard<std::mutex> held(lock);
        generation = ++shared.generation[channel];
        shared.state[channel] = OnlineConnecting;
    }
    net::post(*network, [channel, generation] {
        if (connections[channel]) connections[channel]->End();
        connections[channel] = StartConnection(channel, generation);
    });
    return true;
}

OnlineChannelState BackendOnlineState(int channel) {
    TellComplaint();
    if (!IsChannel(channel)) return OnlineClosed;
    std::lock_guard<std::mutex> held(lock);
    return shared.state[channel];
}

bool BackendOnlineSend(int channel, std::string_view text) {
    if (!IsChannel(channel) || !network) return false;
    uint32_t generation;
    {
        std::lock_guard<std::mutex> held(lock);
        if (shared.state[channel] != OnlineOpen) return false;
        generation = shared.generation[channel];
    }
    net::post(*network, [channel, generation, message = std::string(text)]() mutable {
        if (connections[channel] && connections[channel]->generation == generation)
            connections[channel]->Send(std::move(message));
    });
    return true;
}

bool BackendOnlineReceive(int& channel, std::string& text) {
    TellComplaint();
    std::lock_guard<std::mutex> held(lock);
    shared.woken = false;
    while (!shared.received.empty()) {
        Shared::Received next = std::move(shared.received.front());
        shared.received.pop_front();
        if (shared.generation[next.channel] != next.generation) continue;  // its connection is closed
        channel = next.channel;
        text = std::move(next.text);
        return true;
    }
    return false;
}

// A closed channel's messages not yet read are dropped with it.
void BackendOnlineClose(int channel) {
    if (!IsChannel(channel) || !network) return;
    {
        std::lock_guard<std::mutex> held(lock);
        ++shared.generation[channel];
        shared.state[channel] = OnlineClosed;
    }
    net::post(*network, [channel] {
        if (connections[channel]) connections[channel]->End(), connections[channel].reset();
    });
}

// The link the window was opened with: an invitation's token is kept first, then
// every seat kept for the game is taken, as the page does.
bool BackendOnlineLink(OnlineLink& link) {
    link = startLink;
    startLink = {};
    if (link.game.empty()) return false;
    if (!link.watch.empty()) return true;  // a link to watch takes no seat
    if (link.tokenCount == 1 && !KeepSeatInFile(SeatFileName, link.game, link.tokens[0]))
        Say(std::string("Le si\x8Age n'a pas pu \x88tre gard\x82 dans ") + SeatFileName + ".");
    std::string kept[MaxOnlineTokens];
    const int count = SeatsInFile(SeatFileName, link.game, kept, MaxOnlineTokens);
    if (count > 0 || link.tokenCount == 0) {
        link.tokenCount = count;
        for (int i = 0; i < count; ++i) link.tokens[i] = kept[i];
    }
    return true;
}

void BackendKeepSeat(std::string_view game, std::string_view token) {
    if (!KeepSeatInFile(SeatFileName, game, token))
        Say(std::string("Le si\x8Age n'a pas pu \x88tre gard\x82 dans ") + SeatFileName + ".");
    if (gameToldBack == game) return;
    gameToldBack = game;
    Say("Pour revenir \x85 la partie : " + OnlineLinkText(server, game, "", ""));
}

void BackendShowInvitation(std::string_view name, std::string_view game, std::string_view secret) {
    if (name.empty()) {
        Say("Pour regarder la partie : " + OnlineLinkText(server, game, "regarder", secret));
        return;
    }
    const std::string link = OnlineLinkText(server, game, "jeton", secret);
    Say("Invitation pour " + std::string(name) + " : " + link);
    if (!invitationCopied && SDL_SetClipboardText(link.c_str()) == 0) {
        invitationCopied = true;
        Say("(Ce lien est copi\x82 dans le presse-papiers.)");
    }
}

// Each line that has changed since the status was told last, one line each change.
void BackendShowOnlineStatus(std::string_view lines) {
    std::set<std::string> now;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string_view::npos) end = lines.size();
        const std::string line(lines.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        now.insert(line);
        if (!statusShown.count(line)) Say(line);
    }
    statusShown = std::move(now);
}

void BackendClearOnline() {
    statusShown.clear();
    invitationCopied = false;
    gameToldBack.clear();
}
