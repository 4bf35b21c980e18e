// Where the 640x480 picture lies in the window and how it is scaled there: plain
// arithmetic on rows and columns, with no window behind it, so that the tests check
// it as it is. The window's presenting (screen/sdl/present.cpp) lays the picture out
// for the window's surface and draws through it into the surface's pixels; the
// window's input (screen/sdl/input.cpp) places a button press on the picture with it.
//
// The picture fills the largest 4:3 area of the window, centred, with black around
// it. At a whole factor each picture pixel is an even square block. Between whole
// factors the picture is as if blown up by the next whole factor and brought down to
// the area with linear filtering: blocks stay sharp, and only the window pixels that
// straddle two picture pixels mix their colours.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/graphics.h"

namespace sdl {

// A window column (or row) of the area: the picture column it shows, and the weight
// out of 256 of the next column mixed in.
struct Tap {
    uint16_t source;
    uint16_t weight;
};

struct PictureLayout {
    int surfaceWidth = 0, surfaceHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;  // the area, in window pixels
    int scale = 0;                                 // the whole factor, or 0 between factors
    std::vector<Tap> columnTaps, rowTaps;          // one a window column (row) of the area
};

// A rectangle of window pixels.
struct WindowBox {
    int x = 0, y = 0, w = 0, h = 0;
};

// The colours of the window's pixel format: each palette colour as a pixel, twice in
// a pair for two pixels at once, and the shifts and alpha to build mixed ones.
struct PixelColours {
    uint32_t pure[16];
    uint64_t pairs[16];
    int rShift, gShift, bShift;
    uint32_t alpha;
};

// The taps of a window span of size pixels showing pictureSize picture pixels.
void MakeTaps(std::vector<Tap>& taps, int size, int pictureSize);
// Lays the picture out in a surface of the given size; true when that changed it.
bool PlacePicture(PictureLayout& layout, int surfaceWidth, int surfaceHeight);
// The window rectangle that the picture's rows first..end-1 and columns left..right-1
// cover; empty when they cover none.
WindowBox PictureBox(const PictureLayout& layout, int first, int end, int left, int right);
// The picture pixel under window pixel x, y: false when it is outside the picture.
bool PicturePoint(const PictureLayout& layout, int windowX, int windowY, int& x, int& y);
// Draws the picture's rows first..end-1 and columns left..right-1 into a surface of
// 32-bit pixels (pitch bytes a row), and gives the window rectangle they cover.
WindowBox DrawPictureBox(const PictureLayout& layout, const uint8_t (&picture)[ScreenHeight][ScreenWidth],
                         uint8_t* pixels, int pitch, const PixelColours& colours, int first, int end, int left,
                         int right);

}  // namespace sdl
