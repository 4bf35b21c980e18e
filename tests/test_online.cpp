// The client of online games, the whole program run on the scripted backend with a
// server the test plays: the friend's seat of the player dialog, with no server and
// with one; the moves sent and the moves shown; a refused move; a seat joined by its
// link.
#include <functional>
#include <string>
#include <vector>

#include "board_checks.h"
#include "board_paths.h"
#include "flow/online.h"
#include "server/protocol.h"
#include "two_players.h"

namespace {

// Plays whole online games in one process, with each test standing in for the server. A
// ScriptServe callback answers the client's messages by type, and a hook on the timed waits types
// keys and ends the run by throwing ProgramEnded. The helpers build the server's answers as wire
// text and parse what the client sent. Moves are worked out beforehand on the fixture's sim board,
// which MoveKeys advances, so sim is the position the client's Board is later compared with.
// Moves, callbacks and hooks must be ready before RunGame, which returns once the run has ended.
const Secret GameId("0123456789abcdef0123456789abcdef");
const Secret AnnToken("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const Secret BobToken("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const Secret WatchKey("cccccccccccccccccccccccccccccccc");

// How many timed waits a run may take before the test gives up on it.
constexpr int MostTimedWaits = 20000;

// Lists the holes of a move in the order travelled: start, stops between, end. Slots are filled
// from 1, so a step from 31 to 41 gives count 2, holes[1] = 31 and holes[2] = 41.
PlayerMove HolesOf(const Move& m) {
    PlayerMove move;
    move.holes[++move.count] = static_cast<int16_t>(m.from);
    for (int v : m.via) move.holes[++move.count] = static_cast<int16_t>(v);
    move.holes[++move.count] = static_cast<int16_t>(m.to);
    return move;
}

const Secret CarlToken("dddddddddddddddddddddddddddddddd");

// The answer to the creation of a game of Ann and @Bob, or of Ann, @Bob and Carl.
std::string Created(int16_t players = 2) {
    Message m;
    m.type = CreatedMessage;
    m.game = GameId;
    m.players = players;
    // Tokens are indexed by seat number, from 1, like the names and the players.
    m.tokens[1] = AnnToken;
    m.tokens[2] = BobToken;
    if (players == 3) m.tokens[3] = CarlToken;
    m.key = WatchKey;
    return WriteMessage(m);
}

// The whole game as the server tells it to one seat. The version counts the changes so far, 0
// being a game nobody has moved in, and turn is the player to move. Each player is given as still
// playing.
std::string StateOf(const BoardHoles& board, int16_t seat, int64_t version, int16_t turn, int16_t players = 2) {
    Message m;
    m.type = StateMessage;
    m.game = GameId;
    m.version = version;
    m.seat = seat;
    m.players = players;
    const char* names[] = {"Ann", "@Bob", "Carl"};
    // Players count from 1 and the names array from 0, hence the player - 1.
    for (int player = 1; player <= players; ++player) {
        m.names[player].assign(names[player - 1]);
        m.playing[player] = 1;
        m.seats[player] = {true, false, false};
    }
    // A message carries the occupant of each hole and nothing else of the board's holes.
    for (int hole = 1; hole <= HoleCount; ++hole) m.board[hole] = board[hole].occupant;
    m.turn = turn;
    return WriteMessage(m);
}

// A move as the server tells it once accepted. The version is the one reached by the move: the
// first move, made on version 0, is told as version 1. Next is the player on turn afterwards.
std::string Moved(int64_t version, int16_t player, const Move& move, int16_t next) {
    Message m;
    m.type = MovedMessage;
    m.version = version;
    m.player = player;
    m.move = HolesOf(move);
    m.turn = next;
    return WriteMessage(m);
}

std::string Refused() {
    Message m;
    m.type = RefusedMessage;
    m.why.assign("stale version");
    return WriteMessage(m);
}

// Parses one message of the client. A malformed one fails the test with its text, yet the run goes
// on, since a function that returns a value cannot use ASSERT.
Message Read(const ScriptHeard& heard) {
    Message m;
    Reason why;
    EXPECT_TRUE(ReadMessage(heard.text, m, why)) << heard.text;
    return m;
}

// The types of all messages heard so far, on whatever connection, in the order they came. Each
// call parses them all again, so it also checks that each one is well formed.
std::vector<MessageType> TypesHeard() {
    std::vector<MessageType> types;
    for (const ScriptHeard& heard : ScriptServerHeard()) types.push_back(Read(heard).type);
    return types;
}

// Looks for the words inside single lines: a phrase that the program wraps over two lines is not
// found, so the tests search for short pieces.
bool Told(std::string_view words) {
    for (const std::string& line : ScriptToldLines())
        if (line.find(words) != std::string::npos) return true;
    return false;
}

bool SameMove(const PlayerMove& a, const PlayerMove& b) { return a.count == b.count && a.holes == b.holes; }

// Compares who stands in each hole, from 1 to HoleCount, and leaves the other fields of a hole
// out.
bool SameOccupants(const BoardHoles& a, const BoardHoles& b) {
    for (int hole = 1; hole <= HoleCount; ++hole)
        if (a[hole].occupant != b[hole].occupant) return false;
    return true;
}

// The page reads the numbers of a message without strtod: every form of a whole
// number is its value, and no other number passes for a whole one.
TEST(OnlineMessages, NumbersInEveryFormOfJson) {
    // 9007199254740991 is 2^53 - 1, up to which a double holds every whole number exactly; the
    // next number is refused. 1e-400 would round to 0 and 1e400 to infinity as doubles, and both
    // must be refused rather than rounded.
    const struct {
        const char* version;
        int64_t value;  // -1: refused
    } cases[] = {
        {"7", 7}, {"7.0", 7}, {"0.7e1", 7}, {"70e-1", 7}, {"7E+0", 7}, {"700E-2", 7}, {"-0", 0},
        {"9007199254740991", 9007199254740991}, {"9007199254740992", -1}, {"12345678e3", 12345678000}, {"7.5", -1}, {"1e-400", -1},
        {"1e400", -1}, {"-7", -1},
    };
    for (const auto& c : cases) {
        // The rest of the message is valid, so a refusal can come from the version alone.
        const std::string text = std::string(R"({"type":"move","version":)") + c.version + R"(,"holes":[31,41]})";
        Message m;
        Reason why;
        const bool read = ReadMessage(text, m, why);
        EXPECT_EQ(read, c.value >= 0) << c.version << ": " << why.view();
        if (read) {
            EXPECT_EQ(m.version, c.value) << c.version;
        }
    }
}

// Leaves any online game before and after each test, because that state belongs to the program and
// not to the fixture, and would otherwise reach the next test.
class OnlineGame : public TwoPlayerTest {
protected:
    void SetUp() override {
        TwoPlayerTest::SetUp();
        LeaveOnlineGame();
    }
    void TearDown() override {
        LeaveOnlineGame();
        TwoPlayerTest::TearDown();
    }
    // The keys of a new game for two: the count, both names, and a last key that closes the
    // dialog's summary. The @ before Bob's name is what asks for a seat played elsewhere.
    static std::string NewOnlineGame() { return "N" "2\r" "Ann\r" "@Bob\r" "x"; }
    // Types the keys, one a timed wait, once the seat on turn is played here; ends the
    // run once the test has seen what it waits for.
    void TypeOnTurn(int16_t player, const std::string& keys, const std::function<bool()>& over) {
        // Keys and condition are captured by value because the hook runs during RunGame, after
        // this function has returned. What the condition itself refers to lives in the test's
        // body, which is still active then.
        ScriptOnTimedWait([=, this] {
            // The condition is asked at each wait, also before the keys are typed, so one that
            // holds at the start of a game must include typed. Both endings report "over"; the
            // expectations after the run show whether the goal was reached.
            if (++timedWaits > MostTimedWaits || over()) throw ProgramEnded{ScriptExhausted, "over"};
            // Keys sent before the game is on would go to the dialog, so the hook waits until the
            // player can choose a piece. Setting typed keeps the keys from being sent twice.
            if (!typed && OnlineGameOn() && CurrentPlayer == player && MoveState == ChoosingPiece) {
                typed = true;
                ScriptTypeAfterTimedWaits(keys, 0);
            }
        });
    }
    // GoogleTest makes a new fixture for each test, so these start afresh; a test that plays
    // several games resets them itself.
    bool typed = false;
    int timedWaits = 0;
};

TEST_F(OnlineGame, WithoutAServerTheFriendsNameIsAskedAgain) {
    // "@Bob" is turned down for want of a server and the same question takes "Bob". The run then
    // ends by itself when the keys are used up, so no hook is needed.
    ScriptType("N" "2\r" "Ann\r" "@Bob\r" "Bob\r" "x");
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.code, ScriptExhausted);
    EXPECT_TRUE(Told("Pas de serveur"));
    EXPECT_EQ(PlayerNames[2], "Bob");
    EXPECT_FALSE(OnlineGameOn());
    EXPECT_TRUE(ScriptServerHeard().empty());
    EXPECT_TRUE(ScriptInvitations().empty());
}

TEST_F(OnlineGame, MovesGoAndComeAndTheServersEchoIsNotPlayedTwice) {
    int cursor = 1;
    // Both moves are made on sim before the run. Bob's keys are thrown away: MoveKeys is called
    // for him just to bring sim to the position after his move.
    const Move ann = FindStep(sim, owner, 1);
    const std::string annKeys = MoveKeys(sim, cursor, ann);
    const Move bob = FindStep(sim, owner, 2);
    MoveKeys(sim, cursor, bob);
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        // Channel 0 is the connection that creates the game; a seat is then joined on another one,
        // and its answers go back on the channel they were asked on.
        if (m.type == CreateMessage) ScriptServerSay(0, Created());
        if (m.type == JoinMessage) ScriptServerSay(heard.channel, StateOf(LoadTemplateBoard(), 1, 0, 1));
        if (m.type == MoveMessage) {
            // The move told back to its sender, then the friend's.
            ScriptServerSay(heard.channel, Moved(1, 1, ann, 2));
            ScriptServerSay(heard.channel, Moved(2, 2, bob, 1));
        }
    });
    ScriptType(NewOnlineGame());
    // Ann is on turn both at the start and after Bob's move, so the turn alone proves nothing: the
    // board must also hold both moves.
    TypeOnTurn(1, annKeys, [&] { return typed && CurrentPlayer == 1 && SameOccupants(Board, sim); });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    EXPECT_TRUE(SameOccupants(Board, sim));
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_EQ(PlayerNames[2], "@Bob");

    const std::vector<ScriptHeard>& heard = ScriptServerHeard();
    // One MoveMessage in all: hearing her own move back made the client neither play nor send it
    // again. The check is an ASSERT because the lines below index the three messages.
    ASSERT_EQ(TypesHeard(), (std::vector<MessageType>{CreateMessage, JoinMessage, MoveMessage}));
    const Message create = Read(heard[0]);
    EXPECT_EQ(create.players, 2);
    EXPECT_EQ(create.names[1], "Ann");
    EXPECT_EQ(create.names[2], "@Bob");
    EXPECT_EQ(Read(heard[1]).token, AnnToken);
    const Message move = Read(heard[2]);
    EXPECT_EQ(heard[2].channel, 1);
    // A move carries the version it was made on, here 0 from the state, and not the version it
    // leads to.
    EXPECT_EQ(move.version, 0);
    EXPECT_TRUE(SameMove(move.move, HolesOf(ann)));

    // Bob's invitation is his name, the game and his token. The second has an empty name and the
    // watch key in place of a token.
    EXPECT_EQ(ScriptInvitations(), (std::vector<std::string>{"@Bob " + std::string(GameId.view()) + " " +
                                                                  std::string(BobToken.view()),
                                                              " " + std::string(GameId.view()) + " " +
                                                                  std::string(WatchKey.view())}));
    // Ann's seat alone is kept on this device; Bob's token is meant for his own.
    EXPECT_EQ(ScriptKeptSeats(), (std::vector<std::string>{std::string(GameId.view()) + " " +
                                                           std::string(AnnToken.view())}));
    EXPECT_NE(ScriptOnlineStatus().find("Au tour de Ann"), std::string::npos) << ScriptOnlineStatus();
    EXPECT_NE(ScriptOnlineStatus().find("@Bob : connect\x82"), std::string::npos) << ScriptOnlineStatus();
}

