// Clicks on the picture turned into the keys a player would press for them.
#pragma once

#include <cstdint>

// The next key of the oldest click waiting, given where the game stands now; false
// when no click is waiting or the waiting ones give no key. A click on a hole away
// from the cursor gives one cursor key at a time along a shortest way there; one on
// the cursor's hole gives "5" (left button, when the cursor already stood there as it
// came) or "0" (right button); one on a command of the menu panel gives its letter.
bool NextClickKey(uint8_t& key);

// The neighbour slot of the first step of a shortest way over the board from one hole
// to another, or 0 when there is none; and the keypad digit that moves the cursor along
// a slot.
int FirstStepSlot(int from, int to);
uint8_t KeyOfSlot(int slot);

// The hole whose ring the point lies in, or NoHole.
int HoleAt(int x, int y);
// The command letter of the menu panel's line under the point, or 0.
uint8_t PanelCommandAt(int x, int y);
