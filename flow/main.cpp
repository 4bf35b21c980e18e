// The program's entry point. "zirvanel --version" prints the version of the build;
// with no arguments the game starts.
#include <cstdio>
#include <cstring>

#include "flow/mainloop.h"
#include "generated/version.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("zirvanel %s\n", ZirvanelVersion);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    RunZirvanel();
}