// Two seats played at one keyboard mean two connections, and each of them hears each move. The
// client must send on the right one and apply what it hears twice just once.
TEST_F(OnlineGame, EachSeatPlayedHereSendsOnItsOwnConnectionAndTheNewsCountsOnce) {
    // Ann and Carl at this keyboard, Bob elsewhere; the server tells every connection.
    BranchTable three{};
    PlayerFlags flags{};
    // Three players share the branches differently from the fixture's two, so the moves are looked
    // up with this table instead of owner.
    AssignBranches(3, three, flags);
    int cursor = 1;
    const Move ann = FindStep(sim, three, 1);
    const std::string annKeys = MoveKeys(sim, cursor, ann);
    const Move bob = FindStep(sim, three, 2);
    MoveKeys(sim, cursor, bob);
    // Carl's keys start from where Bob's move left the cursor, so the client has to move its
    // cursor along with a move it is shown.
    const std::string carlKeys = MoveKeys(sim, cursor, FindStep(sim, three, 3));
    int moves = 0;
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        if (m.type == CreateMessage) ScriptServerSay(0, Created(3));
        if (m.type == JoinMessage) ScriptServerSay(heard.channel, StateOf(LoadTemplateBoard(), 1, 0, 1, 3));
        // Ann's move brings the news of versions 1 and 2 on both her channel and Carl's, four
        // messages for two moves. Carl's own move gets no answer, because the run ends once it is
        // heard.
        if (m.type == MoveMessage && ++moves == 1)
            for (int channel : {1, 3}) {
                ScriptServerSay(channel, Moved(1, 1, ann, 2));
                ScriptServerSay(channel, Moved(2, 2, bob, 3));
            }
    });
    ScriptType("N" "3\r" "Ann\r" "@Bob\r" "Carl\r" "x");
    bool carlTyped = false;
    // TypeOnTurn types for one player, so this test has its own hook with a flag for each of the
    // two seats.
    ScriptOnTimedWait([&] {
        if (++timedWaits > MostTimedWaits || moves == 2) throw ProgramEnded{ScriptExhausted, "over"};
        if (!typed && OnlineGameOn() && CurrentPlayer == 1) typed = true, ScriptTypeAfterTimedWaits(annKeys, 0);
        if (!carlTyped && CurrentPlayer == 3 && MoveState == ChoosingPiece)
            carlTyped = true, ScriptTypeAfterTimedWaits(carlKeys, 0);
    });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    const std::vector<ScriptHeard>& heard = ScriptServerHeard();
    ASSERT_EQ(TypesHeard(), (std::vector<MessageType>{CreateMessage, JoinMessage, JoinMessage, MoveMessage,
                                                      MoveMessage}));
    EXPECT_EQ(heard[1].channel, 1);
    EXPECT_EQ(Read(heard[1]).token, AnnToken);
    EXPECT_EQ(heard[2].channel, 3);
    EXPECT_EQ(Read(heard[2]).token, CarlToken);
    EXPECT_EQ(heard[4].channel, 3);  // Carl's move on Carl's connection
    // Carl moves on version 2, after Ann's 1 and Bob's 2. Counting each message instead of each
    // move would have given 4.
    EXPECT_EQ(Read(heard[4]).version, 2);
    // sim includes Carl's move, which the server never confirmed: the client shows a move of its
    // own without waiting for the answer.
    EXPECT_TRUE(SameOccupants(Board, sim));
    EXPECT_EQ(ScriptInvitations().size(), 2u);  // Bob's, and the one to watch
}

