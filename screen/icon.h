// The game's icon: a small six-pointed star of coloured squares, one square a hole,
// the six points in the colours of the branches that start there and the central
// hexagon in grey, drawn in the screen's palette on a transparent ground. The window,
// the installed menu entry and the page all show it.
#pragma once

#include <cstdint>

// The sizes the icon is made in, smallest first.
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// Draws the icon of size x size pixels into rgba: 4 bytes a pixel (red, green, blue,
// alpha), row by row, alpha 0 or 255. Sizes from 8 to 1024 are drawn; others leave the
// buffer untouched.
void DrawIcon(int size, uint8_t* rgba);
