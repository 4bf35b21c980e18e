// The page's input: the browser's key events turned into the bytes of a PC keyboard
// (screen/keymap.h says which key gives which), clicks and taps on the canvas placed
// on the picture (a tap a left click, a long press a right one), and the page's
// on-screen keys and text field (WebPressKey and WebTypeCharacter, called by
// web/page.js). Every key press wakes the game where it waits for input
// (BackendWaitKeys of screen/web/backend.cpp).
#pragma once

// Called by BackendOpen: the page's key, mouse and touch events come to the game from
// now on.
void ListenToInput();