TEST_F(OnlineGame, ARefusedMovePutsTheBoardBackAsTheServerHasIt) {
    int cursor = 1;
    // Copied before MoveKeys changes sim, since the server goes on telling this position.
    const BoardHoles start = sim;
    const std::string annKeys = MoveKeys(sim, cursor, FindStep(sim, owner, 1));
    int joins = 0;
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        if (m.type == CreateMessage) ScriptServerSay(0, Created());
        if (m.type == JoinMessage) {
            ++joins;
            ScriptServerSay(heard.channel, StateOf(start, 1, 0, 1));
        }
        if (m.type == MoveMessage) ScriptServerSay(heard.channel, Refused());
    });
    ScriptType(NewOnlineGame());
    // The second join is the client asking for the state after the refusal. The turn comes back to
    // Ann when that state has been taken in.
    TypeOnTurn(1, annKeys, [&] { return joins == 2 && CurrentPlayer == 1; });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    EXPECT_EQ(joins, 2);  // the seat joined again for the server's state
    EXPECT_TRUE(SameOccupants(Board, start));
    // Proves that the position after the move differs from the start, so that the check above
    // could have failed.
    EXPECT_FALSE(SameOccupants(Board, sim));
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_TRUE(Told("refus"));
    // Checks the picture as well: the refused move must be gone from the screen and not just from
    // Board.
    ExpectBoardShown(Board, CursorHole);
}

