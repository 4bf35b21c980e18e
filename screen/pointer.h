// Presses of the mouse's buttons on the picture. A backend hands each press over in
// the picture's own coordinates; the game takes them only where it waits for a command
// or for any key, and turns them into the key bytes the keyboard would give there
// (flow/clicks.cpp), so that a click does nothing a key could not do.
#pragma once

#include <cstdint>

constexpr int PointerLeft = 1;   // the left button
constexpr int PointerRight = 3;  // the right button

// Called by a backend when a mouse button goes down: x 0..639 and y 0..479 on the
// 640x480 picture, the backend having undone its own scaling and centring; button 1
// for the left button, 3 for the right. A press outside the picture or of another
// button is dropped, and so is one that comes while the game reads no presses (the
// text dialogs, a game busy drawing).
void PushPointerPress(int x, int y, int button);

struct PointerPress {
    int x, y, button;
    uint32_t serial;  // one more for every press taken, to tell a new press from one begun with
};

// Waits until a key byte or a press is waiting, taking presses meanwhile: true for a
// key (which stays waiting), false for a press.
bool WaitKeyOrPointer();
// The same, giving up after the milliseconds (0: only looks): true for a key.
bool WaitKeyOrPointerWithin(uint32_t milliseconds);
// The oldest press not yet spent; false when there is none.
bool PeekPointerPress(PointerPress& press);
// The oldest press has done all it does.
void SpendPointerPress();
// A key pressed meanwhile has the last word over every press still waiting.
void DropPointerPresses();
// The wait of a place where any key goes on: true for a key byte, which stays
// waiting; false for a press, which has ended the wait and is spent, leaving no key.
// Presses that came after it stay waiting for what comes next.
bool WaitKeyOrClick();
// KeyWaiting for a loop that draws until any key: true too while a press is waiting,
// for the WaitKeyOrClick that follows to take.
bool KeyOrClickWaiting();
