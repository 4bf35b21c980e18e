// The server's tests' own parts: the real zirvanel-server started on a free loopback
// port with a database in a folder of its own, and a small blocking WebSocket client
// that reads the messages with the protocol's reader. Every wait has a generous limit
// and fails the test when it runs out; nothing is timed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/protocol.h"

namespace server_test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr auto Patience = std::chrono::seconds(60);

// A folder of the test's own under the system's temporary folder, removed at the end.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zirvanel-server-test.XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    int output = -1;  // the server's standard output
    std::string lines;

    // Starts the server and waits for the line that tells its port; false when it
    // does not come.
    bool Start(const std::string& database, std::vector<std::string> options = {}) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return false;
        std::vector<std::string> words = {ZIRVANEL_SERVER, "--port", "0", "--db", database};
        words.insert(words.end(), options.begin(), options.end());
        pid = fork();
        if (pid == 0) {
            // A test that crashes takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(pipeEnds[1], 1);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        output = pipeEnds[0];
        const auto until = std::chrono::steady_clock::now() + Patience;
        while (std::chrono::steady_clock::now() < until) {
            const size_t at = lines.find("http://127.0.0.1:");
            if (at != std::string::npos && lines.find('/', at + 17) != std::string::npos) {
                port = std::atoi(lines.c_str() + at + 17);
                return port > 0;
            }
            pollfd wait{output, POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) continue;
            char bytes[256];
            const ssize_t n = read(output, bytes, sizeof bytes);
            if (n <= 0) return false;
            lines.append(bytes, static_cast<size_t>(n));
        }
        return false;
    }

    // Waits for the server to write the text on its standard output (after what it
    // wrote before); false when it does not come.
    bool AwaitOutput(std::string_view text) {
        const size_t from = lines.size();
        const auto until = std::chrono::steady_clock::now() + Patience;
        while (lines.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until) return false;
            pollfd wait{output, POLLIN, 0};
            if (poll(&wait, 1, 1000) <= 0) continue;
            char bytes[256];
            const ssize_t n = read(output, bytes, sizeof bytes);
            if (n <= 0) return false;
            lines.append(bytes, static_cast<size_t>(n));
        }
        return true;
    }

    // Ends it with the signal and waits for it; its exit status.
    int Stop(int signal) {
        if (pid <= 0) return -1;
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        close(output);
        return status;
    }

    ~ServerProcess() {
        if (pid > 0) Stop(SIGKILL);
    }
};

class Client {
  public:
    // Connects afresh, leaving any connection made before; the request that opens the
    // WebSocket carries the header given ("Name: value"), if any, as a proxy's would.
    bool Connect(int port, std::string header = {}) {
        beast::error_code error;
        stream.emplace(context);
        lastSeats = Message();
        closedWith = 0;
        beast::get_lowest_layer(*stream).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)), error);
        if (error) return false;
        if (!header.empty())
            stream->set_option(websocket::stream_base::decorator([header](websocket::request_type& request) {
                const size_t colon = header.find(':');
                request.set(header.substr(0, colon), header.substr(colon + 2));
            }));
        stream->handshake("127.0.0.1", "/ws", error);
        return !error;
    }

    void Send(std::string_view text) {
        beast::error_code error;
        stream->text(true);
        stream->write(net::buffer(text.data(), text.size()), error);
    }
    void Send(const Message& message) { Send(WriteMessage(message)); }

    // The next message's text; false when none comes in time or the connection ends.
    bool ReceiveText(std::string& text) {
        bool done = false;
        beast::error_code failure;
        buffer.consume(buffer.size());
        stream->async_read(buffer, [&](beast::error_code error, size_t) {
            failure = error;
            done = true;
        });
        context.restart();
        context.run_for(Patience);
        if (!done) {
            beast::get_lowest_layer(*stream).cancel();
            context.restart();
            context.run();
            return false;
        }
        closedWith = failure ? static_cast<int>(stream->reason().code) : 0;
        if (failure) return false;
        text = beast::buffers_to_string(buffer.data());
        return true;
    }

    // The next message, as the protocol reads it (NoMessage when none comes).
    Message Receive() {
        Message m;
        std::string text;
        Reason why;
        if (!ReceiveText(text) || !ReadMessage(text, m, why)) m.type = NoMessage;
        if (m.type == SeatsMessage) lastSeats = m;
        return m;
    }

    // The next message that is not a change of seats.
    Message ReceiveSkippingSeats() {
        for (;;) {
            Message m = Receive();
            if (m.type != SeatsMessage) return m;
        }
    }

    // Waits for a seats message for which the test holds.
    template <typename Test>
    bool AwaitSeats(Test test) {
        if (lastSeats.type == SeatsMessage && test(lastSeats.seats)) return true;
        for (;;) {
            Message m = Receive();
            if (m.type == NoMessage) return false;
            if (m.type == SeatsMessage && test(m.seats)) return true;
        }
    }

    void Close() {
        beast::error_code ignored;
        stream->close(websocket::close_code::normal, ignored);
    }

    Message lastSeats;
    int closedWith = 0;  // the close code the server sent, once the connection has ended

  private:
    net::io_context context;
    std::optional<websocket::stream<beast::tcp_stream>> stream;
    beast::flat_buffer buffer;
};

}  // namespace server_test
