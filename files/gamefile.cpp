// Reading and writing a game file. The reader takes in the whole file and checks it
// before anything of it reaches the game: a file damaged or changed by hand ends the
// program with a report naming the line, instead of leaving a board that the rules
// would walk off. The writer replaces a file only by a complete new one.
#include "files/gamefile.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "files/fileaccess.h"
#include "rules/players.h"
#include "screen/boardview.h"
#include "screen/graphics.h"

namespace {

constexpr std::string_view MarkerLine = "*Ne pas modifier*";
constexpr std::string_view LineEnd = "\r\n";
constexpr int MarkerReadLength = 255;
constexpr int ReportLength = 640;

// Where the neighbour in each slot lies from a hole, and the slot that leads back.
struct SlotStep {
    int dx;
    int dy;
    int opposite;
};
constexpr OneBased<SlotStep, 6> SlotSteps = {{
    {25, -28, DownLeft},    // up-right
    {-25, -28, DownRight},  // up-left
    {50, 0, Left},          // right
    {-50, 0, Right},        // left
    {25, 28, UpLeft},       // down-right
    {-25, 28, UpRight},     // down-left
}};

// Everything a game file holds, as read, before it is let into the game.
struct GameFileContents {
    int16_t currentPlayer;
    int16_t playerCount;
    NameTable names;
    int16_t moveState;
    int16_t notPlayingCount;
    OneBased<int16_t, MaxPlayers> notPlaying;
    int16_t winner;
    BoardHoles board;
};

struct GameFileReader {
    GameFileSource source;
    std::string_view fileName;
    int line = 1;       // lines end at a CR only
    int tokenLine = 1;  // the line of the last number read
};

// The report names the file, the line and what is wrong, after the runtime's number.
void FormatReport(char* report, int code, std::string_view fileName, int line, const char* format,
                  va_list arguments) {
    const int nameLength = static_cast<int>(fileName.size() > FileNameLength ? FileNameLength : fileName.size());
    int length = line > 0 ? std::snprintf(report, ReportLength, "Erreur %d : %.*s, ligne %d : ", code, nameLength,
                                          fileName.data(), line)
                          : std::snprintf(report, ReportLength, "Erreur %d : %.*s : ", code, nameLength,
                                          fileName.data());
    std::vsnprintf(report + length, static_cast<size_t>(ReportLength - length), format, arguments);
}

[[noreturn]] __attribute__((format(printf, 3, 4))) void FailOpening(int code, std::string_view fileName,
                                                                    const char* format, ...) {
    char report[ReportLength];
    va_list arguments;
    va_start(arguments, format);
    FormatReport(report, code, fileName, 0, format, arguments);
    va_end(arguments);
    FailProgram(code, report);
}

[[noreturn]] __attribute__((format(printf, 4, 5))) void Refuse(GameFileReader& reader, int code, int line,
                                                               const char* format, ...) {
    CloseGameFileSource(reader.source);
    char report[ReportLength];
    va_list arguments;
    va_start(arguments, format);
    FormatReport(report, code, reader.fileName, line, format, arguments);
    va_end(arguments);
    FailProgram(code, report);
}

void CheckNoReadError(GameFileReader& reader) {
    if (reader.source.error != 0) Refuse(reader, DiskReadError, reader.line, "erreur de lecture");
}

// Shows a run of bytes from the file in the report, whatever they hold.
void DescribeRun(const uint8_t* run, int length, bool cut, char* out, size_t size) {
    size_t used = 0;
    for (int i = 0; i < length && used + 5 < size; ++i) {
        if (run[i] > 0x20 && run[i] < 0x7F && run[i] != '\\')
            out[used++] = static_cast<char>(run[i]);
        else
            used += static_cast<size_t>(std::snprintf(out + used, size - used, "\\x%02X", run[i]));
    }
    if (cut && used + 4 < size) {
        out[used++] = '.';
        out[used++] = '.';
        out[used++] = '.';
    }
    out[used] = '\0';
}

// A number: blanks, control bytes and line ends skipped, then the run of bytes above
// 0x20 as a decimal integer of 16 bits, with an optional sign.
int16_t ReadNumber(GameFileReader& reader) {
    int byte;
    while ((byte = PeekGameByte(reader.source)) >= 0 && byte <= 0x20) {
        if (byte == '\r') ++reader.line;
        TakeGameByte(reader.source);
    }
    CheckNoReadError(reader);
    reader.tokenLine = reader.line;
    if (byte < 0)
        Refuse(reader, DiskReadError, reader.line, "fichier incomplet, un nombre manque");

    constexpr int Shown = 24;
    uint8_t run[Shown];
    int length = 0;
    int32_t magnitude = 0;
    bool negative = false, digits = false, valid = true;
    int position = 0;
    for (; (byte = PeekGameByte(reader.source)) > 0x20; ++position) {
        TakeGameByte(reader.source);
        if (position < Shown) run[length++] = static_cast<uint8_t>(byte);
        if (position == 0 && (byte == '-' || byte == '+')) {
            negative = byte == '-';
        } else if (byte >= '0' && byte <= '9') {
            digits = true;
            if (magnitude <= 32768) magnitude = magnitude * 10 + (byte - '0');
        } else {
            valid = false;
        }
    }
    CheckNoReadError(reader);
    const int32_t value = negative ? -magnitude : magnitude;
    if (!valid || !digits || value < -32768 || value > 32767) {
        char shown[Shown * 4 + 8];
        DescribeRun(run, length, position > Shown, shown, sizeof shown);
        Refuse(reader, InvalidNumber, reader.tokenLine, "nombre invalide \"%s\"", shown);
    }
    return static_cast<int16_t>(value);
}

// A text: the bytes up to the next CR or the end of the file, at most as many as it holds.
template <int N>
void ReadText(GameFileReader& reader, Text<N>& text) {
    char bytes[N];
    int length = 0;
    int byte;
    while (length < N && (byte = PeekGameByte(reader.source)) >= 0 && byte != '\r') {
        bytes[length++] = static_cast<char>(byte);
        TakeGameByte(reader.source);
    }
    CheckNoReadError(reader);
    text.assign(std::string_view(bytes, static_cast<size_t>(length)));
}

// Drops the rest of the line: up to and including the next CR, and an LF right after it.
void SkipLine(GameFileReader& reader) {
    int byte;
    while ((byte = PeekGameByte(reader.source)) >= 0) {
        TakeGameByte(reader.source);
        if (byte == '\r') {
            ++reader.line;
            if (PeekGameByte(reader.source) == '\n') TakeGameByte(reader.source);
            break;
        }
    }
    CheckNoReadError(reader);
}

int16_t ReadNumberInRange(GameFileReader& reader, int low, int high, const char* what) {
    const int16_t value = ReadNumber(reader);
    if (value < low || value > high)
        Refuse(reader, RangeError, reader.tokenLine, "%s hors limites (%d)", what,
               value);
    return value;
}

bool ValidHoleNumber(int value) { return value >= 1 && value <= HoleCount; }

// The hole at a lattice position, or 0 where none lies.
int HoleAt(const BoardHoles& board, int x, int y) {
    for (int h = 1; h <= HoleCount; ++h)
        if (board[h].x == x && board[h].y == y) return h;
    return 0;
}

// The slot and number of steps that lead from one hole to another along a row or a
// diagonal; false when they lie on no common line.
bool LineBetween(const Hole& from, const Hole& to, int& slot, int& steps) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    for (int s = 1; s <= 6; ++s) {
        const SlotStep& step = SlotSteps[s];
        const int k = step.dy != 0 ? dy / step.dy : dx / step.dx;
        if (k > 0 && k * step.dx == dx && k * step.dy == dy) {
            slot = s;
            steps = k;
            return true;
        }
    }
    return false;
}

