// The levels: what each one may do, as a fixed amount of work.
#include <algorithm>

#include "computer/internal.h"

// One row a level: positions it may search; deepest round with two, three, four or
// six players; moves looked at below the top (0: all) with two or three, and with four
// or six; what a piece resting in a point between costs with four or six; racing
// manners with four or six; casual.
const LevelSetting LevelSettings[ComputerLevelCount] = {
    {100000, 1, 1, 1, 0, 0, 40, false, true},       // 1: one of the moves that look best at once
    {100000, 1, 1, 1, 0, 0, 40, false, false},      // 2: the move that looks best at once
    {100000, 2, 3, 3, 0, 0, 40, false, false},      // 3: against every reply, or with its next move
    {600000, 3, 4, 5, 8, 2, 40, false, false},      // 4: a move more, on the moves that look best
    {1500000, 8, 8, 7, 10, 10, 0, true, false},     // 5: as deep as its work allows
};

LevelSetting SettingOfLevel(int level) { return LevelSettings[std::clamp(level, 1, ComputerLevelCount) - 1]; }

int ComputerLevelOfName(std::string_view name) {
    if (name.empty() || name[0] != '*') return 0;
    if (name.size() >= 2 && name[1] >= '1' && name[1] <= '0' + ComputerLevelCount) return name[1] - '0';
    return DefaultComputerLevel;
}
