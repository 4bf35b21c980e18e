// Reading and writing a game file. The reader takes in the whole file and checks it
// before anything of it reaches the game: a file damaged or changed by hand is
// refused with a report naming the line, instead of leaving a board that the rules
// would walk off. A refused template ends the program; a refused saved game leaves
// the game in progress as it was. The writer replaces a file only by a complete new
// one.
#include "files/gamefile.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "files/fileaccess.h"
#include "flow/playerdialog.h"
#include "rules/finish.h"
#include "rules/players.h"
#include "screen/boardview.h"
#include "screen/graphics.h"

namespace {

constexpr std::string_view MarkerLine = "*Ne pas modifier*";
constexpr std::string_view LineEnd = "\r\n";
constexpr int MarkerReadLength = 255;
constexpr int SquareSize = 15;  // a hole's square as the board view draws it
constexpr int PiecesPerBranch = 10;
// A line count beyond any file the reader takes in: it stops there.
constexpr int LineCountBound = GameFileSizeLimit + 2;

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

struct GameFileReader {
    GameFileSource source;
    std::string_view fileName;
    GameFileRefusal& refusal;  // the first refusal; the reader stops at it
    int line = 1;              // lines end at a CR only
    int tokenLine = 1;         // the line of the last number read
    bool marked = false;       // the marker line has been read: a NUL byte is refused from here on
};

void CountLine(GameFileReader& reader) {
    if (reader.line < LineCountBound) ++reader.line;
}

// Keeps the first refusal: the runtime's number, the line, and a report that names
// the file, the line and what is wrong, after that number. Always false, for the
// reading routines to return.
__attribute__((format(printf, 4, 5))) bool Refuse(GameFileReader& reader, int code, int line, const char* format,
                                                  ...) {
    CloseGameFileSource(reader.source);
    GameFileRefusal& refusal = reader.refusal;
    if (refusal.code != 0) return false;
    refusal.code = code;
    refusal.line = line;
    const std::string_view name = reader.fileName;
    const int nameLength = static_cast<int>(name.size() > FileNameLength ? FileNameLength : name.size());
    char* report = refusal.report;
    constexpr int size = sizeof refusal.report;
    const int length = line > 0
                           ? std::snprintf(report, size, "Erreur %d : %.*s, ligne %d : ", code, nameLength, name.data(), line)
                           : std::snprintf(report, size, "Erreur %d : %.*s : ", code, nameLength, name.data());
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(report + length, static_cast<size_t>(size - length), format, arguments);
    va_end(arguments);
    return false;
}

// A NUL byte is no blank and no character of a name: a line holding one was never
// written by the game.
bool RefuseNul(GameFileReader& reader) { return Refuse(reader, InvalidNumber, reader.line, "octet nul"); }

bool CheckNoReadError(GameFileReader& reader) {
    if (reader.source.tooLarge)
        return Refuse(reader, RangeError, 0, "fichier trop grand (plus de %d octets)", GameFileSizeLimit);
    if (reader.source.error != 0) return Refuse(reader, DiskReadError, reader.line, "erreur de lecture");
    return true;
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
bool ReadNumber(GameFileReader& reader, int16_t& number) {
    int byte;
    while ((byte = PeekGameByte(reader.source)) >= 0 && byte <= 0x20) {
        if (byte == 0) return RefuseNul(reader);
        if (byte == '\r') CountLine(reader);
        TakeGameByte(reader.source);
    }
    if (!CheckNoReadError(reader)) return false;
    reader.tokenLine = reader.line;
    if (byte < 0) return Refuse(reader, DiskReadError, reader.line, "fichier incomplet, un nombre manque");

    constexpr int Shown = 24;
    uint8_t run[Shown];
    int length = 0;
    int32_t magnitude = 0;
    bool negative = false, digits = false, valid = true;
    int position = 0;  // stops counting past what the report shows
    for (; (byte = PeekGameByte(reader.source)) > 0x20; position += position <= Shown) {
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
    if (!CheckNoReadError(reader)) return false;
    const int32_t value = negative ? -magnitude : magnitude;
    if (!valid || !digits || value < -32768 || value > 32767) {
        char shown[Shown * 4 + 8];
        DescribeRun(run, length, position > Shown, shown, sizeof shown);
        return Refuse(reader, InvalidNumber, reader.tokenLine, "nombre invalide \"%s\"", shown);
    }
    number = static_cast<int16_t>(value);
    return true;
}

// A text: the bytes up to the next CR or the end of the file, at most as many as it holds.
template <int N>
bool ReadText(GameFileReader& reader, Text<N>& text) {
    char bytes[N];
    int length = 0;
    int byte;
    while (length < N && (byte = PeekGameByte(reader.source)) >= 0 && byte != '\r') {
        if (byte == 0 && reader.marked) return RefuseNul(reader);
        bytes[length++] = static_cast<char>(byte);
        TakeGameByte(reader.source);
    }
    text.assign(std::string_view(bytes, static_cast<size_t>(length)));
    return CheckNoReadError(reader);
}

// Drops the rest of the line: up to and including the next CR, and an LF right after it.
bool SkipLine(GameFileReader& reader) {
    int byte;
    while ((byte = PeekGameByte(reader.source)) >= 0) {
        if (byte == 0 && reader.marked) return RefuseNul(reader);
        TakeGameByte(reader.source);
        if (byte == '\r') {
            CountLine(reader);
            if (PeekGameByte(reader.source) == '\n') TakeGameByte(reader.source);
            break;
        }
    }
    return CheckNoReadError(reader);
}

bool ReadNumberInRange(GameFileReader& reader, int16_t& value, int low, int high, const char* what) {
    if (!ReadNumber(reader, value)) return false;
    if (value < low || value > high)
        return Refuse(reader, RangeError, reader.tokenLine, "%s hors limites (%d)", what, value);
    return true;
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
bool CheckBoardLayout(GameFileReader& reader, const BoardHoles& board, const OneBased<int, HoleCount>& holeLine) {
    for (int a = 1; a <= HoleCount; ++a)
        for (int b = a + 1; b <= HoleCount; ++b)
            if (board[a].x == board[b].x && board[a].y == board[b].y)
                return Refuse(reader, RangeError, holeLine[b], "trou %d a la meme place que le trou %d", b, a);
    for (int h = 1; h <= HoleCount; ++h) {
        const Hole& hole = board[h];
        for (int s = 1; s <= 6; ++s) {
            const int x = hole.x + SlotSteps[s].dx, y = hole.y + SlotSteps[s].dy;
            const int there = HoleAt(board, x, y);
            const int linked = hole.neighbour[s];
            if (linked == NoHole) {
                if (there != 0)
                    return Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d manquant (le trou %d est a cette place)", h,
                           s, there);
                continue;
            }
            if (board[linked].neighbour[SlotSteps[s].opposite] != h)
                return Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d (trou %d) sans lien de retour", h, s, linked);
            if (linked != there)
                return Refuse(reader, RangeError, holeLine[h], "trou %d, voisin %d (trou %d) mal place", h, s, linked);
        }
    }
    for (int a = 1; a <= HoleCount; ++a) {
        for (int b = 1; b <= HoleCount; ++b) {
            int slot, steps;
            if (a == b || !LineBetween(board[a], board[b], slot, steps)) continue;
            int h = a;
            for (int k = 0; k < steps && h != NoHole; ++k) h = board[h].neighbour[slot];
            if (h != b)
                return Refuse(reader, RangeError, holeLine[a], "rangee interrompue entre les trous %d et %d", a, b);
        }
    }
    return true;
}

// Whether every branch the player plays stands home on the board, for the branches a
// game of that count shares out.
bool PlayerHome(const BoardHoles& board, int playerCount, int player) {
    BranchTable owner{};
    PlayerFlags flags{};
    for (int k = 1; k <= BranchCount; ++k) owner[k] = InactiveBranch;
    AssignBranches(static_cast<int16_t>(playerCount), owner, flags);
    int16_t winner = 0;
    CheckFinish(board, owner, flags, static_cast<int16_t>(player), winner);
    return flags[player] == 0;
}

// Reads and checks the whole file; true only when every value may enter the game.
bool ReadGameFileContents(GameFileReader& reader, bool newGame, GameFileContents& contents) {
    if (!ReadNumber(reader, contents.currentPlayer)) return false;
    const int currentPlayerLine = reader.tokenLine;
    if (!SkipLine(reader)) return false;

    // The template's count is replaced in the player dialog, so what it holds ahead of
    // the board must suit a game of any count, the smallest being two players.
    constexpr int TemplateLeastPlayers = 2;
    if (!ReadNumber(reader, contents.playerCount)) return false;
    const bool countValid = newGame ? contents.playerCount >= 0 && contents.playerCount <= MaxPlayers
                                    : contents.playerCount == 2 || contents.playerCount == 3 ||
                                          contents.playerCount == 4 || contents.playerCount == 6;
    if (!countValid)
        return Refuse(reader, RangeError, reader.tokenLine, "nombre de joueurs hors limites (%d)",
                      contents.playerCount);
    if (!SkipLine(reader)) return false;
    const int playersForGame = newGame ? TemplateLeastPlayers : contents.playerCount;
    if (contents.currentPlayer < 1 || contents.currentPlayer > playersForGame)
        return Refuse(reader, RangeError, currentPlayerLine, "joueur courant hors limites (%d)", contents.currentPlayer);

    for (int i = 1; i <= contents.playerCount; ++i)
        if (!ReadText(reader, contents.names[i]) || !SkipLine(reader)) return false;

    // A file cannot tell which piece a move under way (2 or 3) has chosen, and the
    // turn would then act on whatever stands at hole 1: only 1, or 0 (the move done),
    // can be read.
    if (!ReadNumberInRange(reader, contents.moveState, 0, 1, "phase du coup") || !SkipLine(reader)) return false;

    if (!ReadNumberInRange(reader, contents.notPlayingCount, 0, MaxPlayers, "nombre de joueurs sortis")) return false;
    const int notPlayingLine = reader.tokenLine;
    OneBased<uint8_t, MaxPlayers> playing;
    for (int i = 1; i <= MaxPlayers; ++i) playing[i] = i <= playersForGame;
    for (int i = 1; i <= contents.notPlayingCount; ++i) {
        if (!ReadNumberInRange(reader, contents.notPlaying[i], 1, MaxPlayers, "joueur sorti")) return false;
        playing[contents.notPlaying[i]] = 0;
    }
    if (!SkipLine(reader)) return false;
    int stillIn = 0;
    for (int i = 1; i <= MaxPlayers; ++i) stillIn += playing[i];
    if (stillIn < 2) return Refuse(reader, RangeError, notPlayingLine, "moins de deux joueurs encore en jeu");

    if (!ReadNumberInRange(reader, contents.winner, 0, playersForGame, "gagnant")) return false;
    const int winnerLine = reader.tokenLine;
    if (!SkipLine(reader)) return false;
    // The winner is the first to finish: he is out of the game from that move on.
    if (contents.winner != 0 && playing[contents.winner] == 1)
        return Refuse(reader, RangeError, winnerLine, "gagnant %d encore en jeu", contents.winner);

    OneBased<int, HoleCount> holeLine;
    OneBased<int, BranchCount> pieces{};
    for (int h = 1; h <= HoleCount; ++h) {
        Hole& hole = contents.board[h];
        if (!ReadNumber(reader, hole.x)) return false;
        holeLine[h] = reader.tokenLine;
        if (!ReadNumber(reader, hole.y)) return false;
        if (hole.x < 0 || hole.y < 0 || hole.x + SquareSize > ScreenWidth || hole.y + SquareSize > ScreenHeight)
            return Refuse(reader, RangeError, holeLine[h], "trou %d hors de l'ecran (%d, %d)", h, hole.x, hole.y);
        for (int s = 1; s <= 6; ++s) {
            if (!ReadNumber(reader, hole.neighbour[s])) return false;
            if (hole.neighbour[s] != NoHole && !ValidHoleNumber(hole.neighbour[s]))
                return Refuse(reader, RangeError, reader.tokenLine, "trou %d, voisin %d hors limites (%d)", h, s,
                              hole.neighbour[s]);
        }
        if (!ReadNumber(reader, hole.occupant)) return false;
        if (hole.occupant != EmptyHole && (hole.occupant < 1 || hole.occupant > BranchCount))
            return Refuse(reader, RangeError, reader.tokenLine, "trou %d, occupant hors limites (%d)", h,
                          hole.occupant);
        // Moves carry pieces and never make or take one: every branch, played or not,
        // has its ten pieces, or a player could never finish.
        if (hole.occupant != EmptyHole && ++pieces[hole.occupant] > PiecesPerBranch)
            return Refuse(reader, RangeError, reader.tokenLine, "branche %d, plus de %d pions", hole.occupant,
                          PiecesPerBranch);
        if (!SkipLine(reader)) return false;
    }
    for (int k = 1; k <= BranchCount; ++k)
        if (pieces[k] != PiecesPerBranch)
            return Refuse(reader, RangeError, holeLine[HoleCount], "branche %d, %d pions au lieu de %d", k,
                          pieces[k], PiecesPerBranch);
    CloseGameFileSource(reader.source);
    if (!CheckBoardLayout(reader, contents.board, holeLine)) return false;

    // The player to move has not finished; the one exception is the state that taking
    // back his finishing move leaves, where a piece of his stands out of its point again.
    if (playing[contents.currentPlayer] == 0 &&
        (newGame || PlayerHome(contents.board, contents.playerCount, contents.currentPlayer)))
        return Refuse(reader, RangeError, currentPlayerLine, "joueur courant %d qui a fini", contents.currentPlayer);
    return true;
}

char CapitalLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

bool CheckGameFile(std::string_view fileName, bool newGame, GameFileContents& contents, GameFileRefusal& refusal) {
    refusal.code = 0;
    refusal.line = 0;
    refusal.report[0] = '\0';
    GameFileReader reader{{}, fileName, refusal};
    switch (OpenGameFileSource(fileName, reader.source)) {
        case 0: break;
        case FileNotFound: return Refuse(reader, FileNotFound, 0, "fichier introuvable");
        case PathNotFound: return Refuse(reader, PathNotFound, 0, "chemin introuvable");
        case AccessDenied: return Refuse(reader, AccessDenied, 0, "lecture interdite");
        case TooManyOpenFiles: return Refuse(reader, TooManyOpenFiles, 0, "trop de fichiers ouverts");
        default: return Refuse(reader, DiskReadError, 0, "erreur de lecture");
    }
    // Judged by its size before a byte of it is read: no game comes near the bound.
    if (reader.source.size > GameFileSizeLimit)
        return Refuse(reader, RangeError, 0, "fichier trop grand (plus de %d octets)", GameFileSizeLimit);

    Text<MarkerReadLength> marker;  // a longer first line is no marker either
    if (!ReadText(reader, marker) || !SkipLine(reader)) return false;
    // No game file at all: it ends the game with 1 where a game file must be read.
    if (!(marker == MarkerLine))
        return Refuse(reader, 1, 1, "pas un fichier de partie (la ligne \"%.*s\" manque)",
                      static_cast<int>(MarkerLine.size()), MarkerLine.data());
    reader.marked = true;
    return ReadGameFileContents(reader, newGame, contents);
}

void EnterGameFile(const GameFileContents& contents, BoardHoles& board, int16_t& currentPlayer,
                   MoveStateValue& moveState, int16_t& playerCount, PlayerFlags& stillPlaying, int16_t& winner,
                   BranchTable& branchOwner, bool newGame, NameTable& playerNames) {
    SetColour(HoleRingColour);
    playerCount = contents.playerCount;
    for (int i = 1; i <= contents.playerCount; ++i) playerNames[i] = contents.names[i];
    if (newGame)
        AskPlayers(branchOwner, playerCount, stillPlaying, playerNames);
    else
        AssignBranches(playerCount, branchOwner, stillPlaying);
    ClearScreen();
    for (int i = 1; i <= contents.notPlayingCount; ++i) stillPlaying[contents.notPlaying[i]] = 0;
    currentPlayer = contents.currentPlayer;
    moveState = static_cast<MoveStateValue>(contents.moveState);  // 0 or 1, as read
    winner = contents.winner;
    for (int h = 1; h <= HoleCount; ++h) {
        board[h] = contents.board[h];
        Circle(board[h].x + 7, board[h].y + 8, HoleRingRadius);
    }
}

void ReadGameFile(BoardHoles& board, std::string_view fileName, int16_t& currentPlayer, MoveStateValue& moveState,
                  int16_t& playerCount, PlayerFlags& stillPlaying, int16_t& winner, BranchTable& branchOwner,
                  bool newGame, NameTable& playerNames) {
    GameFileContents contents;
    GameFileRefusal refusal;
    if (!CheckGameFile(fileName, newGame, contents, refusal)) FailProgram(refusal.code, refusal.report);
    EnterGameFile(contents, board, currentPlayer, moveState, playerCount, stillPlaying, winner, branchOwner, newGame,
                  playerNames);
}

namespace {

// Checks a file chosen during play; a refusal is told on standard error.
bool CheckChosenFile(std::string_view fileName, bool newGame, GameFileContents& contents, GameFileRefusal& refusal) {
    if (CheckGameFile(fileName, newGame, contents, refusal)) return true;
    std::fputs(refusal.report, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return false;
}

}  // namespace

bool CheckSavedGame(std::string_view fileName, GameFileContents& contents, int& problemLine) {
    GameFileRefusal refusal;
    if (CheckChosenFile(fileName, false, contents, refusal)) return true;
    problemLine = refusal.line;
    return false;
}

bool CheckNewGameTemplate(GameFileContents& contents, GameFileRefusal& refusal) {
    return CheckChosenFile(TemplateFileName, true, contents, refusal);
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

bool IsReservedFile(std::string_view fileName, std::string_view reserved) {
    const size_t slash = fileName.rfind('/');
    const std::string_view ownName = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    bool sameName = ownName.size() == reserved.size();
    for (size_t i = 0; sameName && i < ownName.size(); ++i)
        sameName = CapitalLetter(ownName[i]) == CapitalLetter(reserved[i]);
    return sameName || SameGameFile(fileName, reserved) || LeadsToFileNamed(fileName, reserved);
}

bool IsTemplateFile(std::string_view fileName) { return IsReservedFile(fileName, TemplateFileName); }
