// Clicks through the real main loop: a game played with clicks must end exactly as the
// same game played with the keys the clicks stand for, screen, state and exit code.
#include <cstring>
#include <vector>

#include "board_paths.h"
#include "game_test.h"
#include "nearly_finished.h"
#include "rules/players.h"
#include "screen/pointer.h"
#include "template_board.h"

namespace {

constexpr const char* TwoPlayers = "N" "2\r" "Ann\r" "Bob\r" "x";

// The holes the rows play with on the starting board of a two-player game.
struct Places {
    int far;                 // a hole of the hexagon well away from hole 1
    Move step;               // a step of one of Ann's pieces
    Move hop;                // a hop of one of Ann's pieces
    Move last;               // the step that ends the nearly finished game
};

// One thing a player does: typing keys, a click on a hole (at its ring's centre, or
// moved by dx, dy), on a command of the menu panel, or at a point of the picture.
struct Action {
    enum Kind { Keys, Hole, Panel, Point } kind;
    const char* keys = "";
    int Places::*hole = nullptr;  // for a hole among the places' plain holes
    int Move::*ofMove = nullptr;  // or the from or to hole of a move
    Move Places::*move = nullptr;
    int key = 0;                  // the panel's command
    int button = PointerLeft;
    int dx = 0, dy = 0;
};

Action Type(const char* keys) { return {Action::Keys, keys}; }
Action ClickFar(int button = PointerLeft, int dx = 0, int dy = 0) {
    return {Action::Hole, "", &Places::far, nullptr, nullptr, 0, button, dx, dy};
}
Action ClickOn(Move Places::*move, int Move::*end, int button = PointerLeft) {
    return {Action::Hole, "", nullptr, end, move, 0, button};
}
Action ClickPanel(char key) { return {Action::Panel, "", nullptr, nullptr, nullptr, key}; }
Action ClickAt(int x, int y) { return {Action::Point, "", nullptr, nullptr, nullptr, 0, PointerLeft, x, y}; }

int HoleOf(const Action& a, const Places& p) {
    if (a.hole != nullptr) return p.*(a.hole);
    return p.*(a.move).*(a.ofMove);
}

// The menu panel's lines, as it draws them: the red key's top row.
int PanelLineY(char key) {
    const char keys[] = "NSCU?Q";
    return 35 + 10 * static_cast<int>(std::strchr(keys, key) - keys);
}

void Script(const std::vector<Action>& actions, const BoardHoles& board, const Places& p) {
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::Keys:
            ScriptType(a.keys);
            break;
        case Action::Hole: {
            const int h = HoleOf(a, p);
            ScriptClick(board[h].x + 7 + a.dx, board[h].y + 8 + a.dy, a.button);
            break;
        }
        case Action::Panel:
            ScriptClick(13, PanelLineY(static_cast<char>(a.key)) + 4, PointerLeft);
            break;
        case Action::Point:
            ScriptClick(a.dx, a.dy, a.button);
            break;
        }
    }
}

struct Row {
    const char* what;
    std::vector<Action> clicked;
    // The same with keys; the walks are filled in from the places.
    std::string (*keys)(const BoardHoles& board, const Places& p);
};

std::string To(const BoardHoles& b, int from, int to) { return CursorKeys(b, from, to); }

