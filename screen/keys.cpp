// The keyboard queue, the pacing of what the backend shows, the random generator and
// the program's end: the part of the layer that sits between the game and a backend.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "screen/backend.h"
#include "screen/frame.h"
#include "screen/layer.h"
#include "screen/pointer.h"

namespace {

constexpr int QueueSize = 1024;
constexpr uint32_t FrameMilliseconds = 16;

uint8_t queue[QueueSize];
// For a byte of a top-row key, the digit of its place; 0 for any other.
uint8_t places[QueueSize];
int queueHead = 0;
int queueCount = 0;
// Set from the start to the end of a name or file dialog.
bool textEntry = false;

bool drawnSinceShown = true;
uint32_t lastShown = 0;
uint32_t lastPolled = 0;
int64_t lastShowMicroseconds = 0;
// A loop that draws between its looks at the keyboard (the closing screen) reads the
// clock only every so many looks: a look that reads it costs about a tenth of a line.
// The count keeps the reads about a millisecond apart: it doubles while the clock has
// not moved between two reads and halves when it has moved by more than a
// millisecond, so a loop that draws slowly still reads it at every look.
constexpr int MostLooksPerClock = 1024;
int looksPerClock = 1;
int looksLeft = 0;
uint32_t lastClock = 0;
// Set when KeyWaiting found nothing and nothing has been drawn or read since: the
// game is polling for a key, so the next call may sleep until something happens.
bool idlePoll = false;

std::minstd_rand generator;

// The window is open: a report that ends the program is shown there first.
bool windowOpen = false;
// The report being shown while the program waits to end with it: should the window
// be closed meanwhile, the program still ends with this code and report.
bool failing = false;
int failingCode = 0;
std::string_view failingReport;

// The saved rectangles not yet put back: a test that stops the game inside a dialog
// (the program itself ends with its process) has them released by the next reset.
uint8_t* rectBuffers[4] = {};

void ShowScreen() {
    const auto start = std::chrono::steady_clock::now();
    BackendPresent(&layer::Screen[0][0]);
    drawnSinceShown = false;
    lastShown = BackendMilliseconds();
    lastShowMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start).count();
}

// A loop that keeps drawing is shown at the display's rate, unless showing a frame
// costs so much (a large window on a slow window system) that it would take more
// than a seventh of the loop's time: then frames are spaced out to keep that share.
bool FrameDue(uint32_t now) {
    const int64_t gap = std::max<int64_t>(FrameMilliseconds, lastShowMicroseconds * 6 / 1000);
    return now - lastShown >= gap;
}

void ShowIfDrawn() {
    if (drawnSinceShown) ShowScreen();
}

}  // namespace

void layer::MarkDrawn() {
    drawnSinceShown = true;
    idlePoll = false;
}

void layer::ResetKeys() {
    queueHead = 0;
    queueCount = 0;
    drawnSinceShown = true;
    lastShown = 0;
    lastPolled = 0;
    lastShowMicroseconds = 0;
    looksPerClock = 1;
    looksLeft = 0;
    lastClock = 0;
    idlePoll = false;
    textEntry = false;
    generator.seed(1);
}

void PushKeyPress(const uint8_t* bytes, int count) {
    if (count <= 0 || queueCount + count > QueueSize) return;  // a full queue drops the press whole
    if (count == 1 && bytes[0] == KeyUnshowable && !textEntry) return;  // a key only where text is typed
    for (int i = 0; i < count; ++i) {
        queue[(queueHead + queueCount) % QueueSize] = bytes[i];
        places[(queueHead + queueCount) % QueueSize] = 0;
        ++queueCount;
    }
}

// Which of the two the press gives is settled when it is read: a key typed ahead
// counts for the wait that takes it.
void PushPlacedKeyPress(uint8_t typed, uint8_t digit) {
    if (digit == 0) {
        if (typed != 0) PushKeyPress(&typed, 1);
        return;
    }
    if (queueCount == QueueSize) return;
    queue[(queueHead + queueCount) % QueueSize] = typed;
    places[(queueHead + queueCount) % QueueSize] = digit;
    ++queueCount;
}

void StartTextEntry() {
    if (textEntry) return;
    textEntry = true;
    BackendAskText(true);
}

void EndTextEntry() {
    if (!textEntry) return;
    textEntry = false;
    BackendAskText(false);
}

namespace {

// Reads the clock, and sets how many looks of a drawing loop pass before the next read.
uint32_t ReadClock() {
    const uint32_t now = BackendMilliseconds();
    const uint32_t moved = now - lastClock;
    if (moved == 0)
        looksPerClock = std::min(2 * looksPerClock, MostLooksPerClock);
    else if (moved > 1)
        looksPerClock = std::max(looksPerClock / 2, 1);
    lastClock = now;
    looksLeft = looksPerClock;
    return now;
}

// After a wait the next look reads the clock: the looks that may pass without it
// belong to the drawing loop before the wait, not to whatever follows it.
void WaitForInput() {
    BackendWaitKeys();
    looksLeft = 0;
}

}  // namespace

