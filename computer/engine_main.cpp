// zirvanel-engine: the computer players without a window, for benchmarks and tests.
// Reads one command a line on standard input and answers each with one line on
// standard output (computer/engine.h); diagnostics go to standard error.
#include <cstdio>
#include <string>

#include "computer/engine.h"

int main() {
    std::string line;
    int c;
    for (;;) {
        line.clear();
        while ((c = std::getchar()) != EOF && c != '\n')
            if (line.size() < 4096) line.push_back(static_cast<char>(c));
        if (c == EOF && line.empty()) return 0;
        if (line == "quit" || line == "quit\r") return 0;
        const EngineAnswer answer = AnswerEngineLine(line);
        std::fwrite(answer.bytes, 1, static_cast<size_t>(answer.length), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (c == EOF) return 0;
    }
}
