// The icon is the board in miniature: the star's rows of holes on a triangular
// lattice, each hole a filled square on whole pixels. Small icons show a star with
// fewer holes a point, so that every block stays clear of its neighbours.
#include "screen/icon.h"

#include <cstring>

#include "screen/graphics.h"

namespace {

// The colour of each part of the star, as the pieces stand at the start of a game.
constexpr int TopColour = 1;          // blue
constexpr int UpperLeftColour = 2;    // green
constexpr int LowerLeftColour = 3;    // cyan
constexpr int BottomColour = 4;       // red
constexpr int LowerRightColour = 5;   // magenta
constexpr int UpperRightColour = 6;   // brown
constexpr int HexagonColour = 7;      // light grey

struct IconLayout {
    int size;     // the smallest icon drawn this way
    int points;   // rows of holes in each point (the board has four)
    int across;   // pixels from hole to hole along a row (even: rows sit half a step apart)
    int down;     // pixels from row to row
    int width;    // a block's width: even, so that the star sits in the middle
    int height;   // a block's height
};
constexpr IconLayout IconLayouts[] = {
    {16, 1, 4, 3, 2, 2},       // 13 holes in 14 x 14 pixels
    {32, 2, 4, 3, 2, 2},       // 37 holes in 26 x 26
    {48, 2, 6, 5, 4, 4},       // 37 holes in 40 x 44
    {64, 3, 6, 5, 4, 4},       // 73 holes in 58 x 64
    {128, 4, 8, 7, 6, 6},      // the board's 121 holes in 102 x 118
    {256, 4, 16, 14, 12, 12},  // 121 holes in 204 x 236
};

void FillBlock(uint8_t* rgba, int size, int x, int y, int width, int height, int colour) {
    const uint8_t* rgb = &PaletteRgb[3 * colour];
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            if (row < 0 || row >= size || column < 0 || column >= size) continue;
            uint8_t* pixel = rgba + 4 * (row * size + column);
            pixel[0] = rgb[0];
            pixel[1] = rgb[1];
            pixel[2] = rgb[2];
            pixel[3] = 255;
        }
}

}  // namespace

void DrawIcon(int size, uint8_t* rgba) {
    if (size < IconLayouts[0].size || size > 1024) return;
    IconLayout layout = IconLayouts[0];
    for (const IconLayout& candidate : IconLayouts)
        if (candidate.size <= size) layout = candidate;
    std::memset(rgba, 0, static_cast<size_t>(size) * size * 4);

    const int n = layout.points;
    const int rows = 4 * n + 1;
    const int starWidth = 3 * n * layout.across + layout.width;
    const int starHeight = (rows - 1) * layout.down + layout.height;
    const int left = (size - starWidth) / 2;
    const int top = (size - starHeight) / 2;
    for (int row = 0; row < rows; ++row) {
        // The holes in this row, and those of them in the central hexagon.
        int holes;
        if (row < n) holes = row + 1;
        else if (row <= 2 * n) holes = 4 * n + 1 - row;
        else if (row <= 3 * n) holes = row + 1;
        else holes = rows - row;
        int hexagon = 0;
        if (row >= n && row <= 2 * n) hexagon = row + 1;
        else if (row > 2 * n && row <= 3 * n) hexagon = 4 * n + 1 - row;
        const int sideHoles = (holes - hexagon) / 2;
        // The row's first hole, half a step further in for every hole it lacks.
        const int rowLeft = left + (3 * n + 1 - holes) * layout.across / 2;
        for (int i = 0; i < holes; ++i) {
            int colour = HexagonColour;
            if (row < n) colour = TopColour;
            else if (row > 3 * n) colour = BottomColour;
            else if (i < sideHoles) colour = row < 2 * n ? UpperLeftColour : LowerLeftColour;
            else if (i >= holes - sideHoles) colour = row < 2 * n ? UpperRightColour : LowerRightColour;
            FillBlock(rgba, size, rowLeft + i * layout.across, top + row * layout.down, layout.width, layout.height,
                      colour);
        }
    }
}