bool KeyWaiting() {
    // Between two reads of the clock a drawing loop looks at the queue alone. As after
    // any look that finds nothing, a look with nothing drawn since goes on to wait.
    if (!idlePoll && drawnSinceShown && --looksLeft > 0) {
        if (queueCount > 0) return true;
        idlePoll = true;
        return false;
    }
    // A loop that draws between its looks at the keyboard asks for new input at most
    // once a millisecond: a poll costs the window system a round trip, far more than
    // a line.
    const uint32_t now = ReadClock();
    if (idlePoll || !drawnSinceShown || now != lastPolled) {
        BackendPollKeys();
        lastPolled = now;
    }
    if (queueCount > 0) {
        idlePoll = false;
        return true;
    }
    // A press the poll took in ends a wait for a key or a press just as a key would:
    // sleeping with it queued would leave it there until the next event.
    if (layer::PressWaiting()) return false;
    if (idlePoll) {
        ShowIfDrawn();
        WaitForInput();
        return queueCount > 0;
    }
    if (drawnSinceShown && FrameDue(now)) ShowScreen();
    idlePoll = true;
    return false;
}

bool KeyWaitingWithin(uint32_t milliseconds) {
    idlePoll = false;
    if (queueCount == 0) {
        ShowIfDrawn();
        // A press already waiting ends this wait too: the backend only looks.
        BackendWaitKeysFor(layer::PressWaiting() ? 0 : milliseconds);
        looksLeft = 0;
    }
    return queueCount > 0;
}

void WaitInputWithin(uint32_t milliseconds) {
    ShowIfDrawn();
    BackendWaitKeysFor(milliseconds);
}

uint32_t ElapsedMilliseconds() { return BackendMilliseconds(); }

uint8_t ReadKey() {
    idlePoll = false;
    for (;;) {
        while (queueCount == 0) {
            ShowIfDrawn();
            WaitForInput();
        }
        const uint8_t key = queue[queueHead], digit = places[queueHead];
        queueHead = (queueHead + 1) % QueueSize;
        --queueCount;
        // A top-row key gives its digit, but types its character in text entry; one
        // that types no character of the code page there gives nothing.
        if (digit == 0) return key;
        if (!textEntry) return digit;
        if (key != 0) return key;
    }
}

uint8_t ReadWholeKey() {
    // A click that ends the wait is spent by it and reads as a space, a byte that is no
    // command anywhere.
    if (!WaitKeyOrClick()) return ' ';
    const uint8_t key = ReadKey();
    if (key == KeyExtended) ReadKey();
    return key;
}

int Random(int n) {
    if (n <= 0) return 0;
    return static_cast<int>(generator() % static_cast<uint32_t>(n));
}

void Randomize() {
    auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    generator.seed(static_cast<uint32_t>(ticks) ^ static_cast<uint32_t>(ticks >> 32));
}

int OpenGraphics() {
    layer::ResetDrawing();
    ClearScreen();
    windowOpen = BackendOpen();
    return windowOpen ? 0 : 1;
}

void CloseGraphics() {
    windowOpen = false;
    BackendClose();
}

void EndProgram(int code) {
    CloseGraphics();
    if (failing) BackendEnd(failingCode, failingReport);
    BackendEnd(code, {});
}

// The report in the dialog frame, cut into lines at blanks where it can be, and a
// last line asking for a key.
void ShowReport(std::string_view report) {
    constexpr int Left = 190, Top = 160, LineStep = 10, LastY = 340;
    constexpr int Columns = 31;  // inside the frame's border
    DrawDialogFrame();
    SetColour(15);
    int y = Top;
    while (!report.empty() && y <= LastY) {
        size_t length = report.size();
        if (length > Columns) {
            const size_t blank = report.substr(0, Columns + 1).rfind(' ');
            length = blank != std::string_view::npos && blank > 0 ? blank : Columns;
        }
        DrawText(Left, y, report.substr(0, length));
        report.remove_prefix(length);
        while (!report.empty() && report.front() == ' ') report.remove_prefix(1);
        y += LineStep;
    }
    DrawText(Left, 355, "Appuyez sur une touche");
}

void FailProgram(int code, std::string_view report) {
    if (windowOpen && !failing && !report.empty()) {
        failing = true;
        failingCode = code;
        failingReport = report;
        ShowReport(report);
        ReadWholeKey();
    }
    CloseGraphics();
    BackendEnd(code, report);
}

uint8_t* TakeRectBuffer(int size) {
    void* buffer = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (buffer == nullptr) FailProgram(203, "Erreur 203 : plus de m\x82moire pour sauver l'\x82" "cran");
    for (uint8_t*& slot : rectBuffers)
        if (slot == nullptr) {
            slot = static_cast<uint8_t*>(buffer);
            break;
        }
    return static_cast<uint8_t*>(buffer);
}

void ReleaseRectBuffer(uint8_t* buffer) {
    for (uint8_t*& slot : rectBuffers)
        if (slot == buffer) slot = nullptr;
    std::free(buffer);
}

void ResetGraphicsLayer() {
    windowOpen = false;
    failing = false;
    for (uint8_t*& slot : rectBuffers) {
        std::free(slot);
        slot = nullptr;
    }
    layer::ResetKeys();
    layer::ResetPointer();
    layer::ResetDrawing();
    ClearScreen();
}
