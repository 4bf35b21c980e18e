// The picture's place and scale in the window, and its drawing into the window's
// pixels through them (see screen/sdl/layout.h).
#include "screen/sdl/layout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sdl {

namespace {

// The picture's rows (or columns) first..end-1 cover these window rows of the area.
void WindowSpan(const std::vector<Tap>& taps, int first, int end, int& windowFirst, int& windowEnd) {
    // The span starts out empty and stays so when no tap reads first..end-1. That happens in a
    // much reduced picture: 640 columns shown in 160 window pixels are read at 1 and 2, then at 5
    // and 6, so columns 3 and 4 show nowhere.
    windowFirst = static_cast<int>(taps.size());
    windowEnd = 0;
    for (int i = 0; i < static_cast<int>(taps.size()); ++i) {
        const int a = taps[static_cast<size_t>(i)].source;
        // A tap with a weight mixes in the next picture pixel as well, so a change to that one
        // alone must still redraw this window pixel.
        const int b = taps[static_cast<size_t>(i)].weight > 0 ? a + 1 : a;
        if (b >= first && a < end) {
            windowFirst = std::min(windowFirst, i);
            windowEnd = i + 1;
        }
    }
}

// Window pixels columnFirst..columnEnd-1 of the area's row y, between whole factors.
void DrawMixedRow(const PictureLayout& layout, const uint8_t (&picture)[ScreenHeight][ScreenWidth], uint32_t* out,
                  int y, int columnFirst, int columnEnd, const PixelColours& colours) {
    const Tap row = layout.rowTaps[static_cast<size_t>(y)];
    const uint8_t* upper = picture[row.source];
    // The last picture row has none below it and serves as its own neighbour, which keeps the read
    // inside the picture.
    const uint8_t* lower = picture[std::min(row.source + 1, ScreenHeight - 1)];
    for (int x = columnFirst; x < columnEnd; ++x) {
        const Tap column = layout.columnTaps[static_cast<size_t>(x)];
        const int next = std::min(column.source + 1, ScreenWidth - 1);
        if (row.weight == 0 && column.weight == 0) {
            *out++ = colours.pure[upper[column.source] & 15];
            continue;
        }
        // Four picture pixels mixed by the two weights, channel by channel.
        const uint8_t* a = &PaletteRgb[3 * (upper[column.source] & 15)];
        const uint8_t* b = &PaletteRgb[3 * (upper[next] & 15)];
        const uint8_t* c = &PaletteRgb[3 * (lower[column.source] & 15)];
        const uint8_t* d = &PaletteRgb[3 * (lower[next] & 15)];
        const int wx = column.weight, wy = row.weight;
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            const int top = a[i] * (256 - wx) + b[i] * wx;
            const int bottom = c[i] * (256 - wx) + d[i] * wx;
            // Each pair of weights adds up to 256, so the sum is 65536 times the channel's value,
            // and 32768 rounds it to the nearest. With top 0, bottom 255 * 256 and wy 128 this
            // gives 8388608 >> 16 = 128.
            channel[i] = (top * (256 - wy) + bottom * wy + 32768) >> 16;
        }
        *out++ = (static_cast<uint32_t>(channel[0]) << colours.rShift) |
                 (static_cast<uint32_t>(channel[1]) << colours.gShift) |
                 (static_cast<uint32_t>(channel[2]) << colours.bShift) | colours.alpha;
    }
}

}  // namespace

// Samples the picture as if it were first blown up by a whole factor, so that only window pixels
// on a seam between two picture pixels are mixed when enlarging. For 640 in 960 the factor is 2
// and the ratio 1280 / 960: window pixel 0 falls at 0.17, inside picture pixel 0; pixel 1 falls at
// 1.5, on the seam, and gets source 0 with weight 128; pixel 2 falls at 2.83, inside picture pixel
// 1.
void MakeTaps(std::vector<Tap>& taps, int size, int pictureSize) {
    taps.resize(static_cast<size_t>(size));
    const int factor = (size + pictureSize - 1) / pictureSize;  // the next whole factor
    const double ratio = static_cast<double>(factor) * pictureSize / size;
    const int lastBig = factor * pictureSize - 1;
    for (int i = 0; i < size; ++i) {
        // The centre of window pixel i in the blown-up picture, and the two blown-up
        // pixels either side of it.
        double u = (i + 0.5) * ratio - 0.5;
        u = std::clamp(u, 0.0, static_cast<double>(lastBig));
        const int below = std::min(static_cast<int>(u), lastBig);
        // At the last blown-up pixel both neighbours are the same one, so the weight stays 0
        // there.
        const int above = std::min(below + 1, lastBig);
        const int source = below / factor;
        int weight = 0;
        if (above / factor != source) weight = static_cast<int>((u - below) * 256 + 0.5);
        taps[static_cast<size_t>(i)] = {static_cast<uint16_t>(source), static_cast<uint16_t>(std::min(weight, 256))};
    }
}

