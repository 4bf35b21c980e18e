// The backend of programs that show nothing and read no keys: the engine program and
// the benchmarks of the computer players link the game's core with it. There is no
// screen to open, so a program that tried to show the game would end at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "screen/backend.h"
#include "screen/no_server.h"

bool BackendOpen() { return false; }
void BackendClose() {}
void BackendPresent(const uint8_t*) {}
void BackendPollKeys() {}
void BackendWaitKeys() {}
void BackendWaitKeysFor(uint32_t) {}
void BackendAskText(bool) {}
int BackendKeptGameNumber() { return 0; }
void BackendTell(std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); }

uint32_t BackendMilliseconds() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void BackendEnd(int code, std::string_view report) {
    if (!report.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
    std::exit(code);
}