TEST_F(OnlineGame, ALostConnectionIsOpenedAgainAndCatchesUpWithTheGame) {
    int cursor = 1;
    const Move ann = FindStep(sim, owner, 1);
    const std::string annKeys = MoveKeys(sim, cursor, ann);
    MoveKeys(sim, cursor, FindStep(sim, owner, 2));  // Bob's, made while the connection is lost
    int joins = 0;
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        if (m.type == CreateMessage) ScriptServerSay(0, Created());
        // Join messages alone raise the counter, since && stops at the type. The next line relies
        // on it having been raised here: the first join gets the opening at version 0, the second
        // the position at version 2, Bob's move included.
        if (m.type == JoinMessage && ++joins == 1) ScriptServerSay(heard.channel, StateOf(LoadTemplateBoard(), 1, 0, 1));
        if (m.type == JoinMessage && joins == 2) ScriptServerSay(heard.channel, StateOf(sim, 1, 2, 1));
        if (m.type == MoveMessage) ScriptServerSay(heard.channel, Moved(1, 1, ann, 2));
    });
    ScriptType(NewOnlineGame());
    bool dropped = false;
    TypeOnTurn(1, annKeys, [&] {
        // The connection is cut once, and not before the turn has passed to Bob. His move is never
        // told by itself, so the client can learn it from the second state alone.
        if (!dropped && CurrentPlayer == 2) dropped = true, ScriptServerDrop(1);
        return joins == 2 && CurrentPlayer == 1;
    });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    EXPECT_TRUE(dropped);
    EXPECT_EQ(joins, 2);
    EXPECT_TRUE(SameOccupants(Board, sim));
    EXPECT_EQ(CurrentPlayer, 1);
    EXPECT_TRUE(Told("perdue"));
    EXPECT_TRUE(Told("reprise."));
    ExpectBoardShown(Board, CursorHole);
}

