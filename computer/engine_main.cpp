// zirvanel-engine: the computer players without a window, for benchmarks and tests.
// Reads one command a line on standard input and answers each with one line on
// standard output (computer/engine.h); diagnostics go to standard error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "computer/engine.h"

namespace {

// Writes the answer and its line end through to the reader; false when it cannot.
bool WriteAnswer(std::string_view answer) {
    return std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fputc('\n', stdout) != EOF &&
           std::fflush(stdout) == 0;
}

}  // namespace

int main() {
    // A reader that has gone is a failed write like any other, said and ended with 1.
    std::signal(SIGPIPE, SIG_IGN);
    std::string line;
    int c;
    for (;;) {
        line.clear();
        bool tooLong = false;
        while ((c = std::getchar()) != EOF && c != '\n') {
            if (line.size() < EngineLineLimit)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        if (c == EOF && line.empty()) return 0;
        if (!tooLong && IsEngineQuit(line)) return 0;
        const EngineAnswer answer = tooLong ? EngineAnswer("error line too long") : AnswerEngineLine(line);
        if (!WriteAnswer(answer.view())) {
            std::fprintf(stderr, "zirvanel-engine: the answer cannot be written: %s\n", std::strerror(errno));
            return 1;
        }
        if (c == EOF) return 0;
    }
}
