// A PostgreSQL cluster of a test's own: made by Debian's initdb in a folder under the
// system's temporary folder, served by pg_ctl on a free loopback port (no socket file),
// stopped and removed at the end. PostgreSQL refuses to run as root: run as root (as
// CI may be), the cluster belongs to the postgres user (nobody without one) and its
// programs run as that user. A guard process removes the cluster when the test's
// process ends in any way, a crash included.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "tests/server/loopback_port.h"

namespace server_test {

class PostgresCluster {
  public:
    // Empty once the cluster serves; else what went wrong, for the test to fail with.
    std::string Start() {
        const std::string bin = FindPrograms();
        if (bin.empty())
            return "no PostgreSQL programs (initdb, pg_ctl) in /usr/lib/postgresql/*/bin: install Debian's postgresql, "
                   "or name their folder in ZIRVANEL_POSTGRES_BIN";
        initdb = bin + "/initdb";
        pgctl = bin + "/pg_ctl";
        std::string pattern = (std::filesystem::temp_directory_path() / "zirvanel-postgres.XXXXXX").string();
        if (!mkdtemp(pattern.data())) return "cannot make a temporary folder";
        folder = pattern;
        const passwd* user = nullptr;
        if (geteuid() == 0) {
            user = getpwnam("postgres");
            if (!user) user = getpwnam("nobody");
            if (user) owner = user->pw_name;
        }
        Guard();
        if (geteuid() == 0 && !user) return "run as root, and no postgres or nobody user to run PostgreSQL as";
        if (user && chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
            return "cannot give the cluster's folder to " + owner;
        if (Run({initdb, "-D", Data(), "-A", "trust", "-U", "zirvanel", "-N", "--no-instructions", "-E", "UTF8",
                 "--locale=C"}) != 0)
            return "initdb failed" + (owner.empty() ? std::string() : " (as " + owner + ")") + ": " + Output();
        // A port found free may be taken before the cluster listens: another one then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = FreeLoopbackPort();
            if (StartAgain()) return "";
        }
        return "pg_ctl start failed: " + Output();
    }

    // The cluster stopped as an operator stops it (the connections are ended), and
    // started again on the same port; each false when pg_ctl fails.
    bool Stop() { return Run({pgctl, "-D", Data(), "-m", "fast", "-w", "-t", "60", "stop"}) == 0; }
    bool StartAgain() {
        const std::string options = "-p " + std::to_string(port) + " -k '' -c listen_addresses=127.0.0.1 " + settings;
        return Run({pgctl, "-D", Data(), "-l", (folder / "server.log").string(), "-w", "-t", "60", "-o", options,
                    "start"}) == 0;
    }

    // The server's settings, given to it at each start: a test's cluster writes nothing
    // to the disk that it waits for (a benchmark may want it as an operator runs it).
    std::string settings = "-c fsync=off -c max_connections=20 -c shared_buffers=16MB";

    std::string Address() const { return "postgresql://zirvanel@127.0.0.1:" + std::to_string(port) + "/postgres"; }

    ~PostgresCluster() {
        if (guardPipe < 0) return;
        close(guardPipe);
        int status = 0;
        waitpid(guard, &status, 0);
    }

  private:
    std::filesystem::path folder;
    std::string initdb, pgctl, owner;
    int port = 0;
    pid_t guard = -1;
    int guardPipe = -1;  // its write end; the guard acts once it is closed

    std::string Data() const { return (folder / "data").string(); }

    static std::string FindPrograms() {
        if (const char* given = std::getenv("ZIRVANEL_POSTGRES_BIN")) return given;
        std::string best;
        int bestVersion = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
            const int version = std::atoi(entry.path().filename().c_str());
            if (version > bestVersion && std::filesystem::exists(entry.path() / "bin/pg_ctl")) {
                bestVersion = version;
                best = (entry.path() / "bin").string();
            }
        }
        return best;
    }

    // The words run as the cluster's owner, in its folder, their output in its log; the
    // exit code.
    std::vector<std::string> AsOwner(std::vector<std::string> words) const {
        if (owner.empty()) return words;
        std::vector<std::string> as = {"/usr/bin/setpriv", "--reuid=" + owner, "--regid=" + owner, "--init-groups", "--"};
        as.insert(as.end(), words.begin(), words.end());
        return as;
    }

    int Run(std::vector<std::string> words) const {
        words = AsOwner(words);
        const std::string log = (folder / "commands.log").string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out < 0 || chdir(folder.c_str()) != 0) _exit(126);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The end of the commands' log and of the cluster's own.
    std::string Output() const {
        std::string text;
        for (const char* name : {"commands.log", "server.log"}) {
            std::ifstream in(folder / name);
            const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            text += "\n" + std::string(name) + ": " + all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
        }
        return text;
    }

    // A shell that waits for the end of the pipe, which comes when this process ends
    // however it ends, then stops the cluster at once and removes its folder. It has a
    // session of its own, so that a SIGKILL sent to the test's whole process group (a
    // test run cut short) leaves it to clean up.
    void Guard() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        std::vector<std::string> words = {"/bin/sh", "-c",
                                          "cat >/dev/null; folder=$1; shift; \"$@\" >/dev/null 2>&1; rm -rf \"$folder\"",
                                          "guard", folder.string()};
        for (const std::string& word : AsOwner({pgctl, "-D", Data(), "-m", "immediate", "-w", "stop"})) words.push_back(word);
        guard = fork();
        if (guard == 0) {
            setsid();
            dup2(ends[0], 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ends[0]);
        if (guard > 0) guardPipe = ends[1];
        else close(ends[1]);
    }
};

}  // namespace server_test
