// The game file: the exact bytes the writer leaves, reading back what it wrote, the
// template as a new game, every kind of refused file, names in any letter case, and
// a save that cannot be written leaving the earlier file whole.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/fileaccess.h"
#include "file_bytes.h"
#include "files/gamefile.h"
#include "game_test.h"
#include "rules/players.h"

namespace {

namespace fs = std::filesystem;

// A step in screen pixels from one hole to a neighbouring one; y grows downwards, so a negative dy
// goes up.
struct Offset {
    int dx, dy;
};
// Indexed by neighbour slot 1 to 6; entry 0 only fills the place so that slots count from 1. In
// order: up right, up left, right, left, down right, down left. Holes in one row lie 50 pixels
// apart, and rows are 28 pixels apart with a sideways shift of 25.
constexpr Offset SlotOffsets[7] = {{0, 0}, {25, -28}, {-25, -28}, {50, 0}, {-50, 0}, {25, 28}, {-25, 28}};
// The slot that leads back. Slots s and 7 - s have offsets that cancel: slot 1 is (25, -28) and
// slot 6 is (-25, 28).
constexpr int Opposite[7] = {0, 6, 5, 4, 3, 2, 1};

// A star of 121 holes on the game's lattice, numbered row by row, with the ten pieces
// of branch k on holes 10k-9 to 10k, none of them home.
BoardHoles StarBoard() {
    BoardHoles board{};
    // The holes in each of the 17 rows, top to bottom. They must add up to 121, since the loop
    // below fills board[1] onwards without checking the end.
    const int widths[17] = {1, 2, 3, 4, 13, 12, 11, 10, 9, 10, 11, 12, 13, 4, 3, 2, 1};
    int h = 0;
    for (int row = 0; row < 17; ++row)
        for (int q = 12 - (widths[row] - 1); q <= 12 + (widths[row] - 1); q += 2) {
            // q counts half steps of 25 pixels around the middle, 12, and moves by 2 so that holes
            // are 50 apart. Row 0 has only q = 12, giving x = 320 and y = 8; row 4, with 13 holes,
            // runs from q = 0 to 24, so x goes from 20 to 620.
            Hole& hole = board[++h];
            hole.x = static_cast<int16_t>(20 + 25 * q);
            hole.y = static_cast<int16_t>(8 + 28 * row);
            // The rounding up gives each branch ten holes: h = 1 and h = 10 give 1, h = 11 gives
            // 2, h = 60 gives 6. Holes from 61 on start empty.
            hole.occupant = static_cast<int16_t>(h <= 60 ? (h + 9) / 10 : EmptyHole);
        }
    // Needs a second pass, because a hole's neighbours can have higher numbers and must have their
    // places first. Links are found by position alone, so both directions of a link come out
    // consistent.
    for (int a = 1; a <= HoleCount; ++a)
        for (int s = 1; s <= 6; ++s) {
            board[a].neighbour[s] = NoHole;
            for (int b = 1; b <= HoleCount; ++b)
                if (board[b].x == board[a].x + SlotOffsets[s].dx && board[b].y == board[a].y + SlotOffsets[s].dy)
                    board[a].neighbour[s] = static_cast<int16_t>(b);
        }
    return board;
}

// All that a game file records, with defaults that make a valid two-player game. A test changes
// only the fields it is about. The flag and name tables are indexed from 1, so stillPlaying[2] is
// the second entry in the braces.
struct SavedGame {
    BoardHoles board = StarBoard();
    int16_t currentPlayer = 1;
    int16_t moveState = 1;
    int16_t playerCount = 2;
    PlayerFlags stillPlaying{{1, 1, 0, 0, 0, 0}};
    int16_t winner = 0;
    NameTable names{{PlayerName("Ann"), PlayerName("Bob"), PlayerName("??"), PlayerName("??"), PlayerName("??"),
                     PlayerName("??")}};
};

bool Write(const SavedGame& game, std::string_view name) {
    return WriteGameFile(game.board, name, game.currentPlayer, game.moveState, game.playerCount, game.stillPlaying,
                         game.winner, game.names);
}

// Builds the expected hole part of a file without using the writer: x, y, the six neighbours in
// slot order, then the occupant, each line ended by CR LF.
std::string HoleLines(const BoardHoles& board) {
    std::string lines;
    for (int h = 1; h <= HoleCount; ++h) {
        const Hole& hole = board[h];
        lines += std::to_string(hole.x) + " " + std::to_string(hole.y);
        for (int s = 1; s <= 6; ++s) lines += " " + std::to_string(hole.neighbour[s]);
        lines += " " + std::to_string(hole.occupant) + "\r\n";
    }
    return lines;
}

// Reads into the game's own state, as the main loop does.
ProgramEnded Read(std::string_view name, bool newGame) {
    // The reader ends the program when it refuses a file. ScriptRun turns that end into a value
    // holding the exit code and the report, so a test can look at both and carry on.
    return ScriptRun([&] {
        ReadGameFile(Board, name, CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner, BranchOwner, newGame,
                     PlayerNames);
    });
}

// A read that succeeds runs to the end of the lambda, which ScriptRun tells by this pair of code
// and report. Both are compared, so an exit by any other route does not pass for success.
bool Returned(const ProgramEnded& ended) { return ended.code == ScriptExhausted && ended.report == "returned"; }

// Names only, in a set, so two calls can be compared whatever order the folder is listed in.
// Comparing before and after a save shows a leftover temporary file or a second file under another
// letter case.
std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) names.insert(entry.path().filename());
    return names;
}

