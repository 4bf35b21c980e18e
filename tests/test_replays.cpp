// Every mended fault keeps the key presses that showed it, in tests/replays: each
// file's "keys" line is typed into the game (blanks only separate, \r is Enter,
// \xNN a byte, \kC one press of a key without a character: 0, then C) and its
// "expect" line is checked against the state it leaves.
#include <fstream>
#include <sstream>

#include "game_test.h"
#include "rules/state.h"

namespace {

// Hands the presses to the script.
void TypeKeys(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            if (c == 'r') ScriptType("\r");
            else if (c == 'b') ScriptType("\b");
            else if (c == 's') ScriptType(" ");
            else if (c == 'k' && i + 1 < text.size()) ScriptPress({0, static_cast<uint8_t>(text[++i])});
            else if (c == 'x' && i + 2 < text.size()) {
                ScriptPress({static_cast<uint8_t>(std::stoi(text.substr(i + 1, 2), nullptr, 16))});
                i += 2;
            } else ScriptType(std::string(1, c));
            continue;
        }
        ScriptType(std::string(1, text[i]));
    }
}

int StateValue(const std::string& name, const std::filesystem::path& folder, int exitCode) {
    if (name == "exit") return exitCode;
    if (name == "CurrentPlayer") return CurrentPlayer;
    if (name == "MoveState") return MoveState;
    if (name == "StartHole") return StartHole;
    if (name == "PlayerCount") return PlayerCount;
    if (name == "Winner") return Winner;
    if (name == "files") return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
    if (name.rfind("occupant", 0) == 0) return Board[std::stoi(name.substr(8))].occupant;
    ADD_FAILURE() << "unknown value " << name;
    return 0;
}

class Replays : public GameTest {};

TEST_F(Replays, EveryReplayEndsAsItsFileExpects) {
    int replays = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ZIRVANEL_SOURCE_DIR) /
                                                                 "tests" / "replays")) {
        if (entry.path().extension() != ".keys") continue;
        ++replays;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::string line, keys, expect;
        while (std::getline(in, line)) {
            if (line.rfind("keys ", 0) == 0) keys = line.substr(5);
            if (line.rfind("expect ", 0) == 0) expect = line.substr(7);
        }
        for (const auto& old : std::filesystem::directory_iterator(folder_))
            if (old.path().filename() != "ZIRVAN2.IND") std::filesystem::remove_all(old.path());
        StartFreshRun();
        TypeKeys(keys);
        ProgramEnded ended = RunGame();
        std::istringstream checks(expect);
        std::string check;
        while (checks >> check) {
            size_t eq = check.find('=');
            ASSERT_NE(eq, std::string::npos) << check;
            EXPECT_EQ(StateValue(check.substr(0, eq), folder_, ended.code), std::stoi(check.substr(eq + 1))) << check;
        }
    }
    EXPECT_GT(replays, 0);
}

}  // namespace
