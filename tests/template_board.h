// Reading the new-game template in the tests, apart from the game's own reader, so
// that the tests of the rules and of the template stand on the file as shipped.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "rules/state.h"

inline std::string ReadTemplateBytes() {
    std::string bytes;
    std::FILE* file = std::fopen(ZIRVANEL_SOURCE_DIR "/data/ZIRVAN2.IND", "rb");
    if (file == nullptr) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

// The lines of the file without their CR LF ends; a last piece without an end is kept.
inline std::vector<std::string> SplitCrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

constexpr int TemplateHeaderLines = 6;  // with no player names

// The template's board; holes whose line cannot be read stay zero.
inline BoardHoles LoadTemplateBoard() {
    BoardHoles board{};
    const std::vector<std::string> lines = SplitCrLfLines(ReadTemplateBytes());
    for (int h = 1; h <= HoleCount && TemplateHeaderLines + h - 1 < static_cast<int>(lines.size()); ++h) {
        std::istringstream in(lines[TemplateHeaderLines + h - 1]);
        Hole& hole = board[h];
        in >> hole.x >> hole.y;
        for (int s = 1; s <= 6; ++s) in >> hole.neighbour[s];
        in >> hole.occupant;
    }
    return board;
}

// The hole at a screen position, or -1.
inline int HoleAt(const BoardHoles& board, int x, int y) {
    for (int h = 1; h <= HoleCount; ++h)
        if (board[h].x == x && board[h].y == y) return h;
    return -1;
}