class GameFileTest : public GameTest {};

TEST_F(GameFileTest, WriterLeavesExactBytes) {
    struct Case {
        const char* what;
        std::function<void(SavedGame&)> change;
        std::string header;
    };
    // The header goes: marker, current player, player count, one name for each player in the game,
    // move state, the players not playing, winner. The line of those not playing starts with their
    // number and keeps a blank after the last one, so players 3 to 6 give "4 3 4 5 6 " and nobody
    // gives "0 ".
    const Case cases[] = {
        {"two players, nobody finished", [](SavedGame&) {},
         "*Ne pas modifier*\r\n1\r\n2\r\nAnn\r\nBob\r\n1\r\n4 3 4 5 6 \r\n0\r\n"},
        {"six players", [](SavedGame& g) {
             g.playerCount = 6;
             g.currentPlayer = 6;
             for (int i = 1; i <= 6; ++i) g.stillPlaying[i] = 1;
             // An empty name still takes up a line of its own; without it the reader would take
             // the next name for this player's.
             g.names[3] = PlayerName("");
             // The blanks at both ends and the byte 82 must reach the file unchanged.
             g.names[6] = PlayerName(" Zo\x82 ");
         },
         "*Ne pas modifier*\r\n6\r\n6\r\nAnn\r\nBob\r\n\r\n??\r\n??\r\n Zo\x82 \r\n1\r\n0 \r\n0\r\n"},
        {"three players, the second finished and to move", [](SavedGame& g) {
             g.playerCount = 3;
             g.currentPlayer = 2;
             g.stillPlaying[2] = 0;
             g.stillPlaying[3] = 1;
             g.winner = 2;
             g.names[1] = PlayerName("Twenty characters ok");
         },
         "*Ne pas modifier*\r\n2\r\n3\r\nTwenty characters ok\r\nBob\r\n??\r\n1\r\n4 2 4 5 6 \r\n2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SavedGame game;
        c.change(game);
        ASSERT_TRUE(Write(game, "GAME.IND"));
        // Compares the whole file, so extra bytes at the end or a different line ending fail as
        // well.
        EXPECT_EQ(Slurp("GAME.IND"), c.header + HoleLines(game.board));
    }
    // Spot check of one hole line against the numbers themselves: hole 1 is the star's tip.
    EXPECT_NE(Slurp("GAME.IND").find("\r\n320 8 -1 -1 -1 -1 3 2 1\r\n"), std::string::npos);
}

TEST_F(GameFileTest, SavedGameReadsBackAndWritesTheSameBytes) {
    SavedGame game;
    game.playerCount = 3;
    game.currentPlayer = 2;  // has finished: a save after undoing his last move
    game.stillPlaying = PlayerFlags{{1, 0, 1, 0, 0, 0}};
    game.winner = 2;
    game.moveState = 1;
    game.names[1] = PlayerName("Twenty characters ok");
    // The trailing blank is part of the name and must survive the reading.
    game.names[3] = PlayerName("C\x82line ");
    ASSERT_TRUE(Write(game, "ROUND.IND"));

    // The file holds three names only. This one lies past the player count, and the check below
    // shows that the reader leaves it alone.
    PlayerNames[4] = PlayerName("kept");
    ASSERT_TRUE(Returned(Read("ROUND.IND", false)));
    EXPECT_EQ(Board, game.board);
    EXPECT_EQ(CurrentPlayer, 2);
    EXPECT_EQ(PlayerCount, 3);
    EXPECT_EQ(MoveState, 1);
    EXPECT_EQ(Winner, 2);
    EXPECT_EQ(StillPlaying, game.stillPlaying);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(PlayerNames[i], game.names[i]);
    EXPECT_EQ(PlayerNames[4], "kept");
    BranchTable owners{};
    PlayerFlags flags{};
    // The file does not store who owns which branch, so the reader has to derive it from the
    // player count. The expected table comes from the same function the game uses.
    AssignBranches(3, owners, flags);
    EXPECT_EQ(BranchOwner, owners);

    // The screen is black but for the white hole rings.
    const Hole& tip = Board[1];
    // The ring's centre lies at (x + 7, y + 8) from the hole's stored corner. For the tip at (320,
    // 8) the pixel (340, 16), 13 to the right of the centre, is on the ring, and the centre (327,
    // 16) stays black although a piece stands there.
    EXPECT_EQ(ScreenPixel(tip.x + 7 + 13, tip.y + 8), 15);
    EXPECT_EQ(ScreenPixel(tip.x + 7, tip.y + 8), 0);

    const std::string first = Slurp("ROUND.IND");
    // Writes from the state just read, over the same file. Equal bytes show that nothing was lost
    // or reshaped on the way in, including fields not compared above.
    ASSERT_TRUE(WriteGameFile(Board, "ROUND.IND", CurrentPlayer, MoveState, PlayerCount, StillPlaying, Winner,
                              PlayerNames));
    EXPECT_EQ(Slurp("ROUND.IND"), first);
}

// What the reader lets pass that the writer never writes.
TEST_F(GameFileTest, ReaderSkipsBlanksAndCutsLongNames) {
    SavedGame game;
    ASSERT_TRUE(Write(game, "LOOSE.IND"));
    std::string bytes = Slurp("LOOSE.IND");
    // Changes the first match only. The assertion stops this lambda and not the test around it,
    // but it does mark the test as failed when the text to replace is not there.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), to);
    };
    // Blanks, a tab and empty lines may stand before a number, and blanks after it. A name is
    // taken as the rest of its line, and the long one here is cut to 20 characters.
    replace("\r\n1\r\n2\r\nAnn\r\n", "\r\n \t1\r\n\r\n\r\n  2   \r\nAnn and a name far too long\r\n");
    // The numbers of one list may be spread over several lines, and a lone LF between numbers
    // counts as blank space.
    replace("\r\n4 3 4 5 6 \r\n0\r\n", "\r\n4\r\n3\r\n4 5\r\n6 \r\n\n0\r\n");
    // This first matches the end of hole 1's line. What follows the occupant on a hole line is
    // passed over, even when it is no number.
    replace(" 3 2 1\r\n", " 3 2 1 99 -5 junk\r\n");
    bytes.resize(bytes.size() - 2);  // no line end after the last hole
    Spill("LOOSE.IND", bytes);

    ASSERT_TRUE(Returned(Read("LOOSE.IND", false)));
    EXPECT_EQ(PlayerNames[1], "Ann and a name far t");
    EXPECT_EQ(PlayerNames[2], "Bob");
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(StillPlaying, game.stillPlaying);
    EXPECT_EQ(Board, game.board);
}

