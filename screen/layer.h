// What the parts of the graphics layer share among themselves; nothing outside
// screen/ includes this.
#pragma once

#include <cstdint>

#include "screen/graphics.h"

namespace layer {

// The screen, one palette index per pixel, row by row.
extern uint8_t Screen[ScreenHeight][ScreenWidth];

// Every drawing routine calls this: the screen has changed since it was last shown.
void MarkDrawn();
// Set back by the key routines.
void ResetKeys();
// Set back by the drawing routines.
void ResetDrawing();
// Set back by the pointer's routines: no press waiting, none taken.
void ResetPointer();
// True while a wait that takes presses has one waiting: KeyWaiting and
// KeyWaitingWithin then return at once instead of sleeping, as they do for a key.
bool PressWaiting();

}  // namespace layer