// No key is typed for the dialog here: opening the link is enough to start the game, and the
// players' names come from the state.
TEST_F(OnlineGame, ALinkJoinsItsSeatAndTheMoveIsSentWithTheVersionSeen) {
    int cursor = 1;
    const Move ann = FindStep(sim, owner, 1);
    // Ann plays elsewhere, so her keys are dropped; the call puts sim and the cursor where Bob's
    // keys must start.
    MoveKeys(sim, cursor, ann);
    const std::string bobKeys = MoveKeys(sim, cursor, FindStep(sim, owner, 2));
    OnlineLink link;
    link.game = GameId.view();
    link.tokens[0] = BobToken.view();
    link.tokenCount = 1;
    ScriptOpenLink(link);
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        // The seat joined: Ann moves.
        if (m.type == JoinMessage) {
            ScriptServerSay(heard.channel, StateOf(LoadTemplateBoard(), 2, 0, 1));
            ScriptServerSay(heard.channel, Moved(1, 1, ann, 2));
        }
    });
    // back() on an empty vector is undefined, so whether anything was heard is asked first.
    TypeOnTurn(2, bobKeys, [&] { return !ScriptServerHeard().empty() && TypesHeard().back() == MoveMessage; });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    EXPECT_EQ(PlayerNames[1], "Ann");
    EXPECT_EQ(PlayerNames[2], "@Bob");
    // The seat joined once, on the connection its moves go on: a second join would
    // show the others the seat leaving and coming back.
    const std::vector<ScriptHeard>& heard = ScriptServerHeard();
    ASSERT_EQ(TypesHeard(), (std::vector<MessageType>{JoinMessage, MoveMessage}));
    EXPECT_EQ(Read(heard[0]).token, BobToken);
    EXPECT_NE(heard[0].channel, 0);
    const Message move = Read(heard[1]);
    EXPECT_EQ(heard[1].channel, heard[0].channel);
    // The state gave version 0 and Ann's move 1, so Bob's move is sent on version 1.
    EXPECT_EQ(move.version, 1);
    EXPECT_TRUE(SameOccupants(Board, sim));
    EXPECT_NE(ScriptOnlineStatus().find("@Bob : ici"), std::string::npos) << ScriptOnlineStatus();
}