TEST_F(GameFileTest, TemplateStartsANewGameWithTheDialog) {
    // The count, the two names and one last key. The check for no presses left shows that the
    // reader's dialog took every one of them.
    ScriptType("2\rAnn\rBob\rx");
    ASSERT_TRUE(Returned(Read(TemplateFileName, true)));
    EXPECT_EQ(ScriptPressesLeft(), 0);
    EXPECT_EQ(PlayerCount, 2);
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "Bob");
    // With two players each owns three branches: 1 to 3 belong to player 1, and 4 to 6 to player
    // 2.
    EXPECT_EQ(BranchOwner, (BranchTable{{1, 1, 1, 2, 2, 2}}));
    EXPECT_EQ(StillPlaying, (PlayerFlags{{1, 1, 0, 0, 0, 0}}));
    EXPECT_EQ(MoveState, 1);
    EXPECT_EQ(Winner, 0);
    // Either player may begin a new game, so the test accepts both.
    EXPECT_TRUE(CurrentPlayer == 1 || CurrentPlayer == 2);
    int pieces[7] = {};
    // Counts pieces by branch number, which is why the array has seven entries with entry 0 left
    // unused. Empty holes are not above 0 and are skipped.
    for (int h = 1; h <= HoleCount; ++h)
        if (Board[h].occupant > 0) ++pieces[Board[h].occupant];
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(pieces[k], 10) << "branch " << k;
    // The dialog is gone: the reader cleared the screen before drawing the rings.
    EXPECT_FALSE(TextShown(190, 160, "Entrez le nombre de joueurs ", 15));
}

TEST_F(GameFileTest, TemplateNamesDoNotBlockANewPlayer) {
    SavedGame game;
    game.playerCount = 1;  // a template may hold any count from 0 to 6
    game.names[1] = PlayerName("Ann");
    // Flags all set in the template must not carry over: the count typed, 3, decides them, and
    // players 4 to 6 come out as not playing.
    game.stillPlaying = PlayerFlags{{1, 1, 1, 1, 1, 1}};
    ASSERT_TRUE(Write(game, "MINE.IND"));
    ScriptType("3\rAnn\r??\rAnn\rDi\rx");
    ASSERT_TRUE(Returned(Read("MINE.IND", true)));
    EXPECT_EQ(PlayerCount, 3);
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "??");
    EXPECT_EQ(PlayerNames[3], "Di");
    EXPECT_EQ(StillPlaying, (PlayerFlags{{1, 1, 1, 0, 0, 0}}));
}

// A change to the text of a good file, and how the reader must refuse it.
struct Refusal {
    const char* what;
    // Selects how the file is read, and also makes the written game start with a player count of
    // 0, which then has no name lines.
    bool newGame;
    std::function<void(SavedGame&)> changeGame;       // before writing
    std::function<void(std::string&)> changeBytes;   // after writing
    // The exit code expected: 1 for a wrong marker line, 100 for a file that ends too early, 106
    // for text that is not a valid number or holds a NUL byte, 201 for a value or size out of
    // bounds.
    int code;
    // Pieces of text that must all occur in the report, in any order. When empty, only the code
    // and the start of the report are checked.
    std::vector<std::string> reportHas;
};

// Line n (from 1) of the file, without its end.
void SetLine(std::string& bytes, int n, const std::string& text) {
    // Steps over n - 1 line ends, so the file must have at least n lines. For n = 2 start becomes
    // 19: the 17 bytes of the marker and its CR LF. The line's own end is kept.
    size_t start = 0;
    for (int i = 1; i < n; ++i) start = bytes.find("\r\n", start) + 2;
    bytes.replace(start, bytes.find("\r\n", start) - start, text);
}