const Row Rows[] = {
    {"start menu: the panel's N starts a new game",
     {ClickPanel('N'), Type("2\rAnn\rBob\rx")},
     [](const BoardHoles&, const Places&) { return std::string(TwoPlayers); }},
    {"start menu: the panel's ? shows the help, a click closes it with a key that does nothing",
     {ClickPanel('?'), ClickAt(300, 300), ClickAt(300, 300)},
     [](const BoardHoles&, const Places&) { return std::string("? "); }},
    {"start menu: the panel's Q quits", {ClickPanel('Q')}, [](const BoardHoles&, const Places&) { return std::string("Q"); }},
    {"start menu: clicks off the panel's commands do nothing",
     {ClickAt(400, 300), ClickAt(100, 15), ClickAt(3, 38), ClickAt(152, 38), Type("Q")},
     [](const BoardHoles&, const Places&) { return std::string("Q"); }},
    {"names dialog: clicks do nothing",
     {Type("N"), ClickAt(300, 300), Type("2\r"), ClickAt(13, 39), ClickPanel('Q'), Type("Ann\rBob\rx")},
     [](const BoardHoles&, const Places&) { return std::string(TwoPlayers); }},
    {"player summary: a click goes on as a key would",
     {Type("N2\rAnn\rBob\r"), ClickAt(300, 300)},
     [](const BoardHoles&, const Places&) { return std::string(TwoPlayers); }},
    {"victory message and closing screen: each ended by a click",
     {Type("C" "end.ind\r"), ClickOn(&Places::last, &Move::from), ClickOn(&Places::last, &Move::from),
      ClickOn(&Places::last, &Move::to), ClickOn(&Places::last, &Move::to), ClickAt(300, 300), ClickAt(300, 300)},
     [](const BoardHoles& b, const Places& p) {
         return "C" "end.ind\r" + To(b, 1, p.last.from) + "5" + To(b, p.last.from, p.last.to) + "5" "xy";
     }},
    {"choosing: a click on a hole walks the cursor there",
     {Type(TwoPlayers), ClickFar()},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + To(b, 1, p.far); }},
    {"choosing: a click inside the edge of a ring counts as on the hole",
     {Type(TwoPlayers), ClickFar(PointerLeft, 13, 0), ClickFar(PointerLeft, 0, -13)},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + To(b, 1, p.far) + "5"; }},
    {"choosing: a click just outside a ring, on no other, does nothing",
     {Type(TwoPlayers), ClickFar(PointerLeft, 10, 9)},
     [](const BoardHoles&, const Places&) { return std::string(TwoPlayers); }},
    {"choosing: a click on the cursor's hole is 5",
     {Type(TwoPlayers), ClickOn(&Places::step, &Move::from), ClickOn(&Places::step, &Move::from)},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + To(b, 1, p.step.from) + "5"; }},
    {"a step: two clicks on the piece, two on its target",
     {Type(TwoPlayers), ClickOn(&Places::step, &Move::from), ClickOn(&Places::step, &Move::from),
      ClickOn(&Places::step, &Move::to), ClickOn(&Places::step, &Move::to)},
     [](const BoardHoles& b, const Places& p) {
         return TwoPlayers + To(b, 1, p.step.from) + "5" + To(b, p.step.from, p.step.to) + "5";
     }},
    {"chosen: a right click where no hop lands only moves the cursor",
     {Type(TwoPlayers), ClickOn(&Places::step, &Move::from), ClickOn(&Places::step, &Move::from), ClickFar(PointerRight)},
     [](const BoardHoles& b, const Places& p) {
         return TwoPlayers + To(b, 1, p.step.from) + "5" + To(b, p.step.from, p.far) + "0";
     }},
    {"a chain: a right click hops, a double click on the piece ends the move, the next turn taking the second",
     {Type(TwoPlayers), ClickOn(&Places::hop, &Move::from), ClickOn(&Places::hop, &Move::from),
      ClickOn(&Places::hop, &Move::to, PointerRight), ClickOn(&Places::hop, &Move::to),
      ClickOn(&Places::hop, &Move::to)},
     [](const BoardHoles& b, const Places& p) {
         return TwoPlayers + To(b, 1, p.hop.from) + "5" + To(b, p.hop.from, p.hop.to) + "0" "5" "5";
     }},
    {"hopping: a right click on the hopping piece does nothing, the panel's U puts it back",
     {Type(TwoPlayers), ClickOn(&Places::hop, &Move::from), ClickOn(&Places::hop, &Move::from),
      ClickOn(&Places::hop, &Move::to, PointerRight), ClickOn(&Places::hop, &Move::to, PointerRight),
      ClickPanel('U')},
     [](const BoardHoles& b, const Places& p) {
         return TwoPlayers + To(b, 1, p.hop.from) + "5" + To(b, p.hop.from, p.hop.to) + "0" "0" "U";
     }},
    {"in play: the help box closed by a click, then a click on the cursor's hole",
     {Type(TwoPlayers), ClickPanel('?'), ClickAt(5, 5), ClickOn(&Places::step, &Move::from),
      ClickOn(&Places::step, &Move::from)},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + std::string("? ") + To(b, 1, p.step.from) + "5"; }},
    {"in play: the panel's S opens the file dialog, where clicks do nothing",
     {Type(TwoPlayers), ClickPanel('S'), ClickAt(300, 300), ClickPanel('Q'), Type("exit\r")},
     [](const BoardHoles&, const Places&) { return TwoPlayers + std::string("Sexit\r"); }},
    {"in play: the panel's N starts a new game over this one",
     {Type(TwoPlayers), ClickFar(), ClickPanel('N'), Type("3\rCy\rDi\rEd\rx")},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + To(b, 1, p.far) + "N3\rCy\rDi\rEd\rx"; }},
    {"in play: the panel's Q quits", {Type(TwoPlayers), ClickFar(), ClickPanel('Q')},
     [](const BoardHoles& b, const Places& p) { return TwoPlayers + To(b, 1, p.far) + "Q"; }},
};

