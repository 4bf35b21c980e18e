// The waits that end on one key: the player summary of a new game, the victory
// message, the closing screen and a report that ends the program. A key without a
// character that ends one of them is taken whole, so its second byte, which may be a
// command letter, is never read as a command afterwards.
#include <filesystem>
#include <functional>
#include <vector>

#include "board_paths.h"
#include "game_test.h"
#include "nearly_finished.h"
#include "rules/state.h"
#include "template_board.h"

namespace {

// What a run left: how it ended and what the game shows and holds.
struct Outcome {
    int code;
    std::string report;
    std::vector<uint8_t> screen;  // empty where the picture is random (the closing screen)
    bool startScreen;             // nothing drawn but the menu panel
    int16_t moveState, currentPlayer, playerCount;
    std::vector<int16_t> occupants;
    int presses;
};

bool OnlyThePanel() {
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if ((x > 155 || y > 105) && ScreenPixel(x, y) != 0) return false;
    return true;
}

class OneKeyWaits : public GameTest {};

TEST_F(OneKeyWaits, AKeyWithoutACharacterIsTakenWhole) {
    int from = 0, to = 0;
    ASSERT_TRUE(WriteNearlyFinishedGame("END.IND", from, to));
    const std::string lastMove = KeysToWin(from, to);

    struct Wait {
        const char* what;
        std::string keys;       // up to the wait
        bool randomPicture;     // the wait is followed by the closing screen's lines
        std::function<void()> prepare;
    };
    const Wait waits[] = {
        {"player summary of a new game from the start menu", "N" "2\r" "Ann\r" "Bob\r", false, nullptr},
        {"player summary of a new game during play", "N" "2\r" "Ann\r" "Bob\r" "x" "n" "3\r" "Cy\r" "Di\r" "Ed\r",
         false, nullptr},
        {"victory message", lastMove, true, nullptr},
        {"closing screen", lastMove + "x", false, nullptr},
        {"report of a missing template", "N", false, [] { std::filesystem::remove("ZIRVAN2.IND"); }},
    };
    // The keys whose second byte is a command letter.
    struct Extended {
        const char* name;
        uint8_t second;
    };
    const Extended keys[] = {{"Page Down", 'Q'}, {"Delete", 'S'}, {"Insert", 'R'},
                             {"F5", '?'},        {"F9", 'C'},     {"Shift+F2", 'U'}};

    auto run = [&](const Wait& wait, std::initializer_list<uint8_t> press) {
        StartFreshRun();
        if (!std::filesystem::exists("ZIRVAN2.IND"))
            std::filesystem::copy_file(std::filesystem::path(ZIRVANEL_SOURCE_DIR) / "data" / "ZIRVAN2.IND",
                                       "ZIRVAN2.IND");
        if (wait.prepare) wait.prepare();
        ScriptType(wait.keys);
        ScriptPress(press);
        const ProgramEnded ended = RunGame();
        Outcome o{ended.code, ended.report, {}, OnlyThePanel(), MoveState, CurrentPlayer, PlayerCount, {},
                  ScriptPressesLeft()};
        if (!wait.randomPicture) o.screen.assign(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight);
        for (int h = 1; h <= HoleCount; ++h) o.occupants.push_back(Board[h].occupant);
        return o;
    };
    for (const Wait& wait : waits) {
        // A plain key ends the wait and is gone: what the extended keys must leave too.
        const Outcome plain = run(wait, {'x'});
        for (const Extended& key : keys) {
            SCOPED_TRACE(std::string(wait.what) + ", " + key.name);
            const Outcome extended = run(wait, {KeyExtended, key.second});
            EXPECT_EQ(extended.code, plain.code) << extended.report;
            EXPECT_EQ(extended.report, plain.report);
            EXPECT_EQ(extended.startScreen, plain.startScreen);
            EXPECT_TRUE(extended.screen == plain.screen) << "the screens differ";
            EXPECT_EQ(extended.moveState, plain.moveState);
            EXPECT_EQ(extended.currentPlayer, plain.currentPlayer);
            EXPECT_EQ(extended.playerCount, plain.playerCount);
            EXPECT_EQ(extended.occupants, plain.occupants);
        }
    }
}

}  // namespace