// Holes 60 and 61 lie side by side in the middle row: 60 left of 61.
constexpr int MiddleLeft = 60, MiddleRight = 61;

const Refusal Refusals[] = {
    {"lower-case marker", true, nullptr, [](std::string& b) { SetLine(b, 1, "*ne pas modifier*"); }, 1,
     {"bad.ind, ligne 1 : pas un fichier de partie"}},
    {"blank before the marker", true, nullptr, [](std::string& b) { b.insert(0, " "); }, 1, {}},
    {"blank after the marker", true, nullptr, [](std::string& b) { SetLine(b, 1, "*Ne pas modifier* "); }, 1, {}},
    {"byte-order mark", true, nullptr, [](std::string& b) { b.insert(0, "\xEF\xBB\xBF"); }, 1, {}},
    {"lines ended by LF alone", true, nullptr,
     [](std::string& b) {
         // Each pass removes one CR, so the search ends once no CR LF pair is left. Even the
         // marker line is then refused, as its end belongs to it.
         for (size_t at; (at = b.find("\r\n")) != std::string::npos;) b.erase(at, 1);
     },
     1, {}},
    {"empty file", true, nullptr, [](std::string& b) { b.clear(); }, 1, {}},
    {"letter for a number", false, nullptr, [](std::string& b) { SetLine(b, 2, "abc"); }, 106,
     {"ligne 2", "nombre invalide \"abc\""}},
    {"number too big for 16 bits", false, nullptr, [](std::string& b) { SetLine(b, 8, "40000"); }, 106,
     {"ligne 8", "40000"}},
    {"long run of junk", false, nullptr,
     [](std::string& b) { SetLine(b, 6, "\x82" + std::string(40, 'x')); }, 106,
     {"ligne 6", "nombre invalide \"\\x82xxxxxxxxxxxxxxxxxxxxxxx...\""}},
    {"sign alone", false, nullptr, [](std::string& b) { SetLine(b, 9, "320 8 - -1 -1 -1 3 2 2"); }, 106,
     {"ligne 9", "\"-\""}},
    {"file ends inside the holes", false, nullptr, [](std::string& b) { b.resize(b.find("\r\n", 2000) + 2); },
     100, {"fichier incomplet"}},
    {"file ends after the marker", false, nullptr, [](std::string& b) { b.resize(19); }, 100, {"ligne 2"}},
    {"five players in a saved game", false, [](SavedGame& g) { g.playerCount = 5; }, nullptr, 201,
     {"ligne 3", "nombre de joueurs"}},
    {"one player in a saved game", false, [](SavedGame& g) { g.playerCount = 1; }, nullptr, 201,
     {"nombre de joueurs"}},
    {"seven players in a template", true, nullptr, [](std::string& b) { SetLine(b, 3, "7"); }, 201,
     {"nombre de joueurs"}},
    {"current player beyond the count", false, [](SavedGame& g) { g.currentPlayer = 3; }, nullptr, 201,
     {"ligne 2", "joueur courant"}},
    {"current player 0", false, [](SavedGame& g) { g.currentPlayer = 0; }, nullptr, 201, {"joueur courant"}},
    {"template's current player not in every game", true,
     [](SavedGame& g) {
         // Player 3 would be valid for the 6 stored here, but a new game may be started with only
         // two players, so a template may not give him the turn.
         g.playerCount = 6;
         g.currentPlayer = 3;
     },
     nullptr, 201, {"joueur courant"}},
    {"move state 4", false, [](SavedGame& g) { g.moveState = 4; }, nullptr, 201, {"ligne 6", "phase du coup"}},
    {"move state -1", false, [](SavedGame& g) { g.moveState = -1; }, nullptr, 201, {"phase du coup"}},
    {"seven players not playing", false, nullptr, [](std::string& b) { SetLine(b, 7, "7 1 2 3 4 5 6 7 "); }, 201,
     {"ligne 7"}},
    {"player 0 listed as not playing", false, nullptr, [](std::string& b) { SetLine(b, 7, "1 0 "); }, 201,
     {"ligne 7", "joueur sorti"}},
    {"player 7 listed as not playing", false, nullptr, [](std::string& b) { SetLine(b, 7, "1 7 "); }, 201,
     {"joueur sorti"}},
    {"only one player left", false, [](SavedGame& g) { g.stillPlaying[2] = 0; }, nullptr, 201,
     {"ligne 7", "moins de deux joueurs"}},
    {"template listing player 2 as finished", true, [](SavedGame& g) { g.stillPlaying[2] = 0; }, nullptr, 201,
     {"moins de deux joueurs"}},
    {"winner beyond the count", false, [](SavedGame& g) { g.winner = 3; }, nullptr, 201, {"ligne 8", "gagnant"}},
    {"neighbour 122", false, [](SavedGame& g) { g.board[5].neighbour[3] = 122; }, nullptr, 201,
     {"ligne 13", "trou 5, voisin 3 hors limites (122)"}},
    {"neighbour 0", false, [](SavedGame& g) { g.board[5].neighbour[1] = 0; }, nullptr, 201, {"voisin 1 hors"}},
    {"neighbour -2", false, [](SavedGame& g) { g.board[121].neighbour[6] = -2; }, nullptr, 201,
     {"ligne 129", "trou 121"}},
    {"occupant 7", false, [](SavedGame& g) { g.board[9].occupant = 7; }, nullptr, 201, {"trou 9, occupant"}},
    {"occupant 0", false, [](SavedGame& g) { g.board[9].occupant = 0; }, nullptr, 201, {"occupant"}},
    {"link without its way back", false,
     [](SavedGame& g) { g.board[MiddleLeft].neighbour[UpRight] = MiddleRight; }, nullptr, 201,
     {"trou 51, voisin 6 (trou 60) sans lien de retour"}},
    {"hole off its lattice place", false, [](SavedGame& g) { g.board[MiddleRight].x += 1; }, nullptr, 201,
     {"mal place"}},
    {"no link where a hole lies", false,
     [](SavedGame& g) {
         // Both directions are removed together. With only one gone, the check for a way back
         // would refuse the file, and the check for a missing link would go untested.
         g.board[MiddleLeft].neighbour[Right] = NoHole;
         g.board[MiddleRight].neighbour[Left] = NoHole;
     },
     nullptr, 201, {"trou 60, voisin 3 manquant"}},
    {"two holes in one place", false,
     [](SavedGame& g) {
         g.board[121].x = g.board[1].x;
         g.board[121].y = g.board[1].y;
     },
     nullptr, 201, {"trou 121 a la meme place que le trou 1"}},
    {"gap in a row", false,
     [](SavedGame& g) {
         // Hole 61 taken out of the middle and set apart, its links undone both ways.
         Hole& gone = g.board[MiddleRight];
         // Hole 61 has all six neighbours, so each link can be used as an index. The neighbour's
         // link back is undone first, while gone.neighbour[s] still tells where it is: for s = 3
         // that is slot 4 of hole 62.
         for (int s = 1; s <= 6; ++s) {
             g.board[gone.neighbour[s]].neighbour[Opposite[s]] = NoHole;
             gone.neighbour[s] = NoHole;
         }
         gone.x = 0;  // on the screen, off the lattice
         gone.y = 450;
     },
     nullptr, 201, {"rangee interrompue"}},
    // States no game reaches.
    {"winner still playing", false, [](SavedGame& g) { g.winner = 2; }, nullptr, 201,
     {"ligne 8", "gagnant 2 encore en jeu"}},
    {"current player finished, his pieces home", false,
     [](SavedGame& g) {
         g.playerCount = 3;
         g.currentPlayer = 2;
         g.stillPlaying = PlayerFlags{{1, 0, 1, 0, 0, 0}};
         g.winner = 2;
         // Swaps holes 1 to 10 with 31 to 40, and 11 to 20 with 21 to 30. Each branch keeps its
         // ten pieces, so only the finished player's turn is left to object to. The same turn is
         // accepted in the round-trip test above, where his pieces are not home.
         for (int h = 1; h <= 10; ++h) {  // player 2's branches 3 and 4 in their points
             std::swap(g.board[h].occupant, g.board[h + 30].occupant);
             std::swap(g.board[h + 10].occupant, g.board[h + 20].occupant);
         }
     },
     nullptr, 201, {"ligne 2", "joueur courant 2 qui a fini"}},
    {"square off the right edge", false, [](SavedGame& g) { g.board[5].x = 626; }, nullptr, 201,
     {"ligne 13", "trou 5 hors de l'ecran (626, "}},
    {"square above the top", false, [](SavedGame& g) { g.board[1].y = -1; }, nullptr, 201, {"trou 1 hors de l'ecran"}},
    {"square below the bottom", false, [](SavedGame& g) { g.board[121].y = 466; }, nullptr, 201, {"trou 121 hors"}},
    // Boards no game reaches: a move never makes or takes a piece.
    {"a board with no pieces", false,
     [](SavedGame& g) {
         for (int h = 1; h <= HoleCount; ++h) g.board[h].occupant = EmptyHole;
     },
     nullptr, 201, {"ligne 129", "branche 1, 0 pions au lieu de 10"}},
    {"a branch of nine", false, [](SavedGame& g) { g.board[45].occupant = EmptyHole; }, nullptr, 201,
     {"ligne 129", "branche 5, 9 pions au lieu de 10"}},
    {"a branch of eleven", false, [](SavedGame& g) { g.board[61].occupant = 2; }, nullptr, 201,
     {"ligne 69", "branche 2, plus de 10 pions"}},
    {"a template with a branch of nine", true, [](SavedGame& g) { g.board[1].occupant = EmptyHole; }, nullptr, 201,
     {"branche 1, 9 pions"}},
    // A NUL byte is no blank: read as one, "1\0 2" gave the turn to the wrong player.
    {"NUL in a number line", false, nullptr, [](std::string& b) { SetLine(b, 2, std::string("1\0 2", 3)); }, 106,
     {"ligne 2", "octet nul"}},
    {"NUL before a number", false, nullptr, [](std::string& b) { SetLine(b, 3, std::string("\0 2", 3)); }, 106,
     {"ligne 3", "octet nul"}},
    {"NUL at the end of a hole line", false, nullptr,
     [](std::string& b) { SetLine(b, 9, std::string("320 8 -1 -1 -1 -1 3 2 1\0", 25)); }, 106,
     {"ligne 9", "octet nul"}},
    {"NUL in a name", false, nullptr, [](std::string& b) { SetLine(b, 5, std::string("B\0b", 3)); }, 106,
     {"ligne 5", "octet nul"}},
    // Sizes no game comes near.
    {"file beyond 64 KiB", false, nullptr, [](std::string& b) { b.append(70000, ' '); }, 201,
     {"fichier trop grand"}},
    {"number of 60000 digits", false, nullptr, [](std::string& b) { SetLine(b, 2, std::string(60000, '7')); }, 106,
     {"ligne 2", "\"777777777777777777777777...\""}},
    {"60000 empty lines before a letter", false, nullptr,
     [](std::string& b) { SetLine(b, 2, std::string(60000, '\r') + "x"); }, 106, {"ligne 60002", "\"x\""}},
};

