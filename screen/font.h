// The 8x8 glyphs of code page 437: row i of a glyph is byte i, leftmost pixel in the
// most significant bit. Generated at build time (tools/makefont.cpp).
#pragma once

#include <cstdint>

extern const uint8_t FontGlyphs[256][8];