// The links and the lattice the rules rely on: links go both ways, each slot holds
// the hole lying at its offset or -1 exactly where none lies, and no row or diagonal
// has a gap.
void CheckBoardLayout(GameFileReader& reader, const BoardHoles& board, const OneBased<int, HoleCount>& holeLine) {
    for (int a = 1; a <= HoleCount; ++a)
        for (int b = a + 1; b <= HoleCount; ++b)
            if (board[a].x == board[b].x && board[a].y == board[b].y)
                Refuse(reader, RangeError, holeLine[b], "trou %d a la meme place que le trou %d", b, a);
    for (int h = 1; h <= HoleCount; ++h) {
        const Hole& hole = board[h];
        for (int s = 1; s <= 6; ++s) {
            const int x = hole.x + SlotSteps[s].dx, y = hole.y + SlotSteps[s].dy;
            const int there = HoleAt(board, x, y);
            const int linked = hole.neighbour[s];
            if (linked == NoHole) {
                if (there != 0)
                    Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d manquant (le trou %d est a cette place)", h,
                           s, there);
                continue;
            }
            if (board[linked].neighbour[SlotSteps[s].opposite] != h)
                Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d (trou %d) sans lien de retour", h, s, linked);
            if (linked != there)
                Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d (trou %d) mal place", h, s, linked);
        }
    }
    for (int a = 1; a <= HoleCount; ++a) {
        for (int b = 1; b <= HoleCount; ++b) {
            int slot, steps;
            if (a == b || !LineBetween(board[a], board[b], slot, steps)) continue;
            int h = a;
            for (int k = 0; k < steps && h != NoHole; ++k) h = board[h].neighbour[slot];
            if (h != b)
                Refuse(reader, RangeError, holeLine[a], "rangee interrompue entre les trous %d et %d", a, b);
        }
    }
}

