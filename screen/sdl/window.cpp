// The game's window (see screen/sdl/window.h): SDL's video driver chosen, the window
// opened at the largest whole scale that fits the display, its icon, and fullscreen.
#include "screen/sdl/window.h"

#include <SDL_syswm.h>
#ifdef ZIRVANEL_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/graphics.h"
#include "screen/icon.h"
#include "screen/sdl/input.h"
#include "screen/sdl/present.h"

namespace sdl {

namespace {

SDL_Window* window = nullptr;
bool videoUp = false;
bool fullscreen = false;
int windowedWidth = ScreenWidth, windowedHeight = ScreenHeight;  // the size before fullscreen
int windowedX = 0, windowedY = 0;                                // and the place
bool fullscreenByHand = false;  // fullscreen with no window manager to ask

// Drivers that show nothing; SDL falls back to them when there is no display.
bool IsBlindDriver(const char* driver) {
    return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0 ||
           SDL_strcasecmp(driver, "evdev") == 0;
}

// Whether the Wayland driver could reach a compositor at all. Without a runtime
// folder its library writes an error to standard error while SDL merely probes it.
bool CanReachWayland() {
    const char* display = SDL_getenv("WAYLAND_DISPLAY");
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    return SDL_getenv("WAYLAND_SOCKET") != nullptr || (display != nullptr && display[0] == '/') ||
           (runtime != nullptr && runtime[0] != '\0');
}

// Unless SDL_VIDEODRIVER names the drivers to try, SDL tries every driver with a
// screen, in its own order, and none that shows nothing.
bool ChooseDrivers() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0') return true;
    static char drivers[256];
    drivers[0] = '\0';
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || IsBlindDriver(driver)) continue;
        if (SDL_strcasecmp(driver, "wayland") == 0 && !CanReachWayland()) continue;
        if (drivers[0] != '\0') SDL_strlcat(drivers, ",", sizeof drivers);
        SDL_strlcat(drivers, driver, sizeof drivers);
    }
    if (drivers[0] == '\0') return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    return true;
}

// A window on a driver that shows nothing is no screen, unless SDL_VIDEODRIVER asked
// for that driver by name.
bool IsScreenDriver(const char* driver) {
    if (driver == nullptr) return false;
    if (!IsBlindDriver(driver)) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const size_t length = std::strlen(driver);
    for (const char* p = asked; p != nullptr && *p != '\0';) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
        p = comma != nullptr ? comma + 1 : nullptr;
    }
    return false;
}

// The display the pointer is on, or the first.
int PointerDisplay() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const SDL_Point pointer = {x, y};
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(d, &bounds) == 0 && SDL_PointInRect(&pointer, &bounds)) return d;
    }
    return 0;
}

// The largest whole scale at which the picture fits the display's usable area.
int StartScale(int display, SDL_Rect& usable) {
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ScreenHeight));
}

#ifdef ZIRVANEL_X11
// The X display and window under SDL's window, when it is an X one.
bool GetXWindow(::Display*& display, ::Window& xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return display != nullptr;
}
#endif

// Whether a window manager looks after the window: without one (a bare X server) no
// one answers SDL's request for fullscreen, and the window is laid over the display
// by hand.
bool HasWindowManager() {
#ifdef ZIRVANEL_X11
    ::Display* display = nullptr;
    ::Window xWindow = 0;
    if (!GetXWindow(display, xWindow)) return true;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    const bool found = status == Success && type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    return found;
#else
    return true;
#endif
}