// The device keeps Ann's and Carl's seats of a game of three: each is joined once, on
// a connection of its own, and each seat's move goes on its own connection.
TEST_F(OnlineGame, TwoSeatsKeptForALinkAreEachJoinedOnce) {
    BranchTable three{};
    PlayerFlags flags{};
    AssignBranches(3, three, flags);
    int cursor = 1;
    const std::string annKeys = MoveKeys(sim, cursor, FindStep(sim, three, 1));
    OnlineLink link;
    link.game = GameId.view();
    // Tokens of a link fill the array from 0, unlike the seats; the seat of each is learnt from
    // the server's answer.
    link.tokens[0] = AnnToken.view();
    link.tokens[1] = CarlToken.view();
    link.tokenCount = 2;
    ScriptOpenLink(link);
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        // The token tells the two joins apart: Ann's is answered as seat 1, the other as seat 3.
        if (m.type == JoinMessage)
            ScriptServerSay(heard.channel, StateOf(LoadTemplateBoard(), m.token == AnnToken ? 1 : 3, 0, 1, 3));
    });
    TypeOnTurn(1, annKeys, [&] { return !ScriptServerHeard().empty() && TypesHeard().back() == MoveMessage; });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    const std::vector<ScriptHeard>& heard = ScriptServerHeard();
    ASSERT_EQ(TypesHeard(), (std::vector<MessageType>{JoinMessage, JoinMessage, MoveMessage}));
    EXPECT_EQ(Read(heard[0]).token, AnnToken);
    EXPECT_EQ(Read(heard[1]).token, CarlToken);
    EXPECT_NE(heard[0].channel, 0);
    EXPECT_NE(heard[1].channel, 0);
    EXPECT_NE(heard[0].channel, heard[1].channel);
    EXPECT_EQ(heard[2].channel, heard[0].channel);  // Ann's move on Ann's connection
    EXPECT_NE(ScriptOnlineStatus().find("Ann : ici"), std::string::npos) << ScriptOnlineStatus();
    EXPECT_NE(ScriptOnlineStatus().find("Carl : ici"), std::string::npos) << ScriptOnlineStatus();
}

