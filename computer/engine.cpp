// The engine program's reader: the commands, their checks and their one-line answers.
#include "computer/engine.h"

#include <charconv>

#include "computer/bench.h"
#include "computer/computer.h"
#include "computer/template_board.h"
#include "rules/finish.h"
#include "rules/players.h"

namespace {

// What one command leaves for the next: "position" fills it, "go" reads it, "newgame" clears it.
struct Engine {
    bool positionGiven = false;
    ComputerPosition position;
    PositionMemory memory;
};
Engine engine;

// The words of a line, cut at blanks.
struct Words {
    // Views into the caller's line, good only while that line lives. The room exceeds the 124
    // words of a full position command, so one with too many words still shows a wrong count.
    std::string_view items[130];
    int count = 0;
};

Words SplitWords(std::string_view line) {
    Words words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        // Blanks at the end of the line leave end equal to at, which is no word.
        if (end > at) {
            if (words.count == 130) return words;
            words.items[words.count++] = line.substr(at, end - at);
        }
        at = end;
    }
    return words;
}

bool ReadNumber(std::string_view word, int low, int high, int& value) {
    const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be digits: "12x" stops at the x and fails. On a number out of range
    // value has already been overwritten, so callers use it only after true.
    return problem == std::errc() && end == word.data() + word.size() && value >= low && value <= high;
}

// The answer's words; what the second one quotes of the line is shown printable, a
// byte that is not a printable character of ASCII as "?".
EngineAnswer Say(std::string_view first, std::string_view second = {}) {
    EngineAnswer answer(first);
    // A byte of 0x80 or more fails one of the two tests whether char is signed or not, and so
    // becomes "?". What exceeds the capacity is dropped.
    for (char c : second)
        if (answer.length < EngineAnswer::capacity()) answer.bytes[answer.length++] = c > ' ' && c < 0x7F ? c : '?';
    return answer;
}

void AppendNumber(EngineAnswer& answer, int number) {
    char digits[12];
    const auto [end, problem] = std::to_chars(digits, digits + sizeof digits, number);
    if (problem != std::errc()) return;
    // The blank goes before the number, so numbers can follow a word or each other: "move" with 5
    // and 12 gives "move 5 12".
    if (answer.length < EngineAnswer::capacity()) answer.bytes[answer.length++] = ' ';
    for (const char* c = digits; c < end; ++c)
        if (answer.length < EngineAnswer::capacity()) answer.bytes[answer.length++] = *c;
}

EngineAnswer TakePosition(const Words& words) {
    int players = 0, current = 0;
    if (words.count != 3 + HoleCount) return Say("error position needs P, C and 121 holes");
    if (!ReadNumber(words.items[1], 2, 6, players) || players == 5) return Say("error bad count of players");
    if (!ReadNumber(words.items[2], 1, players, current)) return Say("error bad player on turn");
    ComputerPosition position;
    FillTemplateBoard(position.board);
    OneBased<int, BranchCount> pieces{};
    for (int h = 1; h <= HoleCount; ++h) {
        int branch = 0;
        // Hole 1 is word 3 and hole 121 is word 123, after the command, P and C.
        if (!ReadNumber(words.items[2 + h], 0, BranchCount, branch)) return Say("error bad branch in a hole");
        position.board[h].occupant = static_cast<int16_t>(branch == 0 ? EmptyHole : branch);
        if (branch != 0) ++pieces[branch];
    }
    position.playerCount = static_cast<int16_t>(players);
    AssignBranches(position.playerCount, position.branchOwner, position.stillPlaying);
    for (int k = 1; k <= BranchCount; ++k) {
        const bool idle = position.branchOwner[k] == InactiveBranch;
        // A branch somebody plays needs exactly ten pieces; an idle one may have ten or none, but
        // not three.
        if (pieces[k] != 10 && !(idle && pieces[k] == 0)) return Say("error a branch without ten pieces");
    }
    // A player whose pieces are all home has finished.
    int stillIn = 0;
    for (int16_t player = 1; player <= players; ++player) {
        const bool home = HasPlayerFinished(position.board, position.branchOwner, player);
        // Replaces the flags AssignBranches set, which know nothing of where the pieces stand.
        position.stillPlaying[player] = home ? 0 : 1;
        stillIn += home ? 0 : 1;
    }
    if (position.stillPlaying[current] == 0) return Say("error the player on turn has finished");
    // The player on turn is still in here, so fewer than two means he is alone.
    if (stillIn < 2) return Say("error the game is over");
    position.currentPlayer = static_cast<int16_t>(current);
    // Stored only after every check, so a refused command leaves the earlier position and memory
    // in force.
    engine.position = position;
    engine.positionGiven = true;
    RememberPosition(engine.memory, KeyOfPosition(position));
    return Say("ok");
}

EngineAnswer Go(const Words& words) {
    int level = 0;
    if (words.count != 2 || !ReadNumber(words.items[1], 1, ComputerLevelCount, level))
        return Say("error go needs a level from 1 to 5");
    if (!engine.positionGiven) return Say("error no position given");
    // Neither the position nor the memory changes here: the chosen move is not played, and the
    // caller sends the position that follows.
    const ComputerMove move = ChooseComputerMove(engine.position, level, engine.memory);
    if (move.count == 0) return Say("pass");
    EngineAnswer answer = Say("move");
    for (int i = 1; i <= move.count; ++i) AppendNumber(answer, move.holes[i]);
    return answer;
}

}  // namespace

void ResetEngine() { engine = Engine{}; }

EngineAnswer AnswerEngineLine(std::string_view line) {
    const Words words = SplitWords(line);
    if (words.count == 0) return Say("error empty line");
    const std::string_view command = words.items[0];
    // With further words the line falls through to the unknown command answer, while "position"
    // and "go" check their own counts.
    if (command == "newgame" && words.count == 1) {
        ResetEngine();
        return Say("ok");
    }
    if (command == "position") return TakePosition(words);
    if (command == "go") return Go(words);
    if (command == "bench" && words.count == 1) return AnswerBench();
    if (command == "levels" && words.count == 1) {
        EngineAnswer answer = Say("levels");
        AppendNumber(answer, ComputerLevelCount);
        return answer;
    }
    return Say("error unknown command ", command.substr(0, 40));
}

// Asked before AnswerEngineLine, which would call "quit" unknown. "quit now" has two words and
// does not end the program.
bool IsEngineQuit(std::string_view line) {
    const Words words = SplitWords(line);
    return words.count == 1 && words.items[0] == "quit";
}
