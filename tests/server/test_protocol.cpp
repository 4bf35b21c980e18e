// The online protocol's reader and writer, and the server's game on the rules, without
// a network: every example of the protocol read and written back, the texts it must
// refuse and why, the names of the code page, the checks of a move and a take-back.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "server/game_store.h"
#include "server/online_game.h"
#include "server/protocol.h"
#include "tests/server/postgres_cluster.h"

namespace {

// Two keys of the form the protocol takes, 32 lower-case hexadecimal digits. They differ, so a
// test notices when a game's id and a token or watch key are mixed up.
const std::string G = "00112233445566778899aabbccddeeff";
const std::string T = "ffeeddccbbaa99887766554433221100";

// A board as the protocol's JSON list, ten holes for each of six branches and the rest empty:
// holes 1 to 10 give 1, hole 11 gives 2, hole 60 gives 6, holes from 61 on give -1. It has no
// blanks, because the texts built from it are compared byte for byte with what the writer gives.
std::string Board() {
    std::string board = "[";
    for (int h = 1; h <= HoleCount; ++h) board += (h > 1 ? "," : "") + std::to_string(h <= 60 ? (h - 1) / 10 + 1 : -1);
    return board + "]";
}

// Gives an empty string when the text is accepted and the reason when it is refused, so one
// comparison checks both the outcome and its reason.
std::string Read(std::string_view text, Message& m) {
    Reason why;
    return ReadMessage(text, m, why) ? "" : std::string(why.view());
}

TEST(Protocol, EveryMessageIsReadAndWrittenBackAsItCame) {
    const std::string seats =
        R"("seats":[{"connected":true,"computer":false,"away":false},{"connected":false,"computer":true,"away":true}])";
    // Each text has to be in the writer's own form, with its order of fields and no blanks, since
    // the test reads it and expects the same bytes back. The version 9007199254740991 is 2^53 - 1,
    // up to which a double still holds each whole number exactly.
    const std::string messages[] = {
        R"({"type":"create","players":2,"names":["Ann","*2"]})",
        R"({"type":"create","players":3,"names":["Zoé","@Éve","░▒▓"]})",
        R"({"type":"join","game":")" + G + R"(","token":")" + T + R"("})",
        R"({"type":"watch","game":")" + G + R"(","key":")" + T + R"("})",
        R"({"type":"move","version":7,"holes":[31,41]})",
        R"({"type":"move","version":9007199254740991,"holes":[61,51,41,31,21]})",
        R"({"type":"undo","version":8})",
        R"({"type":"ping"})",
        R"({"type":"created","game":")" + G + R"(","tokens":[")" + T + R"(",null],"watch":")" + G + R"("})",
        R"({"type":"state","game":")" + G + R"(","version":7,"seat":1,"players":2,"names":["Ann","*2"],"board":)" +
            Board() + R"(,"turn":2,"playing":[1,2],"winner":0,)" + seats + "}",
        R"({"type":"state","game":")" + G + R"(","version":90,"seat":0,"players":2,"names":["Ann","*2"],"board":)" +
            Board() + R"(,"turn":0,"playing":[2],"winner":1,)" + seats + "}",
        R"({"type":"moved","version":8,"player":2,"holes":[61,51,41],"turn":1})",
        R"({"type":"refused","why":"not your turn"})",
        "{\"type\":\"seats\"," + seats + "}",
        R"({"type":"pong"})",
        R"({"type":"error","why":"broken JSON"})",
    };
    for (const std::string& text : messages) {
        SCOPED_TRACE(text);
        // A new message for each text, so that no field left by the one before can hide a field
        // the reader failed to fill.
        Message m;
        EXPECT_EQ(Read(text, m), "");
        EXPECT_EQ(WriteMessage(m), text);
    }
}

TEST(Protocol, BlanksEscapesAndUnknownFieldsAreRead) {
    Message m;
    EXPECT_EQ(Read(" {\n \"holes\" : [ 31 , 41 ] , \"extra\":{\"a\":[null,true,1.5e3]},\"type\":\"\\u006dove\", "
                   "\"version\":0 }\t",
                   m),
              "");
    EXPECT_EQ(m.type, MoveMessage);
    EXPECT_EQ(m.move.count, 2);
    // The two escapes are a proper surrogate pair for one character, so the JSON is good and the
    // refusal comes from the name check, not from "a lone surrogate".
    EXPECT_EQ(Read(R"({"type":"create","players":2,"names":["Zo\u00e9","\ud83d\ude00"]})", m),
              "names: a name is 1 to 20 characters of the game's code page");
    EXPECT_EQ(Read(R"({"type":"create","players":2,"names":["Zo\u00e9","A\/B"]})", m), "");
    EXPECT_EQ(m.names[1].view(), "Zo\x82");
    EXPECT_EQ(m.names[2].view(), "A/B");
}

TEST(Protocol, UnreadableTextsAreRefusedWithTheirReason) {
    // One list more than the depth allowed, with its brackets balanced, so that the depth is the
    // one thing wrong with it.
    const std::string deep = std::string(MaxJsonDepth + 1, '[') + std::string(MaxJsonDepth + 1, ']');
    // The reason is compared word for word, so a text must not break an earlier check than the one
    // it is meant for. Of the bad UTF-8, \xc3 is a first byte without its second, \xc0\xaf an
    // overlong slash and \xed\xa0\x80 an encoded surrogate. The last text is nothing but blanks:
    // its reason shows that the size is judged before the JSON.
    const struct {
        std::string text;
        std::string why;
    } cases[] = {
        {"", "broken JSON"},
        {"{", "broken JSON"},
        {R"({"type":"ping"} x)", "broken JSON"},
        {R"({"type":"ping",})", "broken JSON"},
        {R"({'type':'ping'})", "broken JSON"},
        {R"({"type":"ping" "a":1})", "broken JSON"},
        {"[1,2]", "a message is a JSON object"},
        {"\"ping\"", "a message is a JSON object"},
        {R"({"kind":"ping"})", "type is missing"},
        {R"({"type":["ping"]})", "type must be a string"},
        {R"({"type":"Ping"})", "unknown type"},
        {R"({"type":"ping","type":"move"})", "a field given twice"},
        {"{\"type\":\"ping\",\"a\":\"\x01\"}", "a control character in a string"},
        {"{\"type\":\"ping\",\"a\":\"\xc3\"}", "a string that is not UTF-8"},
        {"{\"type\":\"ping\",\"a\":\"\xc0\xaf\"}", "a string that is not UTF-8"},
        {"{\"type\":\"ping\",\"a\":\"\xed\xa0\x80\"}", "a string that is not UTF-8"},
        {R"({"type":"ping","a":"\ud800"})", "a lone surrogate"},
        {R"({"type":"ping","a":"\udc00"})", "a lone surrogate"},
        {R"({"type":"ping","a":"\u12"})", "a broken \\u escape"},
        {R"({"type":"ping","a":"\x"})", "a broken escape"},
        {R"({"type":"ping","a":"open)", "a string without its end"},
        {R"({"type":"ping","a":01})", "broken JSON"},
        {R"({"type":"ping","a":1.})", "broken JSON"},
        {R"({"type":"ping","a":-})", "broken JSON"},
        {R"({"type":"ping","a":tru})", "broken JSON"},
        {"{\"type\":\"ping\",\"a\":" + deep + "}", "nested too deep"},
        {R"({"type":"move","holes":[31,41]})", "version is missing"},
        {R"({"type":"move","version":"7","holes":[31,41]})", "version must be a number"},
        {R"({"type":"move","version":-1,"holes":[31,41]})", "version is out of range"},
        {R"({"type":"move","version":1.5,"holes":[31,41]})", "version is out of range"},
        {R"({"type":"move","version":1e300,"holes":[31,41]})", "version is out of range"},
        {R"({"type":"move","version":7,"holes":{"0":31}})", "holes must be a list"},
        {R"({"type":"move","version":7,"holes":[31]})", "holes has the wrong length"},
        {R"({"type":"move","version":7,"holes":[31,0]})", "holes must be hole numbers 1 to 121"},
        {R"({"type":"move","version":7,"holes":[31,"41"]})", "holes must be hole numbers 1 to 121"},
        {R"({"type":"create","players":5,"names":["a","b","c","d","e"]})", "players must be 2, 3, 4 or 6"},
        {R"({"type":"create","players":2,"names":["a"]})", "names has the wrong length"},
        {R"({"type":"create","players":2,"names":["a",2]})", "names must be strings"},
        {R"({"type":"create","players":2,"names":["a",""]})",
         "names: a name is 1 to 20 characters of the game's code page"},
        {R"({"type":"create","players":2,"names":["a","123456789012345678901"]})",
         "names: a name is 1 to 20 characters of the game's code page"},
        {R"({"type":"create","players":2,"names":["a","tab\there"]})",
         "names: a name is 1 to 20 characters of the game's code page"},
        {R"({"type":"create","players":2,"names":["a","日本"]})",
         "names: a name is 1 to 20 characters of the game's code page"},
        {R"({"type":"join","game":")" + G + R"(","token":")" + G.substr(1) + R"("})",
         "token is not a key of this server"},
        {R"({"type":"join","game":")" + G + R"(","token":")" + std::string(32, 'F') + R"("})",
         "token is not a key of this server"},
        {R"({"type":"join","game":")" + G + R"(","token":7})", "token must be a string"},
        {R"({"type":"watch","game":")" + G + R"("})", "key is missing"},
        {std::string(MaxMessageBytes + 1, ' '), "message too big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Message m;
        // A marker that a refused text must not overwrite. Some of the texts hold a good version 7
        // beside bad holes, so a reader that filled the message field by field would leave 7 here.
        m.version = 1234;
        EXPECT_EQ(Read(c.text, m), c.why);
        EXPECT_EQ(m.version, 1234);  // left as it was
    }
}

TEST(Protocol, NamesAreTheGamesCodePageWithinTwentyCharacters) {
    // The limit counts characters, not bytes: twenty é are 40 bytes of UTF-8 but 20 of the code
    // page and pass, while twenty-one are refused. The euro sign is good UTF-8 without a place in
    // the code page; \xff is not UTF-8 at all.
    const struct {
        const char* utf8;
        const char* codePage;  // nullptr: refused
    } cases[] = {
        {"Ann", "Ann"},
        {"Zoé", "Zo\x82"},
        {"*3", "*3"},
        {"@Éve", "@\x90ve"},
        {"αß½░", "\xe0\xe1\xab\xb0"},
        {"12345678901234567890", "12345678901234567890"},
        {"éééééééééééééééééééé", "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82"},
        {"ééééééééééééééééééééé", nullptr},
        {"", nullptr},
        {"a\x7f", nullptr},
        {"a\nb", nullptr},
        {"€uro", nullptr},
        {"\xff", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        PlayerName name;
        EXPECT_EQ(ReadName(c.utf8, name), c.codePage != nullptr);
        // The name is looked at only after an accepted text; what a refused one leaves in it is
        // not part of this test.
        if (c.codePage) {
            EXPECT_EQ(name.view(), c.codePage);
        }
    }
}

// ---- The server's game ------------------------------------------------------------

OnlineGame NewGame() {
    // A game at version 0 with player 1 on turn, a person in seat 1 and, by the name "*2", a
    // computer of level 2 in seat 2. Nothing plays for that seat here: the tests make its moves
    // themselves. The id, watch key and tokens are not set, so a test that needs them assigns them
    // first.
    OnlineGame game;
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("*2");
    StartOnlineGame(game, 2, names);
    return game;
}

// Holes are counted from 1, so the count is raised before it is used as an index: {31, 41} gives
// count 2, with 31 in holes[1] as the start and 41 in holes[2] as the end. Nothing checks the
// length, so the list must fit a move's holes.
PlayerMove Holes(std::initializer_list<int> holes) {
    PlayerMove move;
    for (int h : holes) move.holes[++move.count] = static_cast<int16_t>(h);
    return move;
}

bool AreNeighbours(const OnlineGame& game, int from, int to) {
    // The slots of a hole's neighbours are numbered 1 to 6.
    for (int slot = 1; slot <= 6; ++slot)
        if (game.board[from].neighbour[slot] == to) return true;
    return false;
}

// The player's first listed step (a move to a neighbouring hole).
PlayerMove FirstStepOf(const OnlineGame& game, int16_t player) {
    PlayerMove moves[MaxPlayerMoves];
    const int count = ListPlayerMoves(game.board, game.branchOwner, player, moves, MaxPlayerMoves);
    // A move of two holes may also be a single hop over a piece, so the count alone does not tell
    // a step; the two holes must be neighbours as well. Without a step the test is marked as
    // failed and goes on with an empty move.
    for (int i = 0; i < count; ++i)
        if (moves[i].count == 2 && AreNeighbours(game, moves[i].holes[1], moves[i].holes[2])) return moves[i];
    ADD_FAILURE() << "no step";
    return {};
}

// An empty hole no move of the piece reaches.
int16_t UnreachableHole(const OnlineGame& game, int16_t player, int16_t from) {
    PlayerMove moves[MaxPlayerMoves];
    const int count = ListPlayerMoves(game.board, game.branchOwner, player, moves, MaxPlayerMoves);
    // Goes from the highest hole down and gives the first one that is empty and is not the last
    // hole of a listed move starting at the given hole.
    for (int h = HoleCount; h >= 1; --h) {
        // An occupied hole counts as reached, so it is passed over; otherwise the case would test
        // a move onto a piece instead of one that is too far.
        bool reached = game.board[h].occupant != EmptyHole;
        for (int i = 0; i < count; ++i)
            reached = reached || (moves[i].holes[1] == from && moves[i].holes[moves[i].count] == h);
        if (!reached) return static_cast<int16_t>(h);
    }
    ADD_FAILURE() << "every hole reached";
    return 1;
}

TEST(OnlineGame, MovesAreCheckedByTheRules) {
    OnlineGame game = NewGame();
    EXPECT_EQ(game.turn, 1);
    EXPECT_EQ(game.level[1], 0);
    EXPECT_EQ(game.level[2], 2);
    const PlayerMove step = FirstStepOf(game, 1);
    const PlayerMove othersStep = FirstStepOf(game, 2);
    // The loop keeps the lowest empty hole, as it is set just once, and the highest hole with a
    // piece of player 1, as it is overwritten by each later one.
    int16_t empty = 0, own = 0;
    for (int h = 1; h <= HoleCount; ++h) {
        if (game.board[h].occupant == EmptyHole && !empty) empty = static_cast<int16_t>(h);
        const int16_t b = game.board[h].occupant;
        // An occupant is the number of a branch, not of a player, so it goes through branchOwner,
        // and only once it is known to be positive. The step's own starting hole is left out, or
        // "onto a piece" could become a move that stands still.
        if (b > 0 && game.branchOwner[b] == 1 && h != step.holes[1]) own = static_cast<int16_t>(h);
    }
    // The cases are checked against one and the same position, with player 1 on turn. The same
    // move of player 2 gives two reasons, depending on who sends it. The chain goes out and back
    // over three holes: in a move of more than two holes a step is no longer allowed, hence
    // "illegal hop" instead of "illegal step or hop".
    const struct {
        const char* name;
        int16_t player;
        PlayerMove move;
        const char* why;  // nullptr: allowed
    } cases[] = {
        {"a step", 1, step, nullptr},
        {"not his turn", 2, othersStep, "not your turn"},
        {"another's piece", 1, othersStep, "not your piece"},
        {"from an empty hole", 1, Holes({empty, step.holes[2]}), "not your piece"},
        {"onto a piece", 1, Holes({step.holes[1], own}), "illegal step or hop"},
        {"to a far hole", 1, Holes({step.holes[1], UnreachableHole(game, 1, step.holes[1])}), "illegal step or hop"},
        {"a step in a chain", 1, Holes({step.holes[1], step.holes[2], step.holes[1]}), "illegal hop"},
        {"standing still", 1, Holes({step.holes[1], step.holes[1]}), "illegal step or hop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reason why;
        EXPECT_EQ(CheckOnlineMove(game, c.player, c.move, why), c.why == nullptr);
        if (c.why) {
            EXPECT_EQ(why.view(), c.why);
        }
    }
    // Made only after the checks above, which need the starting position. The version goes from 0
    // to 1 and the turn to player 2.
    MakeOnlineMove(game, 1, step);
    EXPECT_EQ(game.version, 1);
    EXPECT_EQ(game.turn, 2);
    EXPECT_EQ(game.board[step.holes[1]].occupant, EmptyHole);
    EXPECT_NE(game.board[step.holes[2]].occupant, EmptyHole);
}

TEST(OnlineGame, OnlyOnesOwnLastMoveIsTakenBackAndOnlyOnce) {
    OnlineGame game = NewGame();
    // A full copy, to compare the board with after the take-back.
    const OnlineGame start = game;
    Reason why;
    EXPECT_FALSE(CheckOnlineUndo(game, 1, why));  // nothing to take back
    const PlayerMove first = FirstStepOf(game, 1);
    MakeOnlineMove(game, 1, first);
    EXPECT_FALSE(CheckOnlineUndo(game, 2, why));
    EXPECT_EQ(why.view(), "only your own move, while nobody has moved since");
    ASSERT_TRUE(CheckOnlineUndo(game, 1, why));
    UndoOnlineMove(game);
    // A take-back is a change of its own and raises the version: the move made 1, taking it back
    // makes 2. Board, turn and list of moves go back, the version does not.
    EXPECT_EQ(game.version, 2);
    EXPECT_EQ(game.turn, 1);
    EXPECT_EQ(game.board, start.board);
    EXPECT_TRUE(game.moves.empty());
    // The last change is now a take-back, not a move, so there is nothing player 1 may undo.
    EXPECT_FALSE(CheckOnlineUndo(game, 1, why));

    // Over two moves: the last one goes, the one before stays.
    MakeOnlineMove(game, 1, first);
    // Chosen after the first move is made again, since the reply has to be legal on that board.
    const PlayerMove reply = FirstStepOf(game, 2);
    const OnlineGame beforeReply = game;
    MakeOnlineMove(game, 2, reply);
    // Player 1's move is still in the game, but player 2 has moved since.
    EXPECT_FALSE(CheckOnlineUndo(game, 1, why));
    ASSERT_TRUE(CheckOnlineUndo(game, 2, why));
    UndoOnlineMove(game);
    EXPECT_EQ(game.board, beforeReply.board);
    EXPECT_EQ(game.turn, 2);
    // Counted from 2: the first move again makes 3, the reply 4 and its take-back 5.
    EXPECT_EQ(game.version, 5);
}

TEST(OnlineGame, ATokenOpensItsOwnSeatOnly) {
    OnlineGame game = NewGame();
    game.tokens[1].assign(T);
    // Seats are numbered from 1, so 0 means that the token opens none. Only seat 1 is given a
    // token here; that of seat 2 stays empty.
    EXPECT_EQ(SeatOfToken(game, T), 1);
    EXPECT_EQ(SeatOfToken(game, G), 0);
    EXPECT_EQ(SeatOfToken(game, ""), 0);  // a computer seat has no token to match
    EXPECT_EQ(SeatOfToken(game, T.substr(0, 31)), 0);
    EXPECT_TRUE(SameSecret(T, T));
    // Same length and different only in the last character, so the comparison has to go on to the
    // end; the 31 characters above test the length.
    EXPECT_FALSE(SameSecret(T, T.substr(0, 31) + "1"));
}

}  // namespace

namespace {

// ---- The database -------------------------------------------------------------------

// Each store, empty: a file, or a PostgreSQL cluster of the test's own.
class EachGameStore : public testing::TestWithParam<bool> {
  protected:
    // The parameter is false for SQLite and true for PostgreSQL. Either way "database" ends up as
    // the text OpenGameStore takes: a file's path or a cluster's address.
    void SetUp() override {
        if (!GetParam()) {
            database = folder + "/games.db";
            return;
        }
        const std::string why = cluster.Start();
        ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
        database = cluster.Address();
    }
    // GoogleTest calls this after a failed SetUp too, so the folder goes even when the cluster
    // could not be started.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Made as the fixture is constructed, so it exists before SetUp builds the file's path from
    // it. It is made for the PostgreSQL runs too, which do not use it.
    std::string folder = MakeFolder();
    server_test::PostgresCluster cluster;
    std::string database;

    static std::string MakeFolder() {
        std::string folder = (std::filesystem::temp_directory_path() / "zirvanel-store-test.XXXXXX").string();
        // mkdtemp writes the name it chose over the X's in the string itself, which is why the
        // string is returned afterwards. Each test thus has a folder of its own, also when several
        // run at once.
        if (!mkdtemp(folder.data())) std::abort();
        return folder;
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, EachGameStore, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "PostgreSQL" : "SQLite";
});

// One game is kept with three moves and a take-back, another with a change that the rules refuse
// in its middle. The store is closed and opened again before anything is read, so what the test
// compares has to come from the database.
TEST_P(EachGameStore, GamesComeBackAsTheirChangesLeftThemAndABrokenStoryStopsWhereItBreaks) {
    ASSERT_TRUE(OpenGameStore(database.c_str()));
    // Only the server's user may read the tokens.
    if (!GetParam()) {
        // The mask leaves the permission bits for owner, group and others, which must be exactly
        // read and write for the owner.
        EXPECT_EQ(std::filesystem::status(database).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    OnlineGame kept = NewGame();
    kept.id.assign(G);
    kept.watchKey.assign(T);
    kept.tokens[1].assign(T);
    ASSERT_TRUE(StoreNewGame(kept, 1));
    for (int i = 0; i < 3; ++i) {
        const PlayerMove move = FirstStepOf(kept, kept.turn);
        // Stored before it is made, because the change carries the version the game will have and
        // the player who is on turn now. Once MakeOnlineMove has run, both have moved on.
        ASSERT_TRUE(StoreChange(kept, kept.version + 1, MoveChange, kept.turn, move));
        MakeOnlineMove(kept, kept.turn, move);
    }
    // The moves were made by players 1, 2 and 1, so the last one is player 1's to take back. A
    // take-back has no holes.
    ASSERT_TRUE(StoreChange(kept, kept.version + 1, UndoChange, 1, PlayerMove{}));
    UndoOnlineMove(kept);
    // A version kept twice is refused by the database itself.
    EXPECT_FALSE(StoreChange(kept, kept.version, UndoChange, 1, PlayerMove{}));
    // A change the game cannot make ends the game's story there.
    OnlineGame broken = NewGame();
    broken.id.assign(T);
    broken.watchKey.assign(G);
    ASSERT_TRUE(StoreNewGame(broken, 2));
    const PlayerMove first = FirstStepOf(broken, 1);
    ASSERT_TRUE(StoreChange(broken, 1, MoveChange, 1, first));
    MakeOnlineMove(broken, 1, first);
    // The store accepts this, as it does not judge a change by the rules; the break shows only
    // when the game is loaded and its changes are made again.
    ASSERT_TRUE(StoreChange(broken, 2, MoveChange, 1, first));  // not his turn any more
    // Legal in the position after version 1, yet it must not be made on loading: a game that
    // skipped version 2 and went on would come back with the wrong board.
    ASSERT_TRUE(StoreChange(broken, 3, MoveChange, 2, FirstStepOf(broken, 2)));
    CloseGameStore();

    ASSERT_TRUE(OpenGameStore(database.c_str()));
    std::vector<OnlineGame> games;
    ASSERT_TRUE(LoadStoredGames(games));
    CloseGameStore();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].id.view(), G);
    // Three moves and a take-back are four changes, while two moves remain in the list.
    EXPECT_EQ(games[0].version, 4);
    EXPECT_EQ(games[0].board, kept.board);
    EXPECT_EQ(games[0].turn, kept.turn);
    EXPECT_EQ(games[0].moves.size(), 2u);
    EXPECT_FALSE(games[0].lastChangeIsMove);
    EXPECT_EQ(games[0].tokens[1].view(), T);
    EXPECT_EQ(games[0].tokens[2].length, 0);
    EXPECT_EQ(games[0].names[1].view(), "Ann");
    // The story stopped before version 2, but the game itself is still loaded, with the board
    // after its first move.
    EXPECT_EQ(games[1].version, 1);
    EXPECT_EQ(games[1].board, broken.board);

    // One game by its id, as the whole list has it.
    ASSERT_TRUE(OpenGameStore(database.c_str()));
    OnlineGame one;
    EXPECT_TRUE(LoadStoredGame(G, one));
    OnlineGame none;
    EXPECT_FALSE(LoadStoredGame(std::string(SecretLength, 'e'), none));
    CloseGameStore();
    EXPECT_EQ(one.version, games[0].version);
    EXPECT_EQ(one.board, games[0].board);
    EXPECT_EQ(one.watchKey.view(), T);
    EXPECT_EQ(one.tokens[1].view(), T);

    // Changes of several games kept together: one whose version is kept already is
    // left out alone, the others are committed.
    ASSERT_TRUE(OpenGameStore(database.c_str()));
    const PlayerMove next = FirstStepOf(games[0], games[0].turn);
    // The first game was loaded at version 4, so 5 is its next. The second was loaded at version
    // 1, but its rows 2 and 3 are in the database as well, so 4 is its first free version.
    const std::vector<StoredChange> together = {
        {games[0].id, 5, MoveChange, games[0].turn, next},
        {games[1].id, 1, MoveChange, 2, FirstStepOf(games[1], 2)},  // version 1 is kept already
        {games[1].id, 4, UndoChange, 2, PlayerMove{}},              // made, if broken, after the break
    };
    std::vector<bool> committed;
    StoreChanges(together, committed);
    // The answers stand in the order of the changes, and the refusal in the middle does not undo
    // its neighbours.
    EXPECT_EQ(committed, (std::vector<bool>{true, false, true}));
    // The change just committed is sent again and refused. The list holds one answer afterwards,
    // so it is replaced by each call, not added to.
    StoreChanges({together[0]}, committed);
    EXPECT_EQ(committed, std::vector<bool>{false});
    OnlineGame after;
    EXPECT_TRUE(LoadStoredGame(G, after));
    CloseGameStore();
    MakeOnlineMove(games[0], games[0].turn, next);
    EXPECT_EQ(after.version, 5);
    EXPECT_EQ(after.board, games[0].board);
}

TEST(GameStore, AMovesHolesAreWrittenAsTheyAreReadBack) {
    PlayerMove move;
    // Numbers of one, two and three digits. Each is followed by a blank, the last one too.
    const int16_t holes[] = {5, 42, 100, 121, 9};
    for (const int16_t hole : holes) move.holes[++move.count] = hole;
    EXPECT_EQ(StoredHoles(MoveChange, move).view(), "5 42 100 121 9 ");
    // The same move with its five holes, but as a take-back nothing of it is written.
    EXPECT_EQ(StoredHoles(UndoChange, move).view(), "");
    PlayerMove longest;
    for (int i = 1; i <= MaxMoveHoles; ++i) longest.holes[i] = 121;
    longest.count = MaxMoveHoles;
    // The longest text there can be: each hole takes three digits and a blank, so four characters
    // apiece, none of which may be cut off.
    EXPECT_EQ(StoredHoles(MoveChange, longest).length, 4 * MaxMoveHoles);
}

// The store's connection cut under it (as by a restart of PostgreSQL) after a batch of
// changes may have been committed with its answer lost: once connected again the
// batch's changes already there as they were written count as kept, the missing ones
// are written, and one whose version holds another change is still left out.
TEST(PostgresStore, ABatchWhoseConnectionWentIsMadeSureOfOnceConnectedAgain) {
    server_test::PostgresCluster cluster;
    const std::string why = cluster.Start();
    ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
    ASSERT_TRUE(OpenGameStore(cluster.Address().c_str()));
    OnlineGame game = NewGame();
    game.id.assign(G);
    game.watchKey.assign(T);
    ASSERT_TRUE(StoreNewGame(game, 1));
    std::vector<StoredChange> changes;
    // A copy that runs ahead, so that three changes, each legal after the one before, are ready
    // before any is stored.
    OnlineGame made = game;
    for (int i = 0; i < 3; ++i) {
        const PlayerMove move = FirstStepOf(made, made.turn);
        changes.push_back({made.id, made.version + 1, MoveChange, made.turn, move});
        MakeOnlineMove(made, made.turn, move);
    }
    std::vector<bool> kept;
    StoreChanges({changes[0]}, kept);
    ASSERT_EQ(kept, std::vector<bool>{true});

    // Version 2 written as by the lost commit, then the store's connection ended.
    PGconn* admin = PQconnectdb(cluster.Address().c_str());
    // The row has to hold the same text the store would write, trailing blank included, because
    // the store tells its own change from another's by what the row holds.
    const std::string holes(StoredHoles(MoveChange, changes[1].move).view());
    const std::string version = std::to_string(changes[1].version), player = std::to_string(changes[1].player);
    const char* values[] = {G.c_str(), version.c_str(), player.c_str(), holes.c_str()};
    PGresult* result = PQexecParams(admin, "INSERT INTO changes VALUES($1, $2, 1, $3, $4)", 4, nullptr, values, nullptr, nullptr, 0);
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(admin);
    PQclear(result);
    // One row comes back for each connection ended, so a count of 1 shows that the store's was
    // found and that it was the only one under that name.
    result = PQexec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'zirvanel-server'");
    EXPECT_EQ(PQntuples(result), 1) << PQerrorMessage(admin);
    PQclear(result);
    PQfinish(admin);

    StoredChange other = changes[0];
    other.kind = UndoChange;  // another change of version 1
    other.move = PlayerMove{};
    // Three outcomes in one batch: version 2 is there as written and counts as kept, version 3 is
    // missing and is written now, and version 1 is there but holds a move, not this take-back.
    StoreChanges({changes[1], changes[2], other}, kept);
    EXPECT_EQ(kept, (std::vector<bool>{true, true, false}));
    // Connected, a change kept already is refused again, whatever it holds.
    StoreChanges({changes[2]}, kept);
    EXPECT_EQ(kept, std::vector<bool>{false});
    OnlineGame back;
    EXPECT_TRUE(LoadStoredGame(G, back));
    CloseGameStore();
    EXPECT_EQ(back.version, 3);
    EXPECT_EQ(back.board, made.board);
    EXPECT_TRUE(back.lastChangeIsMove);
}

// A batch whose connection went and which could not be looked for (PostgreSQL down)
// was refused to its clients: once connected again it is taken out, if its commit had
// gone through, but not when a later change of its game stands on it (another node took
// the game over meanwhile and played on).
TEST(PostgresStore, AWriteOfUnknownOutcomeIsTakenBackUnlessALaterChangeStandsOnIt) {
    server_test::PostgresCluster cluster;
    const std::string why = cluster.Start();
    ASSERT_EQ(why, "") << "no PostgreSQL cluster for the test";
    ASSERT_TRUE(OpenGameStore(cluster.Address().c_str()));
    OnlineGame game = NewGame();
    game.id.assign(G);
    game.watchKey.assign(T);
    ASSERT_TRUE(StoreNewGame(game, 1));
    std::vector<StoredChange> changes;
    // The game itself is played on, so the changes have versions 1, 2 and 3. Only the first is
    // given to the store at once; the others serve the two rounds below.
    for (int i = 0; i < 3; ++i) {
        const PlayerMove move = FirstStepOf(game, game.turn);
        changes.push_back({game.id, game.version + 1, MoveChange, game.turn, move});
        MakeOnlineMove(game, game.turn, move);
    }
    std::vector<bool> kept;
    StoreChanges({changes[0]}, kept);
    ASSERT_EQ(kept, std::vector<bool>{true});
    // The changes written behind the store's back, as its lost commit or another node
    // would have.
    auto writeBehind = [&](std::initializer_list<size_t> which) {
        // A connection apart from the store's, so that the store learns nothing of these rows
        // until it reads them.
        PGconn* admin = PQconnectdb(cluster.Address().c_str());
        for (const size_t i : which) {
            const std::string holes = StoredHoles(MoveChange, changes[i].move);
            const std::string version = std::to_string(changes[i].version), player = std::to_string(changes[i].player);
            const char* values[] = {G.c_str(), version.c_str(), player.c_str(), holes.c_str()};
            PGresult* result =
                PQexecParams(admin, "INSERT INTO changes VALUES($1, $2, 1, $3, $4)", 4, nullptr, values, nullptr, nullptr, 0);
            EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(admin);
            PQclear(result);
        }
        PQfinish(admin);
    };
    // The store's next read once it is connected again (a second or more after the
    // attempt that failed): the game's version.
    auto versionOnceBack = [&] {
        OnlineGame back;
        // A read fails while the store has no connection. It is tried again ten times a second,
        // for about a minute.
        for (int tries = 0; tries < 600 && !LoadStoredGame(G, back); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return back.version;
    };

    // The order matters. The first round ends with version 2 taken out again, so the second can
    // insert it anew; the other way round versions 2 and 3 would still stand, and the insert would
    // be refused.
    for (const bool playedOn : {false, true}) {
        SCOPED_TRACE(playedOn ? "a later change stands on it" : "nothing stands on it");
        // Stopped before the batch is sent, so the store can neither write it nor find out what
        // became of it, and has to answer false.
        ASSERT_TRUE(cluster.Stop());
        StoreChanges({changes[1]}, kept);
        EXPECT_EQ(kept, std::vector<bool>{false});
        ASSERT_TRUE(cluster.StartAgain());
        // Written before the next read through the store, so that the rows are there when it
        // settles the batch it could not account for.
        if (playedOn) writeBehind({1, 2});
        else writeBehind({1});
        // With nothing on top, version 2 is removed and the game is back at 1. With version 3
        // standing on it both stay, as removing 2 would leave a gap in the game's changes.
        EXPECT_EQ(versionOnceBack(), playedOn ? 3 : 1);
    }
    CloseGameStore();
}

TEST(GameStore, TheLogIsCopiedIntoTheDatabaseWhileTheStoreIsOpen) {
    std::string folder = (std::filesystem::temp_directory_path() / "zirvanel-store-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string database = folder + "/games.db";
    ASSERT_TRUE(OpenGameStore(database.c_str()));
    OnlineGame game = NewGame();
    game.id.assign(G);
    game.watchKey.assign(T);
    ASSERT_TRUE(StoreNewGame(game, 1));
    // The size of the main file alone. Commits go to the log beside it, so this file grows when
    // the log's pages are copied over.
    const uintmax_t before = std::filesystem::file_size(database);
    // Each commit adds a page or more to the log: a checkpoint is asked for, and made
    // while the store goes on.
    const PlayerMove move = FirstStepOf(game, 1);
    // The same move again and again would be illegal in play, but the store asks just for a
    // version not yet kept. The changes are there for their number, and the game is not loaded
    // again.
    for (int version = 1; version <= 3000; ++version) ASSERT_TRUE(StoreChange(game, version, MoveChange, 1, move));
    bool copied = false;
    // The copying goes on beside the commits and may end after the last of them, so the size is
    // looked at for up to about a minute.
    for (int wait = 0; wait < 600 && !copied; ++wait) {
        copied = std::filesystem::file_size(database) > before;
        if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Checked while the store is still open: SQLite copies the log itself when the last connection
    // closes, so after CloseGameStore a grown file would prove nothing.
    EXPECT_TRUE(copied);
    CloseGameStore();
    std::filesystem::remove_all(folder);
}

}  // namespace