// Reads and checks the whole file; returns only when every value may enter the game.
void ReadGameFileContents(GameFileReader& reader, bool newGame, GameFileContents& contents) {
    contents.currentPlayer = ReadNumber(reader);
    const int currentPlayerLine = reader.tokenLine;
    SkipLine(reader);

    // The template's count is replaced in the player dialog, so what it holds ahead of
    // the board must suit a game of any count, the smallest being two players.
    constexpr int TemplateLeastPlayers = 2;
    contents.playerCount = ReadNumber(reader);
    const bool countValid = newGame ? contents.playerCount >= 0 && contents.playerCount <= MaxPlayers
                                    : contents.playerCount == 2 || contents.playerCount == 3 ||
                                          contents.playerCount == 4 || contents.playerCount == 6;
    if (!countValid)
        Refuse(reader, RangeError, reader.tokenLine, "nombre de joueurs hors limites (%d)", contents.playerCount);
    SkipLine(reader);
    const int playersForGame = newGame ? TemplateLeastPlayers : contents.playerCount;
    if (contents.currentPlayer < 1 || contents.currentPlayer > playersForGame)
        Refuse(reader, RangeError, currentPlayerLine, "joueur courant hors limites (%d)", contents.currentPlayer);

    for (int i = 1; i <= contents.playerCount; ++i) {
        ReadText(reader, contents.names[i]);
        SkipLine(reader);
    }

    // A file cannot tell which piece a move under way (2 or 3) has chosen, and the
    // turn would then act on whatever stands at hole 1: only 1, or 0 (the move done),
    // can be read.
    contents.moveState = ReadNumberInRange(reader, 0, 1, "phase du coup");
    SkipLine(reader);

    contents.notPlayingCount = ReadNumberInRange(reader, 0, MaxPlayers, "nombre de joueurs sortis");
    const int notPlayingLine = reader.tokenLine;
    OneBased<uint8_t, MaxPlayers> playing;
    for (int i = 1; i <= MaxPlayers; ++i) playing[i] = i <= playersForGame;
    for (int i = 1; i <= contents.notPlayingCount; ++i) {
        contents.notPlaying[i] = ReadNumberInRange(reader, 1, MaxPlayers, "joueur sorti");
        playing[contents.notPlaying[i]] = 0;
    }
    SkipLine(reader);
    int stillIn = 0;
    for (int i = 1; i <= MaxPlayers; ++i) stillIn += playing[i];
    if (stillIn < 2)
        Refuse(reader, RangeError, notPlayingLine, "moins de deux joueurs encore en jeu");

    contents.winner = ReadNumberInRange(reader, 0, playersForGame, "gagnant");
    SkipLine(reader);

    OneBased<int, HoleCount> holeLine;
    for (int h = 1; h <= HoleCount; ++h) {
        Hole& hole = contents.board[h];
        hole.x = ReadNumber(reader);
        holeLine[h] = reader.tokenLine;
        hole.y = ReadNumber(reader);
        for (int s = 1; s <= 6; ++s) {
            hole.neighbour[s] = ReadNumber(reader);
            if (hole.neighbour[s] != NoHole && !ValidHoleNumber(hole.neighbour[s]))
                Refuse(reader, RangeError, reader.tokenLine, "trou %d, voisin %d hors limites (%d)", h, s, hole.neighbour[s]);
        }
        hole.occupant = ReadNumber(reader);
        if (hole.occupant != EmptyHole && (hole.occupant < 1 || hole.occupant > BranchCount))
            Refuse(reader, RangeError, reader.tokenLine, "trou %d, occupant hors limites (%d)", h, hole.occupant);
        SkipLine(reader);
    }
    CloseGameFileSource(reader.source);
    CheckBoardLayout(reader, contents.board, holeLine);
}

