// The game's icon at each of its sizes: a star whose six points show the six branch
// colours in equal measure, on a transparent ground, with nothing cut off at the edges.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "screen/graphics.h"
#include "screen/icon.h"

namespace {

int ColourOf(const uint8_t* pixel) {
    for (int c = 0; c < 16; ++c)
        if (PaletteRgb[3 * c] == pixel[0] && PaletteRgb[3 * c + 1] == pixel[1] && PaletteRgb[3 * c + 2] == pixel[2])
            return c;
    return -1;
}

}  // namespace

TEST(Icon, EverySizeIsAWholeStarInTheBranchColours) {
    for (int size : IconSizes) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0xEE);
        DrawIcon(size, rgba.data());
        std::map<int, int> pixels;  // colour, opaque pixels of it
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint8_t* pixel = &rgba[4 * (y * size + x)];
                if (pixel[3] == 0) continue;
                ASSERT_EQ(pixel[3], 255);
                ASSERT_NE(ColourOf(pixel), -1) << "not a colour of the palette at " << x << "," << y;
                ++pixels[ColourOf(pixel)];
                // The star is the same seen in a mirror, its left points' colours on the right.
                const uint8_t* mirror = &rgba[4 * (y * size + size - 1 - x)];
                EXPECT_EQ(mirror[3], 255) << x << "," << y;
            }
        EXPECT_EQ(rgba[3], 0) << "the corner is transparent";
        EXPECT_EQ(pixels.size(), 7u) << "six branch colours and the hexagon's grey";
        for (int colour = 2; colour <= 6; ++colour) EXPECT_EQ(pixels[colour], pixels[1]) << colour;
        EXPECT_GT(pixels[7], pixels[1]);
    }
}
