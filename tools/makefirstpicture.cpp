// Build-time tool: runs the game on a backend of its own up to the first picture the
// game shows, and writes that picture, palette-indexed and run-length coded, for the
// page to draw while the program itself still loads (web/shell.html).
// Usage: makefirstpicture <file>
// The file holds one line: the 16 colours as #rrggbb, a comma between them; a space,
// then the picture's different rows, a slash between them, each as its runs of one
// colour: a colour's letter ('a' for colour 0 .. 'p' for colour 15) followed by its
// length when longer than one pixel; a space, then for the 480 rows from the top,
// a comma between them, the number of the different row each is (from 0), followed
// by *count for as many rows in a row.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/keepgame.h"
#include "flow/mainloop.h"
#include "screen/backend.h"
#include "screen/graphics.h"
#include "screen/no_server.h"

namespace {

const char* outputPath = nullptr;

// One row's runs: each a colour's letter followed by its length when longer than one.
std::string EncodeRow(const uint8_t* row) {
    std::string text;
    for (int x = 0; x < ScreenWidth;) {
        int run = 1;
        while (x + run < ScreenWidth && row[x + run] == row[x]) ++run;
        text += static_cast<char>('a' + (row[x] & 15));
        if (run > 1) text += std::to_string(run);
        x += run;
    }
    return text;
}

std::string EncodePicture(const uint8_t* pixels) {
    std::string text;
    char colour[8];
    for (int c = 0; c < 16; ++c) {
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", PaletteRgb[3 * c], PaletteRgb[3 * c + 1],
                      PaletteRgb[3 * c + 2]);
        if (c > 0) text += ',';
        text += colour;
    }
    // The rows unlike those above them, each once, then which of them each row is.
    std::vector<std::string> distinct;
    std::vector<int> rowOf;
    for (int y = 0; y < ScreenHeight; ++y) {
        const std::string row = EncodeRow(pixels + y * ScreenWidth);
        const auto found = std::find(distinct.begin(), distinct.end(), row);
        rowOf.push_back(static_cast<int>(found - distinct.begin()));
        if (found == distinct.end()) distinct.push_back(row);
    }
    for (size_t i = 0; i < distinct.size(); ++i) text += (i == 0 ? " " : "/") + distinct[i];
    text += ' ';
    for (int y = 0; y < ScreenHeight;) {
        int run = 1;
        while (y + run < ScreenHeight && rowOf[y + run] == rowOf[y]) ++run;
        if (y > 0) text += ',';
        text += std::to_string(rowOf[y]);
        if (run > 1) text += '*' + std::to_string(run);
        y += run;
    }
    return text;
}

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "makefirstpicture: %s\n", why);
    std::exit(1);
}

}  // namespace

// The game's first picture ends the run: it is what a player sees first.
bool BackendOpen() { return true; }
void BackendClose() {}
void BackendPresent(const uint8_t* pixels) {
    FILE* out = std::fopen(outputPath, "wb");
    if (out == nullptr) Fail("cannot write the picture");
    const std::string text = EncodePicture(pixels) + "\n";
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) Fail("cannot write the picture");
    std::exit(0);
}
// Anything that waits before a picture is shown is a start that depends on its input.
void BackendPollKeys() {}
void BackendWaitKeys() { Fail("the game waited for a key before showing anything"); }
void BackendWaitKeysFor(uint32_t) { Fail("the game waited before showing anything"); }
uint32_t BackendMilliseconds() { return 0; }
void BackendAskText(bool) {}
int BackendKeptGameNumber() { return KeptNumberLater; }
void BackendTell(std::string_view) {}
void BackendEnd(int, std::string_view) { Fail("the game ended before showing anything"); }

int main(int argc, char** argv) {
    if (argc != 2) Fail("usage: makefirstpicture <file>");
    outputPath = argv[1];
    // As the page's program starts: the kept game's name is claimed before anything.
    ClaimKeptGameName(BackendKeptGameNumber());
    RunZirvanel();
}
