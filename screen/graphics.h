// The graphics and keyboard services the whole game draws and reads through: a
// 640x480 screen of 16 palette colours kept in memory, the keyboard as a queue of PC
// key bytes, line input in a text window, the random generator and the program's end.
// The drawing is done here on the in-memory screen; a backend (screen/backend.h)
// shows it in a window, or replays a key script in the tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/basics.h"

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// Key bytes as a PC keyboard gives them.
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEscape = 27;
constexpr uint8_t KeyExtended = 0;  // first byte of a key without a character
// A character typed in a name or a file name that the code page lacks (an emoji): the
// backends hand it over as this byte, ASCII's SUB, and only while text is asked for.
constexpr uint8_t KeyUnshowable = 26;
constexpr uint8_t KeyUp = 72, KeyLeft = 75, KeyRight = 77, KeyDown = 80;
constexpr uint8_t KeyF1 = 59;       // F1..F10 are 59..68

struct FillPattern {
    uint8_t rows[8];  // row i of the 8x8 tile, most significant bit leftmost
};
extern const FillPattern SolidPattern;
extern const FillPattern CheckerPattern;

// Called once at start-up; 0 on success, another code when no screen can be had.
int OpenGraphics();
// Called before every end of the program; closing twice is harmless.
void CloseGraphics();

void ClearScreen();
void SetColour(int colour);
void SetFillPattern(const FillPattern& pattern, int colour);
// Corners in either order, both included.
void Bar(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);
void Line(int x1, int y1, int x2, int y2);
// Paints only the set pixels of each 8x8 glyph; the first glyph's top left is (x, y).
void DrawText(int x, int y, std::string_view text);

// A saved rectangle holds its width and height ahead of its pixels.
int RectSize(int x1, int y1, int x2, int y2);
void SaveRect(int x1, int y1, int x2, int y2, uint8_t* buffer);
void RestoreRect(int x, int y, const uint8_t* buffer);
// The dialogs' save buffers are the one memory taken while the game runs; when it
// cannot be had the program ends with the runtime's out-of-memory report.
uint8_t* TakeRectBuffer(int size);
void ReleaseRectBuffer(uint8_t* buffer);

int MaxX();
int MaxY();

// True while a key byte is waiting; never consumes it. Called in loops that wait for
// a key; such a loop that draws nothing sleeps until the next event instead of
// spinning, and one that draws (the closing screen) is shown at the display's rate.
bool KeyWaiting();
// True when a key byte is waiting, or arrives within the milliseconds (0: only looks);
// what was drawn is shown first. For a game that must go on meanwhile: the turn of a
// computer player, who thinks and shows its move between two looks.
bool KeyWaitingWithin(uint32_t milliseconds);
// Shows what was drawn and sleeps until the next input or the milliseconds have passed,
// whatever keys are waiting: a wait for something else than a key (the online server).
void WaitInputWithin(uint32_t milliseconds);
// Milliseconds since some fixed start, never going back: the pace of a computer
// player's move.
uint32_t ElapsedMilliseconds();
// Waits for a key byte and returns it; a key without a character gives 0, then its
// second byte on the next call.
uint8_t ReadKey();
// Waits for a key and takes it whole: the first byte is returned, and when it is 0
// (a key without a character) its second byte is read and dropped too. Every wait
// that ends on one key goes through this, so such a key never acts twice. A click
// ends the wait too: it is spent, and a space comes back.
uint8_t ReadWholeKey();

// Line input in 8x16 character cells counted from 1.
void SetTextWindow(int column1, int row1, int column2, int row2);
void ClearTextWindow();
// Echoes at the input position, Backspace removes the last character, Enter ends the
// line, which comes back cut to maxLength bytes.
Text<255> ReadLine(int maxLength);
// True when characters the code page lacks were typed in the line ReadLine read last:
// they are not in the line, which is not what the player typed.
bool LineLostCharacters();

int Random(int n);
void Randomize();

// Shows a report (a file that cannot be read) in the dialog frame, with a last line
// asking for a key, which the caller then reads.
void ShowReport(std::string_view report);

// The only ways the program ends. EndProgram closes the screen and exits with code;
// FailProgram shows the report in the dialog frame until a key is pressed (when the
// window is open), then closes the screen, writes the report to standard error and
// exits with code. The scripted backend intercepts both.
[[noreturn]] void EndProgram(int code);
[[noreturn]] void FailProgram(int code, std::string_view report);

// The in-memory screen, for the backends and the tests.
uint8_t ScreenPixel(int x, int y);
const uint8_t* ScreenPixels();
// The palette's RGB values, colour c at 3c..3c+2.
extern const uint8_t PaletteRgb[48];

// Called by a backend when key bytes arrive: one key press, one call.
void PushKeyPress(const uint8_t* bytes, int count);
// Called by a backend for a key of the main block's top row: the code page byte its
// layout types there (0 when the code page lacks it) and the digit of its place
// ('0'..'9'). Where the game waits for a command key or a digit the press gives the
// digit; in text entry, the typed byte, or nothing without one.
void PushPlacedKeyPress(uint8_t typed, uint8_t digit);
// The name and file dialogs, from their start to their end: the game reads text, and
// the backend offers its way of typing it (the page's text field).
void StartTextEntry();
void EndTextEntry();
// Puts the layer back to its start-up state (key queue, settings, screen).
void ResetGraphicsLayer();
