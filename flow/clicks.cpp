// Clicks on the picture turned into keys, one key each time the game reads a command,
// so that the move's state machine sees nothing but the keys a player could press.
#include "flow/clicks.h"

#include "rules/state.h"
#include "screen/boardview.h"
#include "screen/menu.h"
#include "screen/pointer.h"

namespace {

// The menu panel's lines reach across the panel inside its borders.
constexpr int PanelInnerLeft = 6, PanelInnerRight = 149;

// The keypad digit of each neighbour slot.
constexpr uint8_t SlotKeys[7] = {0, '9', '7', '6', '4', '3', '1'};

// The click being walked to, known by its press's serial.
uint32_t walkSerial = 0;
int walkTarget = NoHole;
bool foundThere = false;   // the cursor stood on the clicked hole when the click came
int expectedHole = NoHole; // where the last cursor key given should have brought it

bool IsHole(int hole) { return hole >= 1 && hole <= HoleCount; }

// The slot of the first step of a shortest way over the board from one hole to
// another, or 0 when there is none.
int FirstStep(int from, int to) {
    int firstSlot[HoleCount + 1] = {};
    bool seen[HoleCount + 1] = {};
    int open[HoleCount];
    int head = 0, tail = 0;
    seen[from] = true;
    open[tail++] = from;
    while (head < tail) {
        const int hole = open[head++];
        if (hole == to) return firstSlot[hole];
        for (int slot = 1; slot <= 6; ++slot) {
            const int next = Board[hole].neighbour[slot];
            if (!IsHole(next) || seen[next]) continue;
            seen[next] = true;
            firstSlot[next] = hole == from ? slot : firstSlot[hole];
            open[tail++] = next;
        }
    }
    return 0;
}

// The key the oldest click gives now, spending the click once it has given its last.
bool KeyOfClick(const PointerPress& press, uint8_t& key) {
    if (press.serial != walkSerial) {
        walkSerial = press.serial;
        if (uint8_t command = PanelCommandAt(press.x, press.y)) {
            SpendPointerPress();
            key = command;
            return true;
        }
        walkTarget = IsHole(CursorHole) ? HoleAt(press.x, press.y) : NoHole;
        if (walkTarget == NoHole) {
            SpendPointerPress();
            return false;
        }
        foundThere = CursorHole == walkTarget;
    } else if (CursorHole != expectedHole) {
        // The cursor key did not move the cursor: the game was not waiting for a move.
        SpendPointerPress();
        return false;
    }
    if (CursorHole == walkTarget) {
        SpendPointerPress();
        if (press.button == PointerRight) {
            key = '0';
            return true;
        }
        key = '5';
        return foundThere;
    }
    const int slot = FirstStep(CursorHole, walkTarget);
    if (slot == 0) {
        SpendPointerPress();
        return false;
    }
    expectedHole = Board[CursorHole].neighbour[slot];
    key = SlotKeys[slot];
    return true;
}

}  // namespace

int FirstStepSlot(int from, int to) { return IsHole(from) && IsHole(to) ? FirstStep(from, to) : 0; }

uint8_t KeyOfSlot(int slot) { return slot >= 1 && slot <= 6 ? SlotKeys[slot] : 0; }

int HoleAt(int x, int y) {
    constexpr int Reach = HoleRingRadius * HoleRingRadius;
    int best = NoHole, bestDistance = Reach + 1;
    for (int hole = 1; hole <= HoleCount; ++hole) {
        const int dx = x - (Board[hole].x + 7), dy = y - (Board[hole].y + 8);
        const int distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            best = hole;
            bestDistance = distance;
        }
    }
    return best;
}

uint8_t PanelCommandAt(int x, int y) {
    if (x < PanelInnerLeft || x > PanelInnerRight) return 0;
    // A line is taken from the row above its text to the row above the next line.
    for (const MenuCommand& command : MenuCommands)
        if (y >= command.y - 1 && y <= command.y + 8) return static_cast<uint8_t>(command.key);
    return 0;
}

bool NextClickKey(uint8_t& key) {
    PointerPress press;
    while (PeekPointerPress(press))
        if (KeyOfClick(press, key)) return true;
    return false;
}
