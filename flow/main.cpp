// The program's entry point. "zirvanel --version" prints the version of the build,
// "zirvanel --help" how to start it; with no arguments the game starts, and with a
// server of online games (--server HOST:PORT) or an online game's link it plays online
// too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "files/keepgame.h"
#include "flow/mainloop.h"
#include "generated/version.h"
#include "screen/backend.h"
#include "screen/online_link.h"

namespace {

constexpr const char* Usage =
    "usage: zirvanel [--help | --version] [--server HOST:PORT | --server https://HOST[:PORT]] [LINK]\n"
    "Plays Zirvanel in a window, with the saved games in the current folder.\n"
    "  --help              prints this and ends\n"
    "  --version           prints the version of the game and ends\n"
    "  --server HOST:PORT  the server of online games: a name beginning with @ in\n"
    "                      the player dialog is a seat for a friend elsewhere;\n"
    "                      https://HOST[:PORT] for one behind TLS (its certificate\n"
    "                      checked; ZIRVANEL_CA_FILE names more authorities)\n"
    "  LINK                an online game's link (http://HOST:PORT/#partie=... or\n"
    "                      https://...), an invitation or the link to watch: joins\n"
    "                      that game\n";

// Ends the program for a command line it cannot read.
[[noreturn]] void RefuseArgument(const char* why, const char* argument) {
    std::fprintf(stderr, "zirvanel: %s: %s\n%s", why, argument, Usage);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zirvanel %s\n", ZirvanelVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    OnlineServer server, linkServer;
    OnlineLink link;
    bool serverGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--server" || arg.substr(0, 9) == "--server=") {
            const char* value = arg == "--server" ? (i + 1 < argc ? argv[++i] : nullptr) : argv[i] + 9;
            if (value == nullptr) RefuseArgument("no server after", argv[i]);
            if (serverGiven || !ReadServerOption(value, server)) RefuseArgument("not a server (HOST:PORT or https://HOST[:PORT])", value);
            serverGiven = true;
        } else if (arg.substr(0, 1) != "-" && link.game.empty()) {
            if (!ReadOnlineLink(arg, linkServer, link)) RefuseArgument("not an online game's link", argv[i]);
        } else {
            RefuseArgument("unknown option", argv[i]);
        }
    }
    // A link is played on its own server, which --server, if given too, must name.
    if (!link.game.empty()) {
        if (serverGiven && (server.host != linkServer.host || server.port != linkServer.port ||
                            server.secure != linkServer.secure))
            RefuseArgument("the link is of another server than", ServerHostPort(server).c_str());
        server = linkServer;
    }
    if ((serverGiven || !link.game.empty()) && !BackendUseServer(server, link)) {
        std::fprintf(stderr, "zirvanel: this program plays no online games\n");
        return 2;
    }
    // The game this copy keeps while it runs: its own name, held against other copies
    // started in the same folder.
    ClaimKeptGameName(BackendKeptGameNumber());
    RunZirvanel();
}