TEST_F(GameFileTest, RefusedFilesEndTheProgramAndChangeNothing) {
    for (const Refusal& r : Refusals) {
        SCOPED_TRACE(r.what);
        StartFreshRun();
        SavedGame game;
        // Set before changeGame runs, so a case can still put in a count of its own.
        if (r.newGame) game.playerCount = 0;
        if (r.changeGame) r.changeGame(game);
        // The writer has to take the bad values as they are; the refusal under test is the
        // reader's.
        ASSERT_TRUE(Write(game, "BAD.IND"));
        // An empty function in the table means there is nothing to change at this stage.
        if (r.changeBytes) {
            std::string bytes = Slurp("BAD.IND");
            r.changeBytes(bytes);
            Spill("BAD.IND", bytes);
        }
        // A state that a refused file must leave as it is.
        Board = StarBoard();
        // Makes the board differ from the one in most of the files, so that a reader storing holes
        // before it has checked everything would show up. The values below differ from the
        // defaults of the file for the same reason.
        Board[3].occupant = 6;
        PlayerNames[1] = PlayerName("before");
        PlayerCount = 4;
        CurrentPlayer = 3;
        MoveState = PieceChosen;
        Winner = 1;
        StillPlaying = PlayerFlags{{1, 0, 1, 1, 0, 0}};
        BranchOwner = BranchTable{{1, -1, 2, 3, -1, 4}};
        const BoardHoles board = Board;

        // The file was written as BAD.IND and is asked for in lower case; the report must give the
        // name as the caller gave it.
        const ProgramEnded ended = Read("bad.ind", r.newGame);
        EXPECT_EQ(ended.code, r.code) << ended.report;
        for (const std::string& part : r.reportHas) EXPECT_NE(ended.report.find(part), std::string::npos) << ended.report;
        // Every refusal is told, a file without its marker line too.
        EXPECT_EQ(ended.report.rfind("Erreur " + std::to_string(r.code) + " : bad.ind", 0), 0u) << ended.report;
        EXPECT_EQ(Board, board);
        EXPECT_EQ(PlayerNames[1], "before");
        EXPECT_EQ(PlayerCount, 4);
        EXPECT_EQ(CurrentPlayer, 3);
        EXPECT_EQ(MoveState, 2);
        EXPECT_EQ(Winner, 1);
        EXPECT_EQ(StillPlaying, (PlayerFlags{{1, 0, 1, 1, 0, 0}}));
        EXPECT_EQ(BranchOwner, (BranchTable{{1, -1, 2, 3, -1, 4}}));
    }
}