// The game's icon at every size it is drawn in. On X the window gets them all, for
// the title bar, the task list and the window switcher to take each the size they
// show; elsewhere it gets the largest.
void SetIcon() {
    constexpr int Largest = IconSizes[std::size(IconSizes) - 1];
    std::vector<uint8_t> rgba(static_cast<size_t>(Largest) * Largest * 4);
#ifdef ZIRVANEL_X11
    ::Display* display = nullptr;
    ::Window xWindow = 0;
    if (GetXWindow(display, xWindow)) {
        // Each size as its width, its height and its pixels as ARGB, one to a long.
        std::vector<unsigned long> property;
        for (int size : IconSizes) {
            DrawIcon(size, rgba.data());
            property.push_back(static_cast<unsigned long>(size));
            property.push_back(static_cast<unsigned long>(size));
            for (int i = 0; i < size * size; ++i) {
                const uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
                property.push_back((static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                                   (static_cast<unsigned long>(p[1]) << 8) | p[2]);
            }
        }
        const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        XChangeProperty(display, xWindow, icon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
        XFlush(display);
        return;
    }
#endif
    DrawIcon(Largest, rgba.data());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), Largest, Largest, 32, Largest * 4,
                                                              SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// At quit SDL's second connection to X may still send the window a wake-up after the
// main connection has destroyed it. The BadWindow that comes back is harmless, but
// Xlib's default handler would print it on the terminal and end the program: this
// handler drops that one error and passes every other on to the handler it replaces.
// Installed before SDL_Init, as SDL_Quit puts back the handler it found there.
void IgnoreLateWakeUpErrors() {
#ifdef ZIRVANEL_X11
    constexpr unsigned char SendEventRequest = 25;  // X_SendEvent of the X protocol
    using Handler = int (*)(::Display*, XErrorEvent*);
    static Handler previous = nullptr;
    static bool installed = false;
    if (installed) return;
    installed = true;
    previous = XSetErrorHandler([](::Display* display, XErrorEvent* error) -> int {
        if (error->error_code == BadWindow && error->request_code == SendEventRequest) return 0;
        return previous != nullptr ? previous(display, error) : 0;
    });
#endif
}

char whyNot[256];

// Notes why the window did not open, for WhyNotOpened.
Opened NotOpened(const char* why, const char* detail = nullptr) {
    if (detail != nullptr && detail[0] != '\0')
        SDL_snprintf(whyNot, sizeof whyNot, "%s (%s)", why, detail);
    else
        SDL_strlcpy(whyNot, why, sizeof whyNot);
    return Opened::No;
}

}  // namespace

const char* WhyNotOpened() { return whyNot; }

Opened OpenWindow(bool accelerated) {
    constexpr const char* NoDisplay = "zirvanel: no display to open the window on";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, accelerated ? "1" : "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!ChooseDrivers()) return NotOpened(NoDisplay, "no video driver with a screen");
    UseSmallComposeTable();
    IgnoreLateWakeUpErrors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return NotOpened(NoDisplay, SDL_GetError());
    videoUp = true;
    if (!IsScreenDriver(SDL_GetCurrentVideoDriver())) {
        CloseWindow();
        return NotOpened(NoDisplay, "DISPLAY and WAYLAND_DISPLAY name none");
    }
    IgnoreUnusedEvents();

    SDL_Rect usable = {0, 0, ScreenWidth, ScreenHeight};
    const int display = PointerDisplay();
    int scale = StartScale(display, usable);
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    window = SDL_CreateWindow("Zirvanel", centred, centred, ScreenWidth * scale, ScreenHeight * scale,
                              SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        NotOpened("zirvanel: the window cannot be opened", SDL_GetError());
        CloseWindow();
        return Opened::No;
    }
    // The frame the window manager puts around the window must fit the desktop too.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (scale > 1 && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 &&
        (ScreenWidth * scale + left + right > usable.w || ScreenHeight * scale + top + bottom > usable.h)) {
        --scale;
        SDL_SetWindowSize(window, ScreenWidth * scale, ScreenHeight * scale);
        SDL_SetWindowPosition(window, centred, centred);
    }
    // A smaller window shows the whole picture scaled down.
    SDL_SetWindowMinimumSize(window, ScreenWidth / 4, ScreenHeight / 4);
    if (SDL_GetWindowSurface(window) == nullptr) {
        NotOpened("zirvanel: the window cannot be drawn in", SDL_GetError());
        CloseWindow();
        return Opened::NoSurface;
    }
    fullscreen = false;
    SetIcon();
    return Opened::Yes;
}

void CloseWindow() {
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
    if (videoUp) SDL_Quit();
    videoUp = false;
}

SDL_Window* GameWindow() { return window; }

// Back from fullscreen the window gets its old size again explicitly: without a
// window manager SDL would go on believing it still covers the desktop.
void ToggleFullscreen() {
    if (!fullscreen) {
        SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
        SDL_GetWindowPosition(window, &windowedX, &windowedY);
        fullscreenByHand = !HasWindowManager();
    }
    fullscreen = !fullscreen;
    if (fullscreenByHand) {
        SDL_Rect bounds = {0, 0, windowedWidth, windowedHeight};
        if (fullscreen) SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds);
        const int x = fullscreen ? bounds.x : windowedX, y = fullscreen ? bounds.y : windowedY;
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_SetWindowPosition(window, x, y);
    } else {
        SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullscreen) SDL_SetWindowSize(window, windowedWidth, windowedHeight);
    }
    AskRedraw();
}

}  // namespace sdl

