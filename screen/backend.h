// The few routines that differ from one platform to the next: the SDL window
// (screen/sdl/backend.cpp), the browser page (screen/web/backend.cpp) and the tests'
// key script (screen/script/backend.cpp) each define them once, each from a folder of
// its own, and only the files of screen/sdl/ include SDL, only those of screen/web/
// emscripten. Only the keyboard part of the graphics layer (screen/keys.cpp) calls
// them, but for the entry point's question of the kept game's name and the kept
// game's word when it cannot be written (files/keepgame.cpp). A backend shows pixels and
// turns its platform's input into key presses (PushKeyPress of screen/graphics.h); it
// knows nothing of the game and never touches the game state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The most seat tokens a device keeps for one online game: one a seat.
constexpr int MaxOnlineTokens = 6;

// Called once, by OpenGraphics when the program starts, before anything is shown:
// opens the window or page. False when there is no screen to show the game on; the
// program then ends through EndProgram.
bool BackendOpen();
// Called by CloseGraphics: on every end of the program (EndProgram and FailProgram,
// just before BackendEnd) and after a failed BackendOpen. Closes the window if open;
// a second call does nothing.
void BackendClose();
// Called by the key routines with the whole 640x480 screen of palette indexes, row by
// row: by ReadKey and KeyWaiting just before they wait when something was drawn since
// the last call, and at most at the display's rate while a loop keeps drawing between
// its looks at the keyboard (the closing screen). Shows the picture; the backend keeps
// a copy when it must redraw it later (a resized or exposed window).
void BackendPresent(const uint8_t* pixels);
// Called by KeyWaiting, at most once a millisecond while a loop keeps drawing: turns
// the input that has already arrived into key presses, without waiting. A browser
// backend also gives the page its turn here, so that a drawing loop never freezes it.
void BackendPollKeys();
// Called by ReadKey while no key is queued, and by KeyWaiting when it finds no key a
// second time with nothing drawn in between: sleeps until the next input event and
// turns it into key presses. May return with no key queued (an event that brought
// none); the callers then look again.
void BackendWaitKeys();
// Called by the key routines while the game shows a computer player's move or lets
// it think: sleeps until the next input event or until the milliseconds have passed
// (0: only looks, and gives a browser page its turn), and turns the input into key
// presses. Never spins.
void BackendWaitKeysFor(uint32_t milliseconds);
// Called by the key routines to pace the frames of a drawing loop: milliseconds since
// some fixed start, never going back.
uint32_t BackendMilliseconds();
// Called by the key routines when the game starts reading text (true: a name or a
// file name) and when it stops (false). A page shows its text field meanwhile; a
// window may leave it be.
void BackendAskText(bool asked);
// Called by EndProgram and FailProgram, after BackendClose, as the very last thing
// the program does: ends it with the code. The report (code page 437), when not empty,
// is shown to the user: on standard error, or on the page.
[[noreturn]] void BackendEnd(int code, std::string_view report);
// Called once by the entry point before the game starts: the number of the kept
// game's name (1 for REPRISE.IND, 2 for REPRISE2.IND ...) that the platform has
// claimed for this copy, or 0 when the file locks are to share the names out, or
// KeptNumberLater while the platform's claim is still under way (the page, whose
// browser answers its lock while the first picture is drawn): then it is called again
// when the game first names or writes its kept game, which is never before the first
// picture is shown, and answers for good.
constexpr int KeptNumberLater = -1;
int BackendKeptGameNumber();
// Called when the game has something to tell beside the picture, without drawing:
// one line (code page 437), on standard error, or on the page's status line.
void BackendTell(std::string_view line);

// ---- Online play (flow/online.cpp): the connections to the server the game came
// from, and what the page shows beside the picture. A backend without a server (the
// window for now, the tests' key script, the programs that show nothing) opens none,
// and a game without online seats never calls these.
enum OnlineChannelState : int16_t { OnlineConnecting, OnlineOpen, OnlineClosed };
constexpr int OnlineChannels = 7;  // 0 for creating a game, then one a seat held here
// Begins to open the channel's connection (closing the one it had); false when there
// is no server to ask.
bool BackendOnlineOpen(int channel);
OnlineChannelState BackendOnlineState(int channel);
// Sends one message (UTF-8 JSON) on an open channel; false when it is not open.
bool BackendOnlineSend(int channel, std::string_view text);
// The oldest message received on any channel, without waiting; false when none is.
// A message wakes the waits of the key routines.
bool BackendOnlineReceive(int& channel, std::string& text);
void BackendOnlineClose(int channel);
// The online game the program was opened for (the page's address, a link): its id,
// the watch key when it was opened to watch, and the seat tokens this device keeps
// for it (SecretLength hex digits each). Told once: false on every later call, and
// when it was opened for none.
struct OnlineLink {
    std::string game;
    std::string watch;
    std::string tokens[MaxOnlineTokens];
    int tokenCount = 0;
};
bool BackendOnlineLink(OnlineLink& link);
// A server of online games outside the page: its host, port, and the page's folder
// there (screen/online_link.h reads and writes its addresses).
struct OnlineServer {
    std::string host;  // a name or an address, IPv6 without its brackets
    int port = 0;
    std::string folder = "/";
    bool secure = false;  // https: the WebSocket over TLS (wss)
};
// Called once by the entry point, before the game starts, when the command line names
// a server (--server) or an online game's link: the server the program plays online
// with, and the game it was opened for (empty: none). False when this platform plays
// no online games that way.
bool BackendUseServer(const OnlineServer& server, const OnlineLink& link);
// Keeps the token of a seat this device plays, so that the game's address brings it
// back to the seat later (the page: IndexedDB); it returns once the token is kept.
void BackendKeepSeat(std::string_view game, std::string_view token);
// Beside the picture: the invitation link of a seat played elsewhere (its name in the
// code page, and its token), or with no name the link to watch (with the watch key);
// and the online game's status lines (code page 437, one line each). Clearing takes
// them away.
void BackendShowInvitation(std::string_view name, std::string_view game, std::string_view secret);
void BackendShowOnlineStatus(std::string_view lines);
void BackendClearOnline();
