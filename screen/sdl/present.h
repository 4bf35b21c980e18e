// Presenting the game's pictures in the window: the last picture shown, kept for
// redrawing the window; the bands of rows that changed since, drawn and sent to the
// window system alone; and the thread that shows the frames of a drawing loop. The
// backend's routines (screen/sdl/backend.cpp) present and wait through it; the
// window's input (screen/sdl/input.cpp) and its fullscreen toggle
// (screen/sdl/window.cpp) ask it to redraw the window.
//
// The second thread, and its rules:
// - Who hands over: a loop that draws and shows frames with no wait for input between
//   them (the closing screen) hands its frames to a second thread, and goes on drawing
//   while the frame is laid out in the window and copied to the window system. A
//   frame shown before a wait (a key's answer) is shown at once by the game's own
//   thread. A frame counts as a loop's when the game has not waited for input since
//   the frame before it.
// - Where: on X alone. There SDL's window surface is an image in shared memory put by
//   Xlib, which SDL has made safe for threads, and nothing ties a window to the thread
//   that made it. Elsewhere every frame is shown by the game's thread.
// - Who may call what: the two threads never use SDL's video at once. The second
//   thread calls only PresentPicture (and through it the window's surface, the layout
//   and the picture shown); while a frame is in flight, the game's thread calls
//   nothing of SDL's video and touches none of these. Its looks at the input are
//   skipped meanwhile (FrameInFlight; what came in waits in SDL's queue for the next
//   look), and anything else it does with the window (a wait for input, a frame shown
//   at once, closing) first waits until the frame is shown.
// - The hand-over: the frame is copied into the thread's own buffer under the lock,
//   and the thread is woken; the game's thread draws on in its own screen. A new frame
//   first waits for the one before it, so that a window system too slow for the loop
//   holds the loop back and its frames are spaced out.
// - The end: every end of the program closes the window through BackendClose, which
//   stops the thread first (StopPresenting): a frame in flight is shown to its end,
//   the thread is told to stop and joined, and only then is the window destroyed and
//   SDL's video closed. The thread is started by the first hand-over after the window
//   opened, and never outlives the window.
#pragma once

#include <cstdint>

#include "screen/sdl/layout.h"

namespace sdl {

// Called by BackendOpen once the window is open: nothing shown yet, no layout, and the
// second thread allowed when the window is an X one.
void StartPresenting();
// Called by BackendClose: waits for the frame in flight and ends the second thread.
void StopPresenting();
// Shows the whole screen of palette indexes (BackendPresent): handed to the second
// thread in a drawing loop, shown at once otherwise.
void PresentFrame(const uint8_t* pixels);
// Whether a frame handed to the second thread is not shown yet.
bool FrameInFlight();
// Called before a wait for input: waits for the frame in flight, and the next frame
// is a key's answer, shown at once.
void EndDrawingLoop();

// Called by the game's thread when no frame is in flight. The window is redrawn
// whole at the next RedrawIfAsked (after the window events are handled) or frame.
void AskRedraw();
void RedrawIfAsked();
// Lays the picture out for the window's surface as it is now (a resize in the same
// batch of events comes first), asking for a redraw when that moved it; gives the
// layout.
const PictureLayout& FitPicture();

}  // namespace sdl
