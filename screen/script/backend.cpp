// The scripted backend the tests run the game on: no window, key presses taken from a
// script, and the program's end turned into a return to the test.
#include <png.h>

#include <array>
#include <cstdio>
#include <functional>
#include <deque>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/graphics.h"
#include "screen/keymap.h"
#include "screen/pointer.h"
#include "screen/script/script_backend.h"

namespace {

// A key press's bytes, a press of a mouse button (button 1 or 3) at x, y, or a key
// of the top row (the byte its layout types, and its digit).
struct Press {
    // Left empty for a click or a typed character. A top-row press uses bytes[0] alone, and a
    // plain key press hands all its bytes over in one call.
    std::vector<uint8_t> bytes;
    int x = 0, y = 0, button = 0;
    uint8_t digit = 0;
    uint32_t character = 0;  // a character typed, as a window's text input gives it
};
// Presses that arrive together; those of a group with a count of timed waits also
// arrive at that many-th timed wait of the game (a computer player's turn).
struct Group {
    std::vector<Press> presses;
    // Negative means no timed wait releases the group. Otherwise BackendWaitKeysFor counts it
    // down, but only while the group is at the front of the script.
    int timedWaits = -1;
};

std::deque<Group> script;
std::function<void()> waitHook;
std::function<void()> timedWaitHook;
std::function<void()> pollHook;
bool failOpen = false;
int claimedKeptNumber = 0;
std::vector<std::string> told;
bool textAsked = false;
uint32_t scriptClock = 0;
// Looks since the last plain wait or late press; a timed wait does not reset it.
int pollsSinceWait = 0;

// A loop that keeps drawing without waiting (the closing screen) gets the next press
// after this many looks at the keyboard, as a person who presses a key at some point.
constexpr int PollsBeforeLatePress = 200;

// Hands the front group to the game's input. An empty script throws instead, which unwinds the
// game's code up to ScriptRun, so game code in between must let ProgramEnded through.
void ReleaseNextGroup() {
    if (script.empty()) throw ProgramEnded{ScriptExhausted, {}};
    Group group = std::move(script.front());
    script.pop_front();
    for (const Press& press : group.presses) {
        // The first non-zero field decides the kind of press, so the order matters: a top-row
        // press also has bytes and must be tested before the plain key press.
        if (press.character != 0)
            keymap::PushTypedCharacter(press.character);
        else if (press.button != 0)
            PushPointerPress(press.x, press.y, press.button);
        else if (press.digit != 0)
            PushPlacedKeyPress(press.bytes[0], press.digit);
        else
            PushKeyPress(press.bytes.data(), static_cast<int>(press.bytes.size()));
    }
}

// The test's server of online games.
bool serving = false;
std::function<void(const ScriptHeard&)> answerer;
std::array<bool, OnlineChannels> channelOpen{};  // by channel 0..
// Messages wait here even when their channel is closed; BackendOnlineReceive sorts those out.
std::deque<ScriptHeard> toGame;
std::vector<ScriptHeard> heard;
OnlineLink openedLink;
std::vector<std::string> invitations, keptSeats;
std::string onlineStatus;

bool IsChannel(int channel) { return channel >= 0 && channel < OnlineChannels; }

}  // namespace

void ScriptServe(std::function<void(const ScriptHeard&)> answer) {
    serving = true;
    answerer = std::move(answer);
}
void ScriptServerSay(int channel, std::string_view text) { toGame.push_back({channel, std::string(text)}); }
// Only marks the channel closed. Messages still queued for it are thrown away if the game comes to
// them while it is closed.
void ScriptServerDrop(int channel) { BackendOnlineClose(channel); }
const std::vector<ScriptHeard>& ScriptServerHeard() { return heard; }
void ScriptOpenLink(const OnlineLink& link) { openedLink = link; }
const std::vector<std::string>& ScriptInvitations() { return invitations; }
const std::vector<std::string>& ScriptKeptSeats() { return keptSeats; }
const std::string& ScriptOnlineStatus() { return onlineStatus; }

