// The levels: what each one may do, as a fixed amount of work.
#include <algorithm>

#include "computer/internal.h"

namespace {

// The turns each player has had in a game that has gone on too long.
constexpr int JammedTurns = 250;

}  // namespace

// One row a level: positions it may search, deepest round, moves looked at below the
// top (0: all), casual.
const LevelSetting LevelSettings[ComputerLevelCount] = {
    {100000, 1, 0, true},    // 1: one of the moves that look best at once
    {1000, 2, 0, false},     // 2: the best against the replies it has time for
    {100000, 2, 0, false},   // 3: the best against every reply
    {150000, 3, 12, false},  // 4: and one more move of its own
    {400000, 6, 10, false},  // 5: as deep as its work allows
};

// A game that goes on and on is jammed: pieces in the middle wait for one another.
// Then every level thinks as the strongest does, which untangles them.
LevelSetting SettingOfLevel(int level, int remembered, int stillIn) {
    if (remembered > JammedTurns * std::max(stillIn, 1)) return LevelSettings[ComputerLevelCount - 1];
    return LevelSettings[std::clamp(level, 1, ComputerLevelCount) - 1];
}

int ComputerLevelOfName(std::string_view name) {
    if (name.empty() || name[0] != '*') return 0;
    if (name.size() >= 2 && name[1] >= '1' && name[1] <= '0' + ComputerLevelCount) return name[1] - '0';
    return DefaultComputerLevel;
}
