// The game's window: choosing SDL's video driver, opening the window with its icon,
// and fullscreen, asked of the window manager or laid over the display by hand on a
// bare X server. The backend's routines (screen/sdl/backend.cpp) open and close it;
// presenting (screen/sdl/present.cpp) draws into it; the window's input
// (screen/sdl/input.cpp) toggles its fullscreen. The window is drawn through its
// window surface with framebuffer acceleration off, so that no renderer (and no
// software GL stack) is ever loaded where the driver has a surface of its own.
#pragma once

#include <SDL.h>

namespace sdl {

enum class Opened { Yes, No, NoSurface };

// Opens the window, its surface drawn in software, or through SDL's renderer when
// accelerated (which loads a GL stack). No when there is no screen to show it on;
// NoSurface when the driver has no software surface of its own.
Opened OpenWindow(bool accelerated);
// Why the last OpenWindow gave No, in a line for the terminal.
const char* WhyNotOpened();
// Closes the window and SDL's video, if open; a second call does nothing.
void CloseWindow();
// The open window, or null.
SDL_Window* GameWindow();
// Alt+Enter and F11: fullscreen on and off.
void ToggleFullscreen();

}  // namespace sdl