TEST_F(GameFileTest, HugeFileIsRefusedBeforeItIsRead) {
    // A sparse file of 4 GiB behind a good marker line: judged by its size alone.
    Spill("HUGE.IND", "*Ne pas modifier*\r\n");
    // The size is 2 to the power 32, whose low 32 bits are all zero: a size kept in 32 bits would
    // look like an empty file. The cast keeps the shift from overflowing an int.
    fs::resize_file("HUGE.IND", std::uintmax_t{4} << 30);
    const ProgramEnded ended = Read("HUGE.IND", false);
    EXPECT_EQ(ended.code, 201);
    EXPECT_EQ(ended.report, "Erreur 201 : HUGE.IND : fichier trop grand (plus de 65536 octets)");
    // One of exactly the limit is read to its end: blanks, and no number.
    Spill("HUGE.IND", "*Ne pas modifier*\r\n" + std::string(64 * 1024 - 19, ' '));
    // Marker line and blanks make 19 + 65517 = 65536 bytes. That is not over the limit, so the
    // complaint is about the missing numbers and not the size.
    EXPECT_NE(Read("HUGE.IND", false).report.find("fichier incomplet"), std::string::npos);

    // A file that grows once it is open is read no further than the limit.
    Spill("GROWS.IND", "*Ne pas modifier*\r\n");
    GameFileSource source;
    ASSERT_EQ(OpenGameFileSource("GROWS.IND", source), 0);
    // The stream is a temporary, closed at the end of this statement, so the added bytes are in
    // the file before the reading starts. The file now has 70019 bytes, though it was 19 when
    // opened.
    std::ofstream(std::string("GROWS.IND"), std::ios::binary | std::ios::app) << std::string(70000, ' ');
    int64_t read = 0;
    // Peeking does not move on, so each byte must also be taken. A negative result ends the loop,
    // here because the limit is reached and not the end of the file.
    for (; PeekGameByte(source) >= 0; ++read) TakeGameByte(source);
    CloseGameFileSource(source);
    EXPECT_TRUE(source.tooLarge);
    EXPECT_LE(read, GameFileSizeLimit);
}

