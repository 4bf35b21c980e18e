// The window's input: SDL's key and text events turned into the bytes of a PC
// keyboard (screen/keymap.h says which key gives which), dead keys and the Compose
// key composed from a small table of the code page's characters, button presses
// placed on the picture (screen/pointer.h), and the window's own events: closing,
// exposing and resizing, and the fullscreen toggle. Opening the window
// (screen/sdl/window.cpp) readies it; the backend's routines (screen/sdl/backend.cpp)
// look at it and wait for it, on the game's thread alone.
#pragma once

#include <cstdint>

namespace sdl {

// The X library composes dead keys from the locale's table of some 6000 sequences,
// and reading it takes longer than all the rest of opening the window. The game can
// show only the characters of its code page, so unless the user has a table of his
// own it is given one of just those, in a file that lives in memory for the run.
// Called before SDL's video starts.
void UseSmallComposeTable();
// Events the game has no use for would only wake it while it waits for a key; called
// once SDL's video is up.
void IgnoreUnusedEvents();
// Called once the window is open: text input on, nothing half typed.
void StartInput();
// Turns the events that have already arrived into key presses and presses on the
// picture, without waiting; redraws the window when they asked for it.
void DrainEvents();
// Sleeps until the next event, then drains the events as DrainEvents does.
void WaitForInput();
// The same, giving up after the milliseconds (0: only looks).
void WaitForInputFor(uint32_t milliseconds);

}  // namespace sdl