// U in the middle of Ann's chain of hops: nothing was sent, the chain is put back here
// as at one keyboard, and the move she makes then is the only one the server hears.
TEST_F(OnlineGame, UDuringAChainPutsItBackHereAndSendsNothing) {
    const BoardHoles start = sim;
    const Move hop = FindHops(sim, owner, 1, 1);
    // These keys make one hop and take it back with "u". sim is left as it was, so the step below
    // is looked for on the opening position.
    std::string annKeys = CursorKeys(sim, 1, hop.from) + "5" + CursorKeys(sim, hop.from, hop.to) + "0" "u";
    // The step's keys count from the hop's landing hole: U puts the piece back but must leave the
    // cursor where it is.
    int cursor = hop.to;
    const Move step = FindStep(sim, owner, 1);
    annKeys += MoveKeys(sim, cursor, step);
    bool putBack = false;
    ScriptServe([&](const ScriptHeard& heard) {
        const Message m = Read(heard);
        if (m.type == CreateMessage) ScriptServerSay(0, Created());
        if (m.type == JoinMessage) ScriptServerSay(heard.channel, StateOf(start, 1, 0, 1));
        if (m.type == MoveMessage) ScriptServerSay(heard.channel, Moved(1, 1, step, 2));
    });
    ScriptType(NewOnlineGame());
    bool hopped = false;
    TypeOnTurn(1, annKeys, [&] {
        // Between the "u" and the step: the board as it was, no piece chosen.
        hopped = hopped || MoveState == Hopping;
        putBack = putBack || (hopped && MoveState == ChoosingPiece && SameOccupants(Board, start));
        return typed && CurrentPlayer == 2;
    });
    const ProgramEnded ended = RunGame();
    EXPECT_EQ(ended.report, "over");
    EXPECT_TRUE(putBack);
    ASSERT_EQ(TypesHeard(), (std::vector<MessageType>{CreateMessage, JoinMessage, MoveMessage}));
    const Message move = Read(ScriptServerHeard().back());
    // Still version 0: a chain taken back here uses up no version.
    EXPECT_EQ(move.version, 0);
    EXPECT_TRUE(SameMove(move.move, HolesOf(step)));
    EXPECT_TRUE(SameOccupants(Board, sim));
    EXPECT_FALSE(Told("Seul votre dernier coup"));
    ExpectBoardShown(Board, CursorHole);
}