struct Outcome {
    ProgramEnded ended;
    BoardHoles board;
    int16_t moveState, cursorHole, currentPlayer, playerCount;
    std::vector<uint8_t> screen;
};

class Clicks : public GameTest {
protected:
    Outcome Play(const std::function<void()>& script) {
        StartFreshRun();
        script();
        Outcome o{RunGame(), Board, MoveState, CursorHole, CurrentPlayer, PlayerCount, {}};
        o.screen.assign(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);
        return o;
    }
};

TEST_F(Clicks, GiveTheKeysTheyStandForInEachState) {
    const BoardHoles board = LoadTemplateBoard();
    BranchTable owner{};
    PlayerFlags flags{};
    AssignBranches(2, owner, flags);
    Places p{61, FindStep(board, owner, 1), FindHops(board, owner, 1, 1), {}};
    ASSERT_TRUE(WriteNearlyFinishedGame("END.IND", p.last.from, p.last.to));
    ASSERT_GT(p.step.from, 0);
    ASSERT_GT(p.hop.from, 0);
    ASSERT_GE(CursorKeys(board, 1, p.far).size(), 4u);

    for (const Row& row : Rows) {
        SCOPED_TRACE(row.what);
        const Outcome clicked = Play([&] { Script(row.clicked, board, p); });
        const Outcome typed = Play([&] { ScriptType(row.keys(board, p)); });
        EXPECT_EQ(clicked.ended.code, typed.ended.code);
        EXPECT_EQ(clicked.playerCount, typed.playerCount);
        EXPECT_EQ(clicked.moveState, typed.moveState);
        EXPECT_EQ(clicked.cursorHole, typed.cursorHole);
        EXPECT_EQ(clicked.currentPlayer, typed.currentPlayer);
        EXPECT_TRUE(clicked.board == typed.board);
        EXPECT_TRUE(clicked.screen == typed.screen) << "the screens differ";
    }
}

// Clicks that come quickly, while the game looks at the window between two waits:
// each of them counts, and where a click ends a wait for any key the next one is
// what the game takes next. A look that takes a click in must not go on to sleep with
// it waiting, or the click is seen only when some later event comes.
TEST_F(Clicks, EachOfQuickClicksCounts) {
    int from = 0, to = 0;
    ASSERT_TRUE(WriteNearlyFinishedGame("END.IND", from, to));
    const std::string lastMove = KeysToWin(from, to);
    struct Point {
        int x, y;
    };
    const Point quit{13, PanelLineY('Q') + 4}, off{300, 300};
    struct Case {
        const char* what;
        std::string keys;            // up to the wait
        int textX, textY;            // the wait's text: the clicks come at the first look after it is shown
        const char* text;
        std::vector<Point> together; // clicks taken in by that look
        std::vector<Point> clicks;   // clicks after, one at each wait
        std::string keysAfter;
    };
    const Case cases[] = {
        {"the help box closed by a click a look took in, then Quitter clicked", "?", 190, 180, "Zirvanel", {off},
         {quit}, ""},
        {"two clicks together: one closes the help box, the other is Quitter", "?", 190, 180, "Zirvanel",
         {off, quit}, {}, ""},
        {"two clicks together: one for the victory message, one for the closing screen", lastMove, 400, 50,
         "Victoire de ", {off, off}, {}, "Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFreshRun();
        ScriptType(c.keys);
        for (const Point& p : c.clicks) ScriptClick(p.x, p.y);
        ScriptType(c.keysAfter);
        bool handed = false, sleptWithClick = false;
        ScriptOnPoll([&] {
            if (handed || !TextShown(c.textX, c.textY, c.text, 15)) return;
            handed = true;
            for (const Point& p : c.together) PushPointerPress(p.x, p.y, PointerLeft);
        });
        ScriptOnWait([&] {
            PointerPress press;
            if (PeekPointerPress(press)) sleptWithClick = true;
        });
        const ProgramEnded ended = RunGame();
        EXPECT_TRUE(handed);
        EXPECT_FALSE(sleptWithClick);
        EXPECT_EQ(ended.code, 1) << ended.report;
    }
}

}  // namespace
