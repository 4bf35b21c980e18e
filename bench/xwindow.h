// What the window benchmarks share: finding the game's window on the X display, where
// its 640x480 picture lies inside it, key presses sent the way a keyboard sends them,
// and a clock.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace bench {

inline double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

// Windows come and go while we look at them; a vanished one is simply not the game's.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The mapped top-level window titled "Zirvanel", or 0.
inline Window FindGameWindow(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (std::strcmp(name, "Zirvanel") == 0) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The picture is scaled by the largest whole factor that fits the window, and centred.
struct Picture {
    int scale = 1;
    int left = 0;
    int top = 0;
};

inline bool ReadPicture(Display* display, Window window, Picture& picture) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    int scale = attributes.width / 640 < attributes.height / 480 ? attributes.width / 640 : attributes.height / 480;
    if (scale < 1) scale = 1;
    picture.scale = scale;
    picture.left = (attributes.width - 640 * scale) / 2;
    picture.top = (attributes.height - 480 * scale) / 2;
    return true;
}

// A press and release of the key, into whatever window has the focus.
inline bool PressKey(Display* display, KeySym symbol) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return true;
}

inline void FocusWindow(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

}  // namespace bench
