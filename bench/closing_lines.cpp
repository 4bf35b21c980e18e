// The closing screen's speed in the real window: the game's own ShowClosingScreen runs
// until a key pressed from another X connection after a few seconds, and its lines are
// counted; the same random lines drawn with no key test and nothing shown give the
// speed it is compared with. Lines are counted by wrapping Line at link time.
//   zirvanel_bench_closing [SECONDS]
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "flow/mainloop.h"
#include "screen/graphics.h"
#include "xwindow.h"

namespace {

long long LinesDrawn = 0;

struct Run {
    long long lines;
    double ms;
    double PerSecond() const { return ms > 0 ? 1000.0 * static_cast<double>(lines) / ms : 0; }
};

// The closing screen's drawing, as it stands, with neither key test nor display.
Run DrawReferenceLines(double ms) {
    Randomize();
    const long long first = LinesDrawn;
    const double start = bench::NowMs();
    double now = start;
    do {
        for (int i = 0; i < 256; ++i) {
            int colour = Random(16);
            int x1 = Random(650);
            int y1 = Random(470);
            int x2 = Random(MaxX());
            int y2 = Random(MaxY());
            SetColour(colour);
            Line(x1, y1, x2, y2);
        }
        now = bench::NowMs();
    } while (now - start < ms);
    return {LinesDrawn - first, now - start};
}

// Presses Escape in the game's window after the delay, as a person would.
void PressEscapeLater(double ms, bool& pressed) {
    bench::SleepMs(ms);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    XSetErrorHandler(bench::IgnoreXError);
    const Window window = bench::FindGameWindow(display);
    if (window != 0) {
        bench::FocusWindow(display, window);
        pressed = bench::PressKey(display, XK_Escape);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

}  // namespace

extern "C" void __real__Z4Lineiiii(int x1, int y1, int x2, int y2);
extern "C" void __wrap__Z4Lineiiii(int x1, int y1, int x2, int y2) {
    ++LinesDrawn;
    __real__Z4Lineiiii(x1, y1, x2, y2);
}

int main(int argc, char** argv) {
    const double ms = 1000.0 * (argc > 1 ? std::atof(argv[1]) : 5.0);
    if (ms <= 0) {
        std::fprintf(stderr, "usage: zirvanel_bench_closing [SECONDS]\n");
        return 2;
    }
    XInitThreads();
    if (OpenGraphics() != 0) {
        std::fprintf(stderr, "no window could be opened\n");
        return 1;
    }
    // The window must be up and shown before the clock starts. Something is drawn
    // before each key test so that none of them waits for an event.
    for (const double start = bench::NowMs(); bench::NowMs() - start < 300;) {
        ClearScreen();
        KeyWaiting();
        bench::SleepMs(5);
    }

    const Run before = DrawReferenceLines(ms);

    bool pressed = false;
    std::thread presser(PressEscapeLater, ms, std::ref(pressed));
    const long long first = LinesDrawn;
    const double start = bench::NowMs();
    ShowClosingScreen();
    const Run closing = {LinesDrawn - first, bench::NowMs() - start};
    presser.join();

    const Run after = DrawReferenceLines(closing.ms);
    CloseGraphics();
    if (!pressed) {
        std::fprintf(stderr, "could not press a key in the window\n");
        return 1;
    }
    const Run reference = {before.lines + after.lines, before.ms + after.ms};
    std::printf("closing_lines %lld closing_ms %.1f closing_per_s %.0f reference_lines %lld reference_ms %.1f "
                "reference_per_s %.0f ratio %.3f\n",
                closing.lines, closing.ms, closing.PerSecond(), reference.lines, reference.ms, reference.PerSecond(),
                closing.PerSecond() / reference.PerSecond());
    return 0;
}
