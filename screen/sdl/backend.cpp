// The real window: the backend's routines (screen/backend.h) for the game shown in an
// SDL window. They only tie its parts together: the window itself
// (screen/sdl/window.cpp), the picture's layout and scaling (screen/sdl/layout.cpp),
// presenting, from a second thread in a drawing loop (screen/sdl/present.cpp), the
// input (screen/sdl/input.cpp) and online play (screen/sdl/online.cpp).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/backend.h"
#include "screen/keymap.h"
#include "screen/sdl/input.h"
#include "screen/sdl/online.h"
#include "screen/sdl/present.h"
#include "screen/sdl/window.h"

bool BackendOpen() {
    sdl::Opened opened = sdl::OpenWindow(false);
    // Some drivers (Wayland's) have no software surface of their own.
    if (opened == sdl::Opened::NoSurface) opened = sdl::OpenWindow(true);
    if (opened != sdl::Opened::Yes) {
        std::fprintf(stderr, "%s\n", sdl::WhyNotOpened());
        return false;
    }
    sdl::StartInput();
    sdl::StartPresenting();
    return true;
}

void BackendClose() {
    StopOnlinePlay();
    sdl::StopPresenting();
    sdl::CloseWindow();
}

void BackendPresent(const uint8_t* pixels) { sdl::PresentFrame(pixels); }

void BackendPollKeys() {
    if (sdl::FrameInFlight()) return;
    sdl::DrainEvents();
}

void BackendWaitKeys() {
    sdl::EndDrawingLoop();
    sdl::WaitForInput();
}

void BackendWaitKeysFor(uint32_t milliseconds) {
    sdl::EndDrawingLoop();
    sdl::WaitForInputFor(milliseconds);
}

uint32_t BackendMilliseconds() { return SDL_GetTicks(); }

// The window's text input stays on throughout: the command keys come as typed
// characters too, through the same text events as a name.
void BackendAskText(bool) {}

int BackendKeptGameNumber() { return 0; }

// A line in the code page on the terminal, which reads UTF-8.
void BackendTell(std::string_view line) {
    const std::string text = keymap::ToUtf8(line);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void BackendEnd(int code, std::string_view report) {
    BackendClose();
    if (!report.empty()) BackendTell(report);
    std::exit(code);
}
