// libFuzzer target for the game file reader. Every input is read twice, as a saved
// game and as the new game's template (with the player dialog answered), and must be
// either refused with a clean report and one of the runtime's codes, or give a game
// state the rules can play on: it is checked, saved, read back, and played a little
// through the real main loop. A fault stops the run with abort() so that the fuzzer
// keeps the input.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/fileaccess.h"
#include "files/gamefile.h"
#include "flow/mainloop.h"
#include "rules/finish.h"
#include "rules/moves.h"
#include "rules/players.h"
#include "rules/state.h"
#include "screen/boardview.h"
#include "screen/script/script_backend.h"
#include "tests/fresh_run.h"

namespace {

constexpr const char* InputName = "FUZZ.IND";
constexpr const char* RoundTripName = "AGAIN.IND";

char folder[4096];
// The fuzzer's own folder, where its relative paths lead: the game runs in the work
// folder only while an input is being tried.
int fuzzerFolder = -1;

void LeaveFolder() {
    if (fuzzerFolder >= 0 && fchdir(fuzzerFolder) != 0) std::perror("fuzz_gamefile: back to the fuzzer's folder");
}

[[noreturn]] void Fault(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_gamefile: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    LeaveFolder();  // so that the fuzzer keeps the input where it was told to
    std::abort();
}

// True when a descriptor of this process still refers to the file. Descriptors are
// looked up one by one: the sanitizers open pipes of their own between runs.
bool FileLeftOpen(const char* name) {
    struct stat file;
    if (stat(name, &file) != 0) return false;
    DIR* descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr) return false;
    const int own = dirfd(descriptors);
    bool left = false;
    while (const dirent* entry = readdir(descriptors)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const int fd = std::atoi(entry->d_name);
        struct stat info;
        if (fd != own && fstat(fd, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) left = true;
    }
    closedir(descriptors);
    return left;
}

void RemoveFolder() {
    if (folder[0] == '\0') return;
    for (const char* name : {InputName, RoundTripName}) {
        std::string path = std::string(folder) + "/" + name;
        unlink(path.c_str());
    }
    rmdir(folder);
}

// A private folder, made once, that holds the file under test.
void EnterFolder() {
    if (folder[0] == '\0') {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(folder, sizeof folder, "%s/zirvanel-fuzz-XXXXXX", tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
        fuzzerFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fuzzerFolder < 0 || mkdtemp(folder) == nullptr) Fault("cannot make the work folder", folder);
        std::atexit(RemoveFolder);
    }
    if (chdir(folder) != 0) Fault("cannot enter the work folder", folder);
}

void WriteInput(const uint8_t* data, size_t size) {
    const int fd = open(InputName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fault("cannot write the input file");
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) Fault("cannot write the input file");
        data += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

// What a run of the reader ended with; finished when it returned to the game.
struct Outcome {
    ProgramEnded ended;
    bool finished;
};

Outcome ReadAs(const char* name, bool newGame) {
    bool finished = false;
    ProgramEnded ended = ScriptRun([&] {
        ReadGameFile(Board, name, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, BranchOwner, newGame,
                     PlayerNames);
        finished = true;
    });
    if (FileLeftOpen(name)) Fault("the file was left open");
    return {ended, finished};
}

bool ExpectedRefusal(int code) {
    switch (code) {
        case 1:
        case FileNotFound:
        case PathNotFound:
        case AccessDenied:
        case DiskReadError:
        case DiskWriteError:
        case InvalidNumber:
        case RangeError: return true;
        default: return false;
    }
}

// A refusal ends the program with a known code (1 for no marker line) and one
// printable line that starts with the code and names the file.
void CheckRefusal(const ProgramEnded& ended) {
    if (!ExpectedRefusal(ended.code)) Fault("unexpected end code", std::to_string(ended.code) + " " + ended.report);
    const std::string head = "Erreur " + std::to_string(ended.code) + " : " + InputName;
    if (ended.report.compare(0, head.size(), head) != 0) Fault("report without its code and file", ended.report);
    for (char c : ended.report)
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E)
            Fault("report with an unprintable byte", ended.report);
}

bool IsHole(int h) { return h >= 1 && h <= HoleCount; }

// The state an accepted file leaves must be one the rules and the screen can work on.
void CheckAccepted(bool newGame, int askedCount) {
    const int n = PlayerCount;
    if (n != 2 && n != 3 && n != 4 && n != 6) Fault("player count", std::to_string(n));
    if (newGame && n != askedCount) Fault("player count is not the one asked for", std::to_string(n));
    if (CurrentPlayer < 1 || CurrentPlayer > n) Fault("current player", std::to_string(CurrentPlayer));
    if (MoveState != 0 && MoveState != 1) Fault("move state", std::to_string(MoveState));
    if (Winner < 0 || Winner > n) Fault("winner", std::to_string(Winner));
    int playing = 0;
    for (int i = 1; i <= MaxPlayers; ++i) {
        if (StillPlaying[i] > 1 || (i > n && StillPlaying[i] != 0)) Fault("still-playing flag", std::to_string(i));
        playing += StillPlaying[i];
    }
    if (playing < 2) Fault("fewer than two players still playing");
    BranchTable expected{};
    PlayerFlags flags{};
    for (int k = 1; k <= BranchCount; ++k) expected[k] = InactiveBranch;
    AssignBranches(static_cast<int16_t>(n), expected, flags);
    if (!(expected == BranchOwner)) Fault("branches not shared as the count says");
    for (int i = 1; i <= n; ++i)
        if (PlayerNames[i].length < 0 || PlayerNames[i].length > NameLength) Fault("name length");
    int pieces[BranchCount + 1] = {};
    for (int h = 1; h <= HoleCount; ++h) {
        const Hole& hole = Board[h];
        if (hole.occupant != EmptyHole && (hole.occupant < 1 || hole.occupant > BranchCount))
            Fault("occupant", std::to_string(h));
        if (hole.occupant != EmptyHole) ++pieces[hole.occupant];
        for (int s = 1; s <= 6; ++s) {
            const int next = hole.neighbour[s];
            if (next == NoHole) continue;
            if (!IsHole(next)) Fault("neighbour", std::to_string(h));
            if (Board[next].neighbour[7 - s] != h) Fault("neighbour without its way back", std::to_string(h));
        }
    }
    for (int k = 1; k <= BranchCount; ++k)
        if (pieces[k] != 10) Fault("a branch without its ten pieces", std::to_string(k));
}

// Works the accepted board as a game would: draws it, walks the cursor, asks the rule
// of movement about every step and hop, and the finish test about every player.
void PlayOnAccepted() {
    DrawHoles(Board);
    int16_t cursor = 1;
    for (int h = 1; h <= HoleCount; ++h) {
        DrawRing(Board, h, SelectionRingColour, SelectionRingRadius);
        for (int s = 1; s <= 6; ++s) {
            const int16_t next = Board[h].neighbour[s];
            if (next == NoHole) continue;
            MoveCursor(cursor, next, Board);
            ValidateMove(Board, static_cast<int16_t>(h), next, PieceChosen);
            const int16_t beyond = Board[next].neighbour[s];
            if (beyond != NoHole) {
                ValidateMove(Board, static_cast<int16_t>(h), beyond, PieceChosen);
                ValidateMove(Board, static_cast<int16_t>(h), beyond, Hopping);
            }
        }
    }
    PlayerFlags flags = StillPlaying;
    int16_t winner = Winner;
    for (int16_t p = 1; p <= PlayerCount; ++p) CheckFinish(Board, BranchOwner, flags, p, winner);
}

// A game the reader accepted, saved and read back, is the same game.
void CheckRoundTrip() {
    const BoardHoles board = Board;
    const int16_t current = CurrentPlayer, state = MoveState, count = PlayerCount, winner = Winner;
    const PlayerFlags playing = StillPlaying;
    const BranchTable owners = BranchOwner;
    const NameTable names = PlayerNames;
    if (!WriteGameFile(Board, RoundTripName, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner,
                       PlayerNames))
        Fault("cannot save the accepted game");
    StartFreshRun();
    const Outcome again = ReadAs(RoundTripName, false);
    if (!again.finished) Fault("the saved game is refused", again.ended.report);
    if (!(Board == board)) Fault("board differs after saving and reading back");
    if (CurrentPlayer != current || MoveState != state || PlayerCount != count || Winner != winner)
        Fault("game values differ after saving and reading back");
    if (!(StillPlaying == playing) || !(BranchOwner == owners)) Fault("players differ after saving and reading back");
    for (int i = 1; i <= count; ++i)
        if (!(PlayerNames[i] == names[i])) Fault("a name differs after saving and reading back");
}

// The saved copy loaded at the start menu and played: undo, choosing and moving the
// piece at the cursor, hops, cursor walks over the whole board, then quit.
void PlayRoundTrip() {
    StartFreshRun();
    ScriptType(std::string("C") + RoundTripName + "\r" "u5u0u" "9999" "5" "7777" "5" "0" "u" "6666" "3333" "5" "0"
               "5" "u" "4444" "1111" "5" "0" "5" "u" "q" "q" "q" "q");
    const ProgramEnded ended = ScriptRun([] { RunZirvanel(); });
    if (ended.code != 1 && ended.code != ScriptExhausted)
        Fault("the game ended on the saved copy", std::to_string(ended.code) + " " + ended.report);
    if (FileLeftOpen(RoundTripName)) Fault("the saved copy was left open");
}

void RunOne(bool newGame, int askedCount) {
    StartFreshRun();
    if (newGame) {
        // Two more names than players: the file's own names may take two of them.
        std::string keys = std::to_string(askedCount) + "\r";
        for (int i = 0; i < askedCount + 2; ++i) keys += std::string(1, static_cast<char>('A' + i)) + "\r";
        ScriptType(keys + "x");
    }
    const Outcome outcome = ReadAs(InputName, newGame);
    if (!outcome.finished) {
        CheckRefusal(outcome.ended);
        return;
    }
    CheckAccepted(newGame, askedCount);
    PlayOnAccepted();
    CheckRoundTrip();
    PlayRoundTrip();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFolder();
    WriteInput(data, size);
    constexpr int Counts[] = {2, 3, 4, 6};
    RunOne(false, 0);
    RunOne(true, Counts[size % 4]);
    LeaveFolder();
    return 0;
}