// Fits the largest 4:3 area into the surface and centres it; false when that size is already laid
// out. 1280x1024 gives 1280x960 at top 32 with scale 2; 1920x1080 gives 1440x1080 at left 240,
// which has no whole scale and is drawn through the taps.
bool PlacePicture(PictureLayout& layout, int surfaceWidth, int surfaceHeight) {
    if (surfaceWidth == layout.surfaceWidth && surfaceHeight == layout.surfaceHeight) return false;
    // Filled from a fresh layout, so that no whole scale of the former size survives into one that
    // has none.
    PictureLayout l;
    l.surfaceWidth = surfaceWidth;
    l.surfaceHeight = surfaceHeight;
    if (static_cast<long long>(surfaceWidth) * 3 <= static_cast<long long>(surfaceHeight) * 4) {
        l.width = surfaceWidth;
        l.height = surfaceWidth * 3 / 4;
    } else {
        l.height = surfaceHeight;
        l.width = surfaceHeight * 4 / 3;
    }
    // A surface one pixel wide would get 1 * 3 / 4 = 0 rows; both directions keep at least one
    // tap.
    l.width = std::max(l.width, 1);
    l.height = std::max(l.height, 1);
    if (l.width % ScreenWidth == 0 && l.height == l.width / ScreenWidth * ScreenHeight) l.scale = l.width / ScreenWidth;
    l.left = (surfaceWidth - l.width) / 2;
    l.top = (surfaceHeight - l.height) / 2;
    MakeTaps(l.columnTaps, l.width, ScreenWidth);
    MakeTaps(l.rowTaps, l.height, ScreenHeight);
    layout = std::move(l);
    return true;
}

// Between whole factors the boxes of neighbouring picture parts can overlap, since a mixed window
// pixel belongs to both.
WindowBox PictureBox(const PictureLayout& layout, int first, int end, int left, int right) {
    int rowFirst, rowEnd, columnFirst, columnEnd;
    if (layout.scale > 0) {
        rowFirst = first * layout.scale;
        rowEnd = end * layout.scale;
        columnFirst = left * layout.scale;
        columnEnd = right * layout.scale;
    } else {
        WindowSpan(layout.rowTaps, first, end, rowFirst, rowEnd);
        WindowSpan(layout.columnTaps, left, right, columnFirst, columnEnd);
    }
    if (rowFirst >= rowEnd || columnFirst >= columnEnd) return {};
    return {layout.left + columnFirst, layout.top + rowFirst, columnEnd - columnFirst, rowEnd - rowFirst};
}

bool PicturePoint(const PictureLayout& layout, int windowX, int windowY, int& x, int& y) {
    if (layout.width <= 0 || layout.height <= 0) return false;
    const int areaX = windowX - layout.left, areaY = windowY - layout.top;
    // Negative offsets are refused before the division, which rounds towards zero and would put a
    // point just left of the picture in column 0.
    if (areaX < 0 || areaY < 0 || areaX >= layout.width || areaY >= layout.height) return false;
    x = areaX * ScreenWidth / layout.width;
    y = areaY * ScreenHeight / layout.height;
    return true;
}

WindowBox DrawPictureBox(const PictureLayout& layout, const uint8_t (&picture)[ScreenHeight][ScreenWidth],
                         uint8_t* pixels, int pitch, const PixelColours& colours, int first, int end, int left,
                         int right) {
    const WindowBox box = PictureBox(layout, first, end, left, right);
    if (box.w <= 0) return box;
    auto rowStart = [&](int windowY) {
        // The pitch counts bytes, so the row is found before the cast to pixels.
        return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(windowY) * pitch) + box.x;
    };
    const int scale = layout.scale;
    if (scale > 0) {
        for (int y = first; y < end; ++y) {
            uint32_t* row = rowStart(layout.top + y * scale);
            uint32_t* out = row;
            if (scale == 2) {
                // The usual scale, done a pixel pair at a time.
                for (int x = left; x < right; ++x) {
                    // One picture pixel fills two window pixels; memcpy because out need not be
                    // aligned for 64 bits.
                    std::memcpy(out, &colours.pairs[picture[y][x] & 15], sizeof(uint64_t));
                    out += 2;
                }
            } else {
                for (int x = left; x < right; ++x) {
                    const uint32_t colour = colours.pure[picture[y][x] & 15];
                    for (int i = 0; i < scale; ++i) *out++ = colour;
                }
            }
            const size_t bytes = static_cast<size_t>(out - row) * sizeof(uint32_t);
            // The other window rows of this picture row are copies of the first, over the drawn
            // columns only.
            for (int i = 1; i < scale; ++i)
                std::memcpy(reinterpret_cast<uint8_t*>(row) + static_cast<ptrdiff_t>(i) * pitch, row, bytes);
        }
    } else {
        // The taps count from the picture area's edge, the box from the window's.
        const int columnFirst = box.x - layout.left;
        for (int y = box.y - layout.top; y < box.y - layout.top + box.h; ++y)
            DrawMixedRow(layout, picture, rowStart(layout.top + y), y, columnFirst, columnFirst + box.w, colours);
    }
    return box;
}

}  // namespace sdl
