// A Redis server of a test's own: Debian's redis-server on a free loopback port, with
// nothing kept on disk (no snapshot, no append-only file), its working folder a
// temporary one. It dies with the test's process (however that ends), and may be
// killed and started again on the same port.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include "tests/server/loopback_port.h"

namespace server_test {

class RedisServer {
  public:
    // Empty once the server answers on its port; else what went wrong.
    std::string Start() {
        program = "/usr/bin/redis-server";
        if (const char* given = std::getenv("ZIRVANEL_REDIS_SERVER")) program = given;
        if (access(program.c_str(), X_OK) != 0)
            return "no " + program + ": install Debian's redis-server, or name it in ZIRVANEL_REDIS_SERVER";
        std::string pattern = (std::filesystem::temp_directory_path() / "zirvanel-redis.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return "cannot make a temporary folder";
        folder = pattern;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreeLoopbackPort();
            if (StartAgain()) return "";
        }
        return "redis-server does not answer on its port";
    }

    // Started (again) on its port; false when it does not answer there.
    bool StartAgain() {
        std::vector<std::string> words = {program, "--port", std::to_string(port), "--bind", "127.0.0.1",
                                          "--save", "", "--appendonly", "no", "--dir", folder.string(),
                                          "--daemonize", "no", "--loglevel", "warning", "--logfile", ""};
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // It answers once a connection to its port is accepted.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            if (Answers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Killed at once, as a crash would end it.
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string Address() const { return "redis://127.0.0.1:" + std::to_string(port); }

    // The text published on the channel, as a node would: how many listened, or -1
    // when the server could not be asked.
    long long Publish(const std::string& channel, const std::string& text) const {
        const int s = ConnectToServer();
        if (s < 0) return -1;
        std::string command = "*3\r\n$7\r\nPUBLISH\r\n";
        for (const std::string* word : {&channel, &text})
            command += "$" + std::to_string(word->size()) + "\r\n" + *word + "\r\n";
        std::string reply;
        bool sent = write(s, command.data(), command.size()) == static_cast<ssize_t>(command.size());
        char c;
        while (sent && read(s, &c, 1) == 1 && c != '\n') reply += c;
        close(s);
        if (reply.size() < 2 || reply[0] != ':') return -1;
        return std::stoll(reply.substr(1));
    }

    ~RedisServer() {
        Kill();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

  private:
    std::string program;
    std::filesystem::path folder;
    int port = 0;
    pid_t pid = -1;

    // A connection to the server's port, or -1.
    int ConnectToServer() const {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
        close(s);
        return -1;
    }

    bool Answers() const {
        const int s = ConnectToServer();
        if (s >= 0) close(s);
        return s >= 0;
    }

};

}  // namespace server_test
