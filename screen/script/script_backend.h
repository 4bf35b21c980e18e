// The scripted backend: key presses queued by a test, handed to the game one at a
// time whenever it waits for a key, as a person at the keyboard would press them.
// When the script has no key left and the game waits, the run ends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "screen/backend.h"

// How a scripted run ended: the code the program exited with, the report it wrote.
struct ProgramEnded {
    int code;
    std::string report;
};

// The code of a run that ended because the game waited and the script was empty.
constexpr int ScriptExhausted = -1000;

// Starts a new script: no keys, the graphics layer reset, and a window that opens
// (ScriptFailOpen makes the next OpenGraphics fail instead). The game state is the
// tests' own business: this backend, like every other, never touches it.
void ScriptReset();
void ScriptFailOpen();
// Each byte is one key press, pressed when the game next waits.
void ScriptType(std::string_view presses);
// Characters typed as a window's text input hands them over, from UTF-8: each one the
// game's code page byte, or the byte of a character it lacks.
void ScriptTypeText(std::string_view utf8);
// One key press that gives several bytes (0 then a scan code for an arrow).
void ScriptPress(std::initializer_list<uint8_t> bytes);
void ScriptExtended(uint8_t scanCode);
// Presses of keys of the main block's top row: for each, the code page byte its
// layout types there (0 for none) and the digit of its place, typed[i] with digits[i].
void ScriptTopRow(std::string_view typed, std::string_view digits);
// One press of a mouse button (1 left, 3 right) at x, y of the picture, as the
// window's backend hands it over.
void ScriptClick(int x, int y, int button = 1);
// Several presses that arrive together, before the game reads the first.
void ScriptTypeAhead(std::string_view presses);
// Key presses that come while a computer player thinks or shows its move: the first
// at the game's timedWaits-th timed wait from when it is next, each other at the
// timed wait after the one before. A plain wait for a key takes them as usual.
void ScriptTypeAfterTimedWaits(std::string_view presses, int timedWaits);
// The kept game's number the platform claims for this copy, as a page does (0: the
// file locks share the names out, as in a window).
void ScriptClaimKeptGame(int number);
// The lines the game told beside the picture (on standard error in a window).
const std::vector<std::string>& ScriptToldLines();
// True while the game has asked the backend for text (a name or file dialog).
bool ScriptTextAsked();
// Presses still queued and not yet handed to the game.
int ScriptPressesLeft();
// Called each time the game waits for a key, before the next press is handed over.
void ScriptOnWait(std::function<void()> hook);
// Called at each timed wait (while a computer player thinks or shows its move), before
// the presses due then are handed over: a test may queue some from there.
void ScriptOnTimedWait(std::function<void()> hook);
// Called each time the game looks at the input without waiting; the hook may hand
// over presses there (PushKeyPress, PushPointerPress), as a window does whatever has
// come since the last look.
void ScriptOnPoll(std::function<void()> hook);
// Runs a body of game code (the whole program by default) until it ends; returns
// its exit code, or ScriptExhausted.
ProgramEnded ScriptRun(const std::function<void()>& body);
// Writes the screen as a PNG, for looking at a failed test.
bool WriteScreenPng(const std::string& path);

// ---- A server for online games, played by the test. While it serves, every channel
// the game opens is open at once; each message the game sends is handed to the
// answerer, which may have the server say messages back (ScriptServerSay); they
// arrive in order at the game's next look. Off after ScriptReset: the game then finds
// no server, as a window does.
struct ScriptHeard {
    int channel;
    std::string text;
};
void ScriptServe(std::function<void(const ScriptHeard&)> answerer);
void ScriptServerSay(int channel, std::string_view text);
// The server drops a connection of the game, as a network that fails.
void ScriptServerDrop(int channel);
// Everything the game has sent, in order.
const std::vector<ScriptHeard>& ScriptServerHeard();
// The link the program is opened with (none after ScriptReset).
void ScriptOpenLink(const OnlineLink& link);
// What the game showed beside the picture: the invitations ("name game secret"), the
// seats kept ("game token") and the last status lines.
const std::vector<std::string>& ScriptInvitations();
const std::vector<std::string>& ScriptKeptSeats();
const std::string& ScriptOnlineStatus();
