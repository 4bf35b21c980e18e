// The program's entry point. "zirvanel --version" prints the version of the build,
// "zirvanel --help" how to start it; with no arguments the game starts.
#include <cstdio>
#include <cstring>

#include "files/keepgame.h"
#include "flow/mainloop.h"
#include "generated/version.h"
#include "screen/backend.h"

namespace {

constexpr const char* Usage =
    "usage: zirvanel [--help | --version]\n"
    "Plays Zirvanel in a window, with the saved games in the current folder.\n"
    "  --help     prints this and ends\n"
    "  --version  prints the version of the game and ends\n";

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
    if (argc > 1) {
        std::fprintf(stderr, "zirvanel: unknown option %s\n%s", argv[1], Usage);
        return 2;
    }
    // The game this copy keeps while it runs: its own name, held against other copies
    // started in the same folder.
    ClaimKeptGameName(BackendKeptGameNumber());
    RunZirvanel();
}
