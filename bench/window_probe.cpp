// Measures the game's window from outside, as a person sees it:
//   first-frame PROGRAM        starts the game, times its first picture, then waits
//                              for the game to end and gives its exit code
//   latency WINDOW N X1 Y1 X2 Y2 KEY...
//                              presses N keys (the KEYs over and over) and times each
//                              until the box X1,Y1..X2,Y2 of the picture changes;
//                              with LATENCY_TIMES naming a file, each time is added
//                              to it, one a line
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xwindow.h"

namespace {

// How long a press may go without a visible change before it counts as lost. The limit is tested
// between grabs, so a wait can overrun it by the length of one grab.
constexpr double GiveUpMs = 2000;

int Usage() {
    std::fprintf(stderr,
                 "usage: zirvanel_bench_window first-frame PROGRAM\n"
                 "       zirvanel_bench_window latency WINDOW PRESSES X1 Y1 X2 Y2 KEY...\n");
    return 2;
}

// The menu panel's light grey at (100, 50) is the first picture the game shows.
bool ShowsStartScreen(Display* display, Window window) {
    bench::Picture picture;
    if (!bench::ReadPicture(display, window, picture)) return false;
    // Picture coordinates become window pixels: at scale 2 with left and top 0, the point (100,
    // 50) is read at (200, 100).
    const int x = picture.left + 100 * picture.scale, y = picture.top + 50 * picture.scale;
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The mask keeps the 24 colour bits, as the bits above them need not be zero in a 32-bit
    // pixel.
    return (pixel & 0xFFFFFF) == 0xAAAAAA;
}

int FirstFrame(Display* display, char* program) {
    // Without close-on-exec the game would inherit this program's X connection across execv.
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    // Taken before the fork, so that creating the process and loading the program count towards
    // both times.
    const double start = bench::NowMs();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        char* arguments[] = {program, nullptr};
        execv(program, arguments);
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which then sees the child end in its polling loop and returns 1.
        _exit(127);
    }
    Window window = 0;
    double mapped = 0;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "the game ended before showing anything\n");
            return 1;
        }
        if (bench::NowMs() - start > 30000) {
            std::fprintf(stderr, "no picture after 30 s\n");
            return 1;
        }
        if (window == 0) {
            window = bench::FindGameWindow(display);
            // The moment the window was first found, so it is as coarse as the polling; the search
            // stops from then on.
            if (window != 0) mapped = bench::NowMs();
        }
        if (window != 0 && ShowsStartScreen(display, window)) break;
        bench::SleepMs(0.1);
    }
    const double shown = bench::NowMs();
    std::printf("pid %d window 0x%lx mapped_ms %.2f first_frame_ms %.2f\n", static_cast<int>(child), window,
                mapped - start, shown - start);
    // The wait below lasts as long as the game runs, so a reader on a pipe would otherwise not get
    // the pid and window until it ended.
    std::fflush(stdout);
    int status = 0;
    waitpid(child, &status, 0);
    // A game ended by a signal gives 128 plus its number, as shells do: signal 15 becomes 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The box of the window that shows the game's box X1,Y1..X2,Y2.
struct Box {
    int x, y, width, height;
};

// The caller must free the image with XDestroyImage, and must expect null when the read fails.
XImage* Grab(Display* display, Window window, const Box& box) {
    return XGetImage(display, window, box.x, box.y, box.width, box.height, AllPlanes, ZPixmap);
}

// Compares raw rows, so both images must have the same size and format; Latency ensures it by
// grabbing the same box of the same window.
bool SameImage(const XImage* a, const XImage* b) {
    return std::memcmp(a->data, b->data, static_cast<size_t>(a->bytes_per_line) * a->height) == 0;
}

// Needs a non-empty list in ascending order, since size() - 1 would wrap round on an empty one.
// With 10 values, p 0.5 gives index 5, the upper of the two middle ones; min keeps p 1.0 inside
// the list.
double Percentile(std::vector<double> sorted, double p) {
    const size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[index];
}

int Latency(Display* display, int argc, char** argv) {
    if (argc < 9) return Usage();
    // Base 0 accepts the 0x form in which first-frame prints the window.
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const int presses = std::atoi(argv[3]);
    const int x1 = std::atoi(argv[4]), y1 = std::atoi(argv[5]), x2 = std::atoi(argv[6]), y2 = std::atoi(argv[7]);
    std::vector<KeySym> keys;
    for (int i = 8; i < argc; ++i) {
        const KeySym symbol = XStringToKeysym(argv[i]);
        if (symbol == NoSymbol) {
            std::fprintf(stderr, "no key named %s\n", argv[i]);
            return 2;
        }
        keys.push_back(symbol);
    }
    bench::Picture picture;
    if (presses <= 0 || !bench::ReadPicture(display, window, picture)) return Usage();
    // Both corners belong to the box, hence the + 1: X1 10 and X2 19 at scale 2 give a width of 20
    // pixels.
    const Box box = {picture.left + x1 * picture.scale, picture.top + y1 * picture.scale,
                     (x2 - x1 + 1) * picture.scale, (y2 - y1 + 1) * picture.scale};
    bench::FocusWindow(display, window);

    std::vector<double> times;
    int lost = 0;
    for (int i = 0; i < presses; ++i) {
        // Grabbed anew for each press, because the previous one has normally changed the box.
        XImage* before = Grab(display, window, box);
        if (before == nullptr) {
            std::fprintf(stderr, "cannot read the window\n");
            return 1;
        }
        const double pressed = bench::NowMs();
        if (!bench::PressKey(display, keys[static_cast<size_t>(i) % keys.size()])) return 1;
        double seen = 0;
        while (seen == 0) {
            XImage* now = Grab(display, window, box);
            // Read after the grab returns, so each time includes the grab that revealed the
            // change.
            const double at = bench::NowMs();
            if (now != nullptr) {
                if (!SameImage(before, now)) seen = at;
                XDestroyImage(now);
            }
            // A change found by a grab that ends past the limit still counts as seen.
            if (seen == 0 && at - pressed > GiveUpMs) break;
        }
        XDestroyImage(before);
        if (seen == 0)
            ++lost;
        else
            times.push_back(seen - pressed);
        // Lets the frame settle before the next press, and the presses fall at all
        // moments of the game's display pacing.
        bench::SleepMs(20 + (i * 7) % 17);
    }
    // Percentile, the mean and sorted.back() below all need at least one time.
    if (times.empty()) {
        std::fprintf(stderr, "no press showed on the screen\n");
        return 1;
    }
    // Appending lets several runs gather in one file; the times go in unsorted, in the order of
    // the presses.
    if (const char* path = std::getenv("LATENCY_TIMES")) {
        if (FILE* file = std::fopen(path, "a")) {
            for (double t : times) std::fprintf(file, "%.4f\n", t);
            std::fclose(file);
        }
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("presses %zu lost %d median_ms %.3f mean_ms %.3f p99_ms %.3f worst_ms %.3f\n", times.size(), lost,
                Percentile(sorted, 0.5), sum / static_cast<double>(times.size()), Percentile(sorted, 0.99),
                sorted.back());
    // One lost press is enough for a failing exit code, though the figures printed cover only the
    // presses that were seen.
    return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    // Xlib's default handler ends the program on a protocol error, which a window closing between
    // two requests can cause.
    XSetErrorHandler(bench::IgnoreXError);
    const std::string command = argv[1];
    int code = 2;
    if (command == "first-frame")
        code = FirstFrame(display, argv[2]);
    else if (command == "latency")
        code = Latency(display, argc, argv);
    else
        Usage();
    XCloseDisplay(display);
    return code;
}