bool BackendOnlineOpen(int channel) {
    if (!serving || !IsChannel(channel)) return false;
    BackendOnlineClose(channel);
    channelOpen.at(static_cast<size_t>(channel)) = true;
    return true;
}
OnlineChannelState BackendOnlineState(int channel) {
    // The range test comes first, so a channel number out of range reads as closed and at() is not
    // reached.
    return IsChannel(channel) && channelOpen.at(static_cast<size_t>(channel)) ? OnlineOpen : OnlineClosed;
}
bool BackendOnlineSend(int channel, std::string_view text) {
    if (BackendOnlineState(channel) != OnlineOpen) return false;
    heard.push_back({channel, std::string(text)});
    // The answerer gets a reference into heard. ScriptServerSay is fine to call from it because
    // that appends to toGame; appending to heard meanwhile could move the element away.
    if (answerer) answerer(heard.back());
    return true;
}
bool BackendOnlineReceive(int& channel, std::string& text) {
    // Skips past closed channels within one call: with a message for a closed channel ahead of one
    // for an open channel, the first is lost and the second returned.
    while (!toGame.empty()) {
        ScriptHeard next = std::move(toGame.front());
        toGame.pop_front();
        if (BackendOnlineState(next.channel) != OnlineOpen) continue;  // said on a closed channel
        channel = next.channel;
        text = std::move(next.text);
        return true;
    }
    return false;
}
void BackendOnlineClose(int channel) {
    if (IsChannel(channel)) channelOpen.at(static_cast<size_t>(channel)) = false;
}
bool BackendOnlineLink(OnlineLink& link) {
    link = openedLink;
    // The link is handed over once; later calls find it cleared until ScriptOpenLink sets another.
    openedLink = {};
    return !link.game.empty();
}
bool BackendUseServer(const OnlineServer&, const OnlineLink&) { return false; }
void BackendKeepSeat(std::string_view game, std::string_view token) {
    keptSeats.push_back(std::string(game) + " " + std::string(token));
}
void BackendShowInvitation(std::string_view name, std::string_view game, std::string_view secret) {
    invitations.push_back(std::string(name) + " " + std::string(game) + " " + std::string(secret));
}
void BackendShowOnlineStatus(std::string_view lines) { onlineStatus = lines; }
// Kept seats and the opened link survive this; ScriptReset clears them.
void BackendClearOnline() {
    invitations.clear();
    onlineStatus.clear();
}

bool BackendOpen() { return !failOpen; }
void BackendClose() {}
// Time here is only counted, never measured, so runs repeat exactly. Drawing and polling each move
// the clock on by one, so a loop that draws or polls until a given time still gets there.
void BackendPresent(const uint8_t*) { scriptClock += 1; }

void BackendPollKeys() {
    scriptClock += 1;
    if (pollHook) pollHook();
    // The 200th look releases a group, whatever its count of timed waits. With the script empty it
    // throws, which also ends a loop that would poll for ever.
    if (++pollsSinceWait >= PollsBeforeLatePress) {
        pollsSinceWait = 0;
        ReleaseNextGroup();
    }
}

void BackendWaitKeysFor(uint32_t milliseconds) {
    // A wait of 0 still counts as 1, so the clock moves at each call.
    scriptClock += milliseconds > 0 ? milliseconds : 1;
    if (timedWaitHook) timedWaitHook();
    // The script is read after the hook, so presses queued there can be due at once. A count of 3
    // goes to 2, 1, then 0, and the group is released at the third wait. Unlike a plain wait, an
    // empty script does not end the run here.
    if (!script.empty() && script.front().timedWaits >= 0 && --script.front().timedWaits <= 0) ReleaseNextGroup();
}

void BackendWaitKeys() {
    pollsSinceWait = 0;
    scriptClock += 17;
    if (waitHook) waitHook();
    // Comes after the hook, so a hook can still queue a press for an otherwise empty script. It
    // takes the front group even if its timed waits are not up.
    ReleaseNextGroup();
}

uint32_t BackendMilliseconds() { return scriptClock; }

void BackendAskText(bool asked) { textAsked = asked; }

int BackendKeptGameNumber() { return claimedKeptNumber; }
void BackendTell(std::string_view line) { told.emplace_back(line); }

// Leaves by exception rather than exiting the process, so it never returns to the game, and the
// destructors of the game's local objects run on the way to ScriptRun.
void BackendEnd(int code, std::string_view report) { throw ProgramEnded{code, std::string(report)}; }