// U in an online game: after Ann's own move, while Bob has not moved, the take-back
// goes to the server on Ann's connection with the version seen, and the game it tells
// back is shown; after Bob's move it is refused here, nothing sent; and when the
// server refuses it (Bob's move on its way), the board stays and the reason is told.
TEST_F(OnlineGame, UTakesBackOnlyOnesOwnLastMoveThroughTheServer) {
    enum Case { Accepted, AfterBobsMove, RefusedByTheServer };
    for (const Case c : {Accepted, AfterBobsMove, RefusedByTheServer}) {
        SCOPED_TRACE(c);
        // Each case needs a fresh program, so the fixture is taken down and set up by hand, and
        // its two fields are reset. The test's last TearDown then matches the last SetUp made
        // here.
        TearDown();
        SetUp();
        typed = false;
        timedWaits = 0;
        const BoardHoles start = sim;
        int cursor = 1;
        const Move ann = FindStep(sim, owner, 1);
        const std::string annKeys = MoveKeys(sim, cursor, ann);
        const BoardHoles afterAnn = sim;
        const Move bob = FindStep(sim, owner, 2);
        MoveKeys(sim, cursor, bob);
        const BoardHoles afterBob = sim;
        int joins = 0, undos = 0;
        ScriptServe([&](const ScriptHeard& heard) {
            const Message m = Read(heard);
            if (m.type == CreateMessage) ScriptServerSay(0, Created());
            // ++joins is never 0, so it counts without changing the condition; ++undos below does
            // the same.
            if (m.type == JoinMessage && ++joins) ScriptServerSay(heard.channel, StateOf(start, 1, 0, 1));
            if (m.type == MoveMessage) {
                ScriptServerSay(heard.channel, Moved(1, 1, ann, 2));
                if (c == AfterBobsMove) ScriptServerSay(heard.channel, Moved(2, 2, bob, 1));
            }
            if (m.type == UndoMessage && ++undos) {
                Message answer;
                answer.type = RefusedMessage;
                answer.why.assign("only your own move, while nobody has moved since");
                // A take-back is a change like a move: Ann's move was version 1, so the opening
                // position comes back as version 2 and not as 0.
                ScriptServerSay(heard.channel, c == Accepted ? StateOf(start, 1, 2, 1) : WriteMessage(answer));
            }
        });
        ScriptType(NewOnlineGame());
        bool undoTyped = false;
        // When "u" is to be typed: Bob is on turn after Ann's move, and Ann again once he has
        // moved.
        const int16_t whoseTurn = c == AfterBobsMove ? 1 : 2;
        ScriptOnTimedWait([&] {
            if (++timedWaits > MostTimedWaits) throw ProgramEnded{ScriptExhausted, "too long"};
            if (!typed && OnlineGameOn() && CurrentPlayer == 1 && MoveState == ChoosingPiece)
                typed = true, ScriptTypeAfterTimedWaits(annKeys, 0);
            // In the case after Bob's move, Ann is on turn before her own move too, so it is the
            // board that shows that both moves have arrived.
            if (typed && !undoTyped && CurrentPlayer == whoseTurn && MoveState == ChoosingPiece &&
                SameOccupants(Board, c == AfterBobsMove ? afterBob : afterAnn))
                undoTyped = true, ScriptTypeAfterTimedWaits("u", 0);
            const bool answered = c == Accepted ? SameOccupants(Board, start) && CurrentPlayer == 1
                                                : Told("ne se reprend pas") || Told("Seul votre dernier coup");
            // The accepted answer looks just like the start of the game, so it counts only after
            // "u" was typed.
            if (undoTyped && answered && timedWaits > 0) throw ProgramEnded{ScriptExhausted, "over"};
        });
        const ProgramEnded ended = RunGame();
        EXPECT_EQ(ended.report, "over");
        const std::vector<MessageType> types = TypesHeard();
        EXPECT_EQ(undos, c == AfterBobsMove ? 0 : 1);
        // The state that answers a take-back comes on the open connection. A refused take-back
        // does not make the client join again either, unlike a refused move.
        EXPECT_EQ(joins, 1);  // no state asked again
        if (undos == 1) {
            const ScriptHeard& undo = ScriptServerHeard().back();
            EXPECT_EQ(undo.channel, 1);
            EXPECT_EQ(Read(undo).type, UndoMessage);
            // The take-back names the last version seen, Ann's move, so the server can tell
            // whether anyone has moved since.
            EXPECT_EQ(Read(undo).version, 1);
        }
        switch (c) {
        case Accepted:
            EXPECT_TRUE(SameOccupants(Board, start));
            EXPECT_EQ(CurrentPlayer, 1);
            break;
        case AfterBobsMove:
            EXPECT_TRUE(Told("Seul votre dernier coup"));
            EXPECT_TRUE(SameOccupants(Board, afterBob));
            break;
        case RefusedByTheServer:
            // The space after \x82 matters: a hex escape takes in all hex digits that follow it,
            // and the "d" of the next word is one.
            EXPECT_TRUE(Told("Quelqu'un a jou\x82 depuis"));
            EXPECT_TRUE(SameOccupants(Board, afterAnn));
            EXPECT_EQ(CurrentPlayer, 2);
            break;
        }
        ExpectBoardShown(Board, CursorHole);
    }
}

}  // namespace