void WriteNumber(GameFileSink& sink, int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    WriteGameBytes(sink, std::string_view(digits, static_cast<size_t>(end - digits)));
}

void WriteNumberLine(GameFileSink& sink, int value) {
    WriteNumber(sink, value);
    WriteGameBytes(sink, LineEnd);
}

}  // namespace

void ReadGameFile(BoardHoles& board, std::string_view fileName, int16_t& currentPlayer, int16_t& moveState,
                  int16_t& playerCount, PlayerFlags& stillPlaying, int16_t& winner, BranchTable& branchOwner,
                  bool newGame, NameTable& playerNames) {
    GameFileReader reader;
    reader.fileName = fileName;
    switch (OpenGameFileSource(fileName, reader.source)) {
        case 0: break;
        case FileNotFound: FailOpening(FileNotFound, fileName, "fichier introuvable");
        case PathNotFound: FailOpening(PathNotFound, fileName, "chemin introuvable");
        case AccessDenied: FailOpening(AccessDenied, fileName, "lecture interdite");
        case TooManyOpenFiles: FailOpening(TooManyOpenFiles, fileName, "trop de fichiers ouverts");
        default: FailOpening(DiskReadError, fileName, "erreur de lecture");
    }
    SetColour(HoleRingColour);

    Text<MarkerReadLength> marker;  // a longer first line is no marker either
    ReadText(reader, marker);
    SkipLine(reader);
    if (!(marker == MarkerLine)) {
        CloseGameFileSource(reader.source);
        CloseGraphics();
        EndProgram(1);
    }

    GameFileContents contents;
    ReadGameFileContents(reader, newGame, contents);

    // The file is good: from here on it replaces the game.
    playerCount = contents.playerCount;
    for (int i = 1; i <= contents.playerCount; ++i) playerNames[i] = contents.names[i];
    if (newGame)
        AskPlayers(branchOwner, playerCount, stillPlaying, playerNames);
    else
        AssignBranches(playerCount, branchOwner, stillPlaying);
    ClearScreen();
    for (int i = 1; i <= contents.notPlayingCount; ++i) stillPlaying[contents.notPlaying[i]] = 0;
    currentPlayer = contents.currentPlayer;
    moveState = contents.moveState;
    winner = contents.winner;
    for (int h = 1; h <= HoleCount; ++h) {
        board[h] = contents.board[h];
        Circle(board[h].x + 7, board[h].y + 8, HoleRingRadius);
    }
}

bool WriteGameFile(const BoardHoles& board, std::string_view fileName, int16_t currentPlayer, int16_t moveState,
                   int16_t playerCount, const PlayerFlags& stillPlaying, int16_t winner,
                   const NameTable& playerNames) {
    GameFileSink sink;
    if (!CreateGameFileSink(fileName, sink)) return false;
    WriteGameBytes(sink, MarkerLine);
    WriteGameBytes(sink, LineEnd);
    WriteNumberLine(sink, currentPlayer);
    WriteNumberLine(sink, playerCount);
    for (int i = 1; i <= playerCount; ++i) {
        WriteGameBytes(sink, playerNames[i].view());
        WriteGameBytes(sink, LineEnd);
    }
    WriteNumberLine(sink, moveState);
    int notPlaying = 0;
    for (int i = 1; i <= MaxPlayers; ++i) notPlaying += stillPlaying[i] == 0;
    WriteNumber(sink, notPlaying);
    WriteGameBytes(sink, " ");
    for (int i = 1; i <= MaxPlayers; ++i) {
        if (stillPlaying[i] != 0) continue;
        WriteNumber(sink, i);
        WriteGameBytes(sink, " ");
    }
    WriteGameBytes(sink, LineEnd);
    WriteNumberLine(sink, winner);
    for (int h = 1; h <= HoleCount; ++h) {
        const Hole& hole = board[h];
        WriteNumber(sink, hole.x);
        WriteGameBytes(sink, " ");
        WriteNumber(sink, hole.y);
        for (int s = 1; s <= 6; ++s) {
            WriteGameBytes(sink, " ");
            WriteNumber(sink, hole.neighbour[s]);
        }
        WriteGameBytes(sink, " ");
        WriteNumberLine(sink, hole.occupant);
    }
    return CommitGameFileSink(sink);
}

bool GameFileExists(std::string_view fileName) {
    GamePath where;
    return ResolveGamePath(fileName, where) && where.fileFound;
}