// All this state is global and outlives a test, so any variable added above must be cleared here
// too or it leaks into the next script.
void ScriptReset() {
    script.clear();
    waitHook = nullptr;
    timedWaitHook = nullptr;
    pollHook = nullptr;
    failOpen = false;
    claimedKeptNumber = 0;
    told.clear();
    textAsked = false;
    scriptClock = 0;
    pollsSinceWait = 0;
    serving = false;
    answerer = nullptr;
    channelOpen = {};
    toGame.clear();
    heard.clear();
    openedLink = {};
    invitations.clear();
    keptSeats.clear();
    onlineStatus.clear();
    ResetGraphicsLayer();
}

void ScriptFailOpen() { failOpen = true; }

void ScriptType(std::string_view presses) {
    // One group for each byte, so "ab" takes two waits, where ScriptTypeAhead would deliver both
    // at one.
    for (char c : presses) script.push_back(Group{{Press{{static_cast<uint8_t>(c)}}}});
}

void ScriptTypeText(std::string_view utf8) {
    // A string_view need not end in a zero byte, which the loop below relies on to stop, hence the
    // copy. NextCharacter moves the pointer on.
    const std::string text(utf8);
    for (const char* at = text.c_str(); *at != '\0';) {
        Press press;
        press.character = keymap::NextCharacter(at);
        // A carriage return is sent as the Enter key's byte instead of as typed text.
        if (press.character == '\r') press = Press{{KeyEnter}};
        script.push_back(Group{{press}});
    }
}

void ScriptPress(std::initializer_list<uint8_t> bytes) { script.push_back(Group{{Press{bytes}}}); }

void ScriptClick(int x, int y, int button) { script.push_back(Group{{Press{{}, x, y, button}}}); }

void ScriptExtended(uint8_t scanCode) { ScriptPress({0, scanCode}); }

void ScriptTopRow(std::string_view typed, std::string_view digits) {
    // Stops at the shorter string: two typed bytes with three digits give two presses.
    for (size_t i = 0; i < typed.size() && i < digits.size(); ++i) {
        Press press{{static_cast<uint8_t>(typed[i])}};
        press.digit = static_cast<uint8_t>(digits[i]);
        script.push_back(Group{{press}});
    }
}

bool ScriptTextAsked() { return textAsked; }

void ScriptClaimKeptGame(int number) { claimedKeptNumber = number; }
const std::vector<std::string>& ScriptToldLines() { return told; }

void ScriptTypeAhead(std::string_view presses) {
    Group group;
    // All presses share one group, so a single wait releases them together. An empty string still
    // queues a group, which uses up a wait and gives no key.
    for (char c : presses) group.presses.push_back(Press{{static_cast<uint8_t>(c)}});
    script.push_back(std::move(group));
}

void ScriptTypeAfterTimedWaits(std::string_view presses, int timedWaits) {
    for (char c : presses) {
        script.push_back(Group{{Press{{static_cast<uint8_t>(c)}}}, timedWaits});
        // With "ab" and 3, a comes at the third timed wait and b at the fourth, since b starts
        // counting only once a is gone.
        timedWaits = 1;
    }
}

int ScriptPressesLeft() {
    int n = 0;
    // Counts presses, not groups: "ab" typed ahead counts as two though one wait delivers both.
    for (const Group& g : script) n += static_cast<int>(g.presses.size());
    return n;
}

void ScriptOnWait(std::function<void()> hook) { waitHook = std::move(hook); }
void ScriptOnTimedWait(std::function<void()> hook) { timedWaitHook = std::move(hook); }

void ScriptOnPoll(std::function<void()> hook) { pollHook = std::move(hook); }

// Catches ProgramEnded alone; other exceptions reach the test. A body that simply returns gives
// the same code as an exhausted script, and only the report "returned" tells them apart.
ProgramEnded ScriptRun(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramEnded& ended) {
        return ended;
    }
    return ProgramEnded{ScriptExhausted, "returned"};
}

bool WriteScreenPng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error in the calls below by jumping back to this setjmp, which then gives
    // non-zero and leads to the cleanup. The null tests come first because png_jmpbuf needs a
    // valid png.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(ScreenWidth * 3);
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            // The mask keeps the index within 16 colours of three bytes each: colour 5 starts at
            // byte 15.
            const uint8_t* rgb = &PaletteRgb[3 * (ScreenPixel(x, y) & 15)];
            row[3 * x] = rgb[0];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[2];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show only here.
    return std::fclose(file) == 0;
}