TEST_F(GameFileTest, MissingFileOrFolderEndsWithItsNumber) {
    fs::create_directory("SUB");
    fs::create_directory("DIR.IND");
    Spill("PLAIN", "x");
    // Code 2 is a missing file in a folder that exists, 3 a folder part that is missing or is a
    // plain file, and 5 a name that leads to a folder.
    struct Case {
        const char* name;
        int code;
        const char* says;
    } cases[] = {
        {"NONE.IND", 2, "Erreur 2 : NONE.IND : fichier introuvable"},
        {"", 2, "fichier introuvable"},
        {"SUB/NONE.IND", 2, "fichier introuvable"},
        {"NOPE/X.IND", 3, "Erreur 3 : NOPE/X.IND : chemin introuvable"},
        {"PLAIN/X.IND", 3, "chemin introuvable"},
        {"DIR.IND", 5, "Erreur 5 : DIR.IND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramEnded ended = Read(c.name, false);
        EXPECT_EQ(ended.code, c.code);
        EXPECT_NE(ended.report.find(c.says), std::string::npos) << ended.report;
    }
    // Without the template a new game cannot start, and it ends with the same code as any other
    // missing file.
    fs::remove("ZIRVAN2.IND");
    EXPECT_EQ(Read(TemplateFileName, true).code, 2);
}

TEST_F(GameFileTest, NamesMatchFilesInAnyLetterCase) {
    SavedGame game;
    fs::create_directory("saves");
    ASSERT_TRUE(Write(game, "saves/old.ind"));
    ASSERT_TRUE(Write(game, "save.ind"));
    fs::create_directory("DIR.IND");

    EXPECT_TRUE(GameFileExists("SAVE.IND"));
    EXPECT_TRUE(GameFileExists("Save.Ind"));
    EXPECT_TRUE(GameFileExists("SAVES/OLD.IND"));
    // The whole name must match; a file whose name is only the beginning of the one asked for does
    // not count.
    EXPECT_FALSE(GameFileExists("SAVE.INDX"));
    EXPECT_FALSE(GameFileExists("DIR.IND"));  // a folder is no game file
    EXPECT_FALSE(GameFileExists("dir.ind"));

    ASSERT_TRUE(Returned(Read("SAVE.IND", false)));
    ASSERT_TRUE(Returned(Read("SAVES/OLD.IND", false)));

    // Changes the second line of the file, so the checks below can tell the new save from the
    // first one.
    game.currentPlayer = 2;
    ASSERT_TRUE(Write(game, "SAVE.IND"));
    ASSERT_TRUE(Write(game, "SAVES/OLD.IND"));
    // Saving under another letter case must write to the existing file and keep its spelling, not
    // add a second file beside it.
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{"DIR.IND", "ZIRVAN2.IND", "save.ind", "saves"}));
    // The marker line takes 19 bytes and "2" with its line end 3 more, so 22 bytes reach just past
    // the current player.
    EXPECT_EQ(Slurp("save.ind").substr(0, 22), "*Ne pas modifier*\r\n2\r\n");
    EXPECT_EQ(Slurp("saves/old.ind").substr(0, 22), "*Ne pas modifier*\r\n2\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("saves"), fs::directory_iterator()), 1);

    ASSERT_TRUE(Write(game, "NEW.IND"));  // a new file takes the name as given
    EXPECT_TRUE(fs::exists("NEW.IND"));

    // Accented letters are UTF-8 on disk, and match in either case there.
    ASSERT_TRUE(Write(game, "\x82T\x82.IND"));
    // The game's byte 82 is an e with an acute accent, stored on disk as the two bytes C3 A9.
    EXPECT_TRUE(fs::exists("\xC3\xA9T\xC3\xA9.IND"));
    fs::rename("NEW.IND", "PARTI\xC3\x89.IND");
    // Bytes 82 and 90 are the small and the capital form of the same accented letter, and both
    // must find the file named with the capital. A plain E must not, as the check after the loop
    // shows.
    for (const char* typed : {"PARTI\x82.IND", "PARTI\x90.IND"}) {
        EXPECT_TRUE(GameFileExists(typed)) << typed;
        EXPECT_TRUE(Returned(Read(typed, false))) << typed;
    }
    EXPECT_FALSE(GameFileExists("PARTIE.IND"));
}

