// The web page: the backend's routines (screen/backend.h) for the game's 640x480
// screen painted on the page's canvas, and the game's waits turned into yields to the
// browser (the program is built with emscripten's asyncify, so a wait here suspends
// the whole call stack). The browser's keys, clicks and taps are the page's input
// (screen/web/input.cpp), turned into key presses exactly as the SDL window turns its
// own.
// The saved games live in a folder of the browser's persistent storage, mounted and
// read back by web/page.js while the program starts: the game touches no file before
// its first picture, which waits for the folder once it is shown. The page's buttons,
// its layout and its end panel are in web/page.js as well, the canvas's pixels between
// whole factors in screen/web/scale.cpp.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/backend.h"
#include "screen/graphics.h"
#include "screen/keymap.h"
#include "screen/web/input.h"

namespace {

// Where the page keeps the saved games (the program's current folder), and the new
// game's template as the page ships it.
constexpr const char* GamesFolder = "/parties";
constexpr const char* ShippedTemplate = "/modele/ZIRVAN2.IND";
constexpr const char* TemplateName = "ZIRVAN2.IND";

// A drawing loop gives the browser its turn at least this often.
constexpr double YieldMilliseconds = 16;

// The last picture shown, to paint only the rows that changed, and its RGBA form.
uint8_t shown[ScreenHeight][ScreenWidth];
uint32_t rgba[ScreenHeight][ScreenWidth];
bool shownValid = false;
double lastYield = 0;
bool folderRead = false;

// Suspends the game until the page's input wakes it.
EM_ASYNC_JS(void, AwaitInput, (), { await new Promise(function(wake) { Module.zirvanelWake = wake; }); Module.zirvanelWake = null; });
// Suspends the game until the page's input wakes it or the milliseconds have passed.
EM_ASYNC_JS(void, AwaitInputFor, (int milliseconds), {
    await new Promise(function(wake) { Module.zirvanelWake = wake; setTimeout(wake, milliseconds); });
    Module.zirvanelWake = null;
});
// Gives the browser one frame: it paints and handles its events meanwhile.
EM_ASYNC_JS(void, AwaitFrame, (), { await new Promise(function(next) { requestAnimationFrame(function() { next(); }); }); });
// Suspends the game until the page has read the saved games' folder back.
EM_ASYNC_JS(void, AwaitFolderRead, (), { await Module.zirvanelFolderRead; });
// Suspends the game for good: the page has shown its end.
EM_ASYNC_JS(void, AwaitNothing, (), { await new Promise(function() {}); });
EM_JS(void, PaintRows, (const uint32_t* pixels, int firstRow, int rowCount), {
    Module.zirvanelPage.paint(pixels, firstRow, rowCount);
});
// The keys, clicks and taps the page kept while the program loaded (web/shell.html),
// handed over once the game can take them: after its first picture, which they follow.
EM_JS(void, TakeKeptInput, (), { if (Module.zirvanelStart.takeKeptInput) Module.zirvanelStart.takeKeptInput(); });
EM_JS(void, AskText, (bool asked), { Module.zirvanelPage.askText(asked); });
// -1 while the browser has not answered the page's lock.
EM_JS(int, ClaimedKeptNumber, (), { return Module.zirvanelKeptNumber === undefined ? -1 : Module.zirvanelKeptNumber | 0; });
EM_JS(void, SayOnPage, (const char* line), { Module.zirvanelPage.say(UTF8ToString(line)); });
EM_JS(void, ShowEnd, (int code, const char* report), {
    Module.zirvanelPage.showEnd(code, UTF8ToString(report));
});

// The new game's template, copied from the page into the games folder when the folder
// has none (the first visit).
void ProvideTemplate() {
    struct stat info;
    if (stat(TemplateName, &info) == 0) return;
    FILE* in = std::fopen(ShippedTemplate, "rb");
    if (in == nullptr) return;
    std::string bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.append(chunk, n);
    std::fclose(in);
    FILE* out = std::fopen(TemplateName, "wb");
    if (out == nullptr) return;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const bool flushed = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !written || !flushed) std::remove(TemplateName);
}

}  // namespace

// Opening the page also readies the games folder: emscripten's runtime starts with a
// umask that would leave every saved game unreadable.
bool BackendOpen() {
    umask(022);
    if (chdir(GamesFolder) != 0) return false;
    ListenToInput();
    shownValid = false;
    lastYield = emscripten_get_now();
    return true;
}

// The page stays as it is: the end panel, or the next run, replaces the picture.
void BackendClose() {}

void BackendPresent(const uint8_t* pixels) {
    int first = 0, last = ScreenHeight - 1;
    if (shownValid) {
        while (first < ScreenHeight && std::memcmp(shown[first], pixels + first * ScreenWidth, ScreenWidth) == 0)
            ++first;
        if (first == ScreenHeight) return;
        while (std::memcmp(shown[last], pixels + last * ScreenWidth, ScreenWidth) == 0) --last;
    }
    uint32_t colours[16];
    for (int c = 0; c < 16; ++c)
        colours[c] = 0xFF000000u | static_cast<uint32_t>(PaletteRgb[3 * c + 2]) << 16 |
                     static_cast<uint32_t>(PaletteRgb[3 * c + 1]) << 8 | PaletteRgb[3 * c];
    for (int y = first; y <= last; ++y) {
        const uint8_t* row = pixels + y * ScreenWidth;
        std::memcpy(shown[y], row, ScreenWidth);
        for (int x = 0; x < ScreenWidth; ++x) rgba[y][x] = colours[row[x] & 15];
    }
    shownValid = true;
    PaintRows(&rgba[0][0], first, last - first + 1);
    // The first picture is shown before the saved games are read back, and nothing
    // after it before they are.
    if (!folderRead) {
        AwaitFolderRead();
        folderRead = true;
        ProvideTemplate();
        TakeKeptInput();
    }
}

// The key events arrive while the game is suspended; a loop that keeps drawing
// suspends itself once a frame so that they can.
void BackendPollKeys() {
    if (emscripten_get_now() - lastYield >= YieldMilliseconds) {
        AwaitFrame();
        lastYield = emscripten_get_now();
    }
}

void BackendWaitKeys() {
    AwaitInput();
    lastYield = emscripten_get_now();
}

void BackendWaitKeysFor(uint32_t milliseconds) {
    AwaitInputFor(static_cast<int>(milliseconds));
    lastYield = emscripten_get_now();
}

uint32_t BackendMilliseconds() { return static_cast<uint32_t>(emscripten_get_now()); }

// The page's text field, shown and focused while the game reads a name or a file name.
void BackendAskText(bool asked) { AskText(asked); }

// The number web/page.js claims with the browser's locks while the program starts.
// The first picture does not wait for it; the wait for the saved games after it does,
// so the game's next question, when it first keeps its game, always has the answer.
int BackendKeptGameNumber() {
    const int number = ClaimedKeptNumber();
    return number >= 0 ? number : KeptNumberLater;
}

// On the status line beside the picture; the page reads UTF-8.
void BackendTell(std::string_view line) { SayOnPage(keymap::ToUtf8(line).c_str()); }

// The report is in the code page; the page reads UTF-8.
void BackendEnd(int code, std::string_view report) {
    const std::string text = keymap::ToUtf8(report);
    ShowEnd(code, text.c_str());
    for (;;) AwaitNothing();
}
