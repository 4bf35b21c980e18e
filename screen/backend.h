// The few routines that differ between the real window and the test script. Only the
// graphics layer (screen/graphics.cpp) calls them; each exists once in
// screen/backend_sdl.cpp and once in screen/backend_script.cpp.
#pragma once

#include <cstdint>
#include <string_view>

// From OpenGraphics: opens the window; false when there is no screen to show.
bool BackendOpen();
// From CloseGraphics and before the program ends: closes the window if open.
void BackendClose();
// From the key routines before they wait, and at the display's rate while the
// closing screen draws: shows the 640x480 palette-indexed screen.
void BackendPresent(const uint8_t* pixels);
// From KeyWaiting: turns the input that has arrived into key presses
// (PushKeyPress) without waiting.
void BackendPollKeys();
// From ReadKey and idle KeyWaiting loops: waits for the next input event and turns
// it into key presses; may return with no key when the event brought none.
void BackendWaitKeys();
// Milliseconds since some fixed start, for pacing the display.
uint32_t BackendMilliseconds();
// From EndProgram and FailProgram after BackendClose: ends the process. The report,
// when not empty, goes to standard error.
[[noreturn]] void BackendEnd(int code, std::string_view report);