TEST_F(GameFileTest, SaveThatCannotBeWrittenLeavesTheOldFileWhole) {
    SavedGame game;
    ASSERT_TRUE(Write(game, "KEEP.IND"));
    const std::string kept = Slurp("KEEP.IND");
    fs::create_directory("DIR.IND");
    Spill("PLAIN", "x");
    fs::create_directory("SUB");
    Spill("notes.txt", "my notes");
    fs::create_symlink("notes.txt", "LINK.IND");
    // Taken after everything is set up, so any difference later comes from the failed saves.
    const std::set<std::string> before = FolderEntries();

    EXPECT_FALSE(Write(game, "NOPE/X.IND"));    // no such folder
    EXPECT_FALSE(Write(game, "PLAIN/X.IND"));   // a file where the folder should be
    EXPECT_FALSE(Write(game, "DIR.IND"));       // a folder under the name
    EXPECT_FALSE(Write(game, "SUB/"));          // no file name at all
    EXPECT_FALSE(Write(game, "LINK.IND"));      // a link to a file that is no game
    EXPECT_EQ(Slurp("notes.txt"), "my notes");
    // Refusing the save must also leave the link itself in place, not turn it into a regular file.
    EXPECT_TRUE(fs::is_symlink("LINK.IND"));

    // A disk that fills up while the game is written.
    struct sigaction ignore {}, old {};
    // Writing past the file size limit raises this signal, which by default ends the process.
    // Ignored, it lets the write fail with an error that the writer can handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // The 121 hole lines alone take more than 1000 bytes, so the save must fail part way.
    limit.rlim_cur = 1000;
    // The hard limit stays as it was, because an ordinary process could not raise it again
    // afterwards.
    limit.rlim_max = oldLimit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
    game.currentPlayer = 2;
    // The result is only stored here. The limit and the signal are put back before any check,
    // since they hold for the whole process, the test's own output included.
    const bool written = Write(game, "keep.ind");
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(written);

    EXPECT_EQ(Slurp("KEEP.IND"), kept);
    EXPECT_EQ(FolderEntries(), before);  // no half-written file left behind
    EXPECT_TRUE(fs::is_directory("DIR.IND"));
}

// Faults set for one save, and cleared whatever way the test goes on.
struct InjectedFaults {
    // The faults are one global setting, and the destructor clears it instead of bringing back an
    // earlier one. Two of these must therefore not be alive at the same time.
    explicit InjectedFaults(const FileFaults& faults) { InjectedFileFaults = faults; }
    ~InjectedFaults() { InjectedFileFaults = {}; }
};

TEST_F(GameFileTest, SaveThatFailsOnTheDiskLeavesTheEarlierFileWhole) {
    SavedGame game;
    game.currentPlayer = 2;
    ASSERT_TRUE(Write(game, "WANT.IND"));
    // The bytes a complete save leaves, to compare with below. The file itself is removed so that
    // it does not stay in the folder.
    const std::string wanted = Slurp("WANT.IND");
    fs::remove("WANT.IND");
    const std::string longer = "*Ne pas modifier*\r\n" + std::string(6000, 'x');  // longer than the game
    const std::string shorter = "*Ne pas modifier*\r\n";
    const struct {
        const char* what;
        FileFaults faults;
        // Refers to one of the two strings above, which outlive the table. The long one shows
        // whether a failed save in place brings back the whole earlier file, its tail included;
        // the short one makes the file grow.
        const std::string& earlier;
        bool written;
    } cases[] = {
        // Written beside the earlier file, then put in its place.
        {"the data never reaches the disk", {.syncFails = true}, longer, false},
        {"the disk fills up", {.writeFailsAfter = 1000}, longer, false},
        // In a folder that takes no new file, written over the earlier file itself.
        {"in place", {.noNewFile = true}, shorter, true},
        {"in place, the disk failing part way", {.noNewFile = true, .writeFailsAfter = 1000}, longer, false},
        {"in place, no room for the longer game", {.noNewFile = true, .reserveFails = true}, shorter, false},
        {"in place, the data never reaching the disk", {.noNewFile = true, .syncFails = true}, longer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Spill("KEEP.IND", c.earlier);
        const std::set<std::string> before = FolderEntries();
        bool written;
        {
            // Lives only for the save. The faults are cleared at the closing brace, before the
            // checks and the next case's Spill.
            const InjectedFaults faults(c.faults);
            written = Write(game, "KEEP.IND");
        }
        EXPECT_EQ(written, c.written);
        // Only two outcomes are allowed, the complete new game or the earlier bytes; a mixture of
        // both fails.
        EXPECT_EQ(Slurp("KEEP.IND"), c.written ? wanted : c.earlier);
        EXPECT_EQ(FolderEntries(), before);
    }

    // In place, a file that another name also leads to is not written over.
    Spill("KEEP.IND", shorter);
    // Both names lead to the same data, so writing over KEEP.IND in place would also change
    // ALSO.IND.
    fs::create_hard_link("KEEP.IND", "ALSO.IND");
    {
        const InjectedFaults faults({.noNewFile = true});
        EXPECT_FALSE(Write(game, "KEEP.IND"));
    }
    EXPECT_EQ(Slurp("ALSO.IND"), shorter);

    // The dialog tells the failed save and asks again.
    StartFreshRun();
    Spill("KEEP.IND", longer);
    // Starts a new game with two players, then asks to save and types the name. The literals are
    // split to show the separate answers; the compiler joins them.
    ScriptType("N" "2\r" "Ann\r" "Bob\r" "x" "s" "keep.ind\r");
    {
        const InjectedFaults faults({.syncFails = true});
        // After the failed save the program goes on waiting for input. It ends here only because
        // the script has no more keys.
        EXPECT_EQ(ScriptRun([] { RunZirvanel(); }).code, ScriptExhausted);
    }
    EXPECT_TRUE(TextShown(190, 355, "Sauvegarde impossible", 15));
    // The failure must reach the player as a message and still leave the file as it was.
    EXPECT_EQ(Slurp("KEEP.IND"), longer);
}

}  // namespace
