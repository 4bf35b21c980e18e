// What the browser tests hold the page against: the same game run natively on the
// scripted backend.
//   script_run plan
//     prints the keys of the tests' moves, worked out with the game's own rules on the
//     template: "name keys" a line (for the clicks, the picture's x y of the holes).
//   script_run ending FOLDER
//     writes FIN.IND in FOLDER, a two-player game one step from its end, and prints the
//     keys of that step from the cursor's first hole.
//   script_run run FOLDER KEYFILE OUT
//     plays the whole program in FOLDER, one byte of KEYFILE a key press, until it waits
//     for a key the file does not have or ends; writes the screen as OUT.rgb (640x480,
//     3 bytes a pixel) and the outcome as OUT.txt: the exit code and report, the
//     players, whose turn it is and what every hole holds.
//   script_run run FOLDER KEYFILE OUT ahead
//     the same with the keys all typed ahead, before the game reads the first.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "board_paths.h"
#include "flow/mainloop.h"
#include "fresh_run.h"
#include "nearly_finished.h"
#include "rules/players.h"
#include "screen/graphics.h"
#include "template_board.h"

namespace {

int Plan() {
    BoardHoles board = LoadTemplateBoard();
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(3, owner, flags);
    int cursor = 1;
    // Three players: the first steps, the second hops.
    const Move step = FindStep(board, owner, 1);
    std::printf("step %s\n", MoveKeys(board, cursor, step).c_str());
    const Move hop = FindHops(board, owner, 2, 1);
    if (step.from == 0 || hop.from == 0) return 1;
    std::printf("hop %s\n", MoveKeys(board, cursor, hop).c_str());
    // Two players: the first steps (the taps on the page's keypad).
    board = LoadTemplateBoard();
    AssignBranches(2, owner, flags);
    cursor = 1;
    const Move tap = FindStep(board, owner, 1);
    // The same step clicked on the picture: the centres of its two holes.
    std::printf("clickstep %d %d %d %d\n", board[tap.from].x + 7, board[tap.from].y + 8, board[tap.to].x + 7,
                board[tap.to].y + 8);
    const Move tapHop = FindHops(board, owner, 1, 1);
    std::printf("tapstep %s\n", MoveKeys(board, cursor, tap).c_str());
    // A hop of the first player tapped on the picture: two taps on the piece, a long
    // press (a right click) on its landing hole; and the keys of that.
    if (tap.from == 0 || tapHop.from == 0) return 1;
    board = LoadTemplateBoard();
    std::printf("taphop %d %d %d %d %s5%s0\n", board[tapHop.from].x + 7, board[tapHop.from].y + 8, board[tapHop.to].x + 7,
                board[tapHop.to].y + 8, CursorKeys(board, 1, tapHop.from).c_str(), CursorKeys(board, tapHop.from, tapHop.to).c_str());
    return 0;
}

int Ending(const char* folder) {
    if (chdir(folder) != 0) return 1;
    StartFreshRun();
    int from = 0, to = 0;
    if (!WriteNearlyFinishedGame("FIN.IND", from, to)) return 1;
    const BoardHoles board = LoadTemplateBoard();
    std::printf("%s5%s5\n", CursorKeys(board, 1, from).c_str(), CursorKeys(board, from, to).c_str());
    return 0;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    char pair[3];
    for (char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<uint8_t>(c));
        out += pair;
    }
    return out;
}

int Run(const char* folder, const char* keyFile, const std::string& out, bool ahead) {
    std::string keys;
    if (FILE* in = std::fopen(keyFile, "rb")) {
        for (int c; (c = std::fgetc(in)) != EOF;) keys += static_cast<char>(c);
        std::fclose(in);
    } else {
        return 1;
    }
    if (chdir(folder) != 0) return 1;
    StartFreshRun();
    if (ahead)
        ScriptTypeAhead(keys);
    else
        ScriptType(keys);
    const ProgramEnded ended = ScriptRun([] { RunZirvanel(); });

    FILE* rgb = std::fopen((out + ".rgb").c_str(), "wb");
    if (rgb == nullptr) return 1;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) std::fwrite(&PaletteRgb[3 * (ScreenPixel(x, y) & 15)], 1, 3, rgb);
    std::fclose(rgb);

    FILE* text = std::fopen((out + ".txt").c_str(), "w");
    if (text == nullptr) return 1;
    std::fprintf(text, "ended %s\n", ended.code == ScriptExhausted ? "no" : "yes");
    std::fprintf(text, "code %d\n", ended.code);
    std::fprintf(text, "report %s\n", Hex(ended.report).c_str());
    std::fprintf(text, "players %d\n", PlayerCount);
    for (int i = 1; i <= PlayerCount && i <= MaxPlayers; ++i)
        std::fprintf(text, "name%d %s\n", i, Hex(PlayerNames[i].view()).c_str());
    std::fprintf(text, "current %d\nmovestate %d\n", CurrentPlayer, MoveState);
    std::string holes;
    for (int h = 1; h <= HoleCount; ++h) holes += Board[h].occupant == EmptyHole ? '.' : static_cast<char>('0' + Board[h].occupant);
    std::fprintf(text, "holes %s\n", holes.c_str());
    return std::fclose(text) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "plan" && argc == 2) return Plan();
    if (mode == "ending" && argc == 3) return Ending(argv[2]);
    if (mode == "run" && argc == 5) return Run(argv[2], argv[3], argv[4], false);
    if (mode == "run" && argc == 6 && std::string(argv[5]) == "ahead") return Run(argv[2], argv[3], argv[4], true);
    std::fprintf(stderr, "usage: script_run plan | script_run ending FOLDER | script_run run FOLDER KEYFILE OUT\n");
    return 2;
}
