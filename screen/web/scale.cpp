// The picture on the page's canvas between whole factors, drawn as the window draws it:
// as if blown up by the next whole factor and brought down to the canvas with linear
// filtering, so that blocks stay sharp and only the canvas pixels that straddle two
// picture pixels mix their colours. web/page.js lays the canvas out, draws the whole
// factors itself and puts these pixels on the canvas; they are worked out here, at the
// speed of compiled code, from the page's very first frame.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "screen/graphics.h"

namespace {

// One canvas column (or row): the picture column it shows, and the weight out of 256
// of the next column mixed in.
struct ScaleTap {
    int source;
    int weight;
};

std::vector<ScaleTap> columnTaps, rowTaps;
std::vector<uint32_t> canvasPixels;  // RGBA, row by row

void MakeTaps(std::vector<ScaleTap>& taps, int size, int pictureSize) {
    const int factor = (size + pictureSize - 1) / pictureSize;  // the next whole factor
    const double ratio = static_cast<double>(factor * pictureSize) / size;
    const int lastBig = factor * pictureSize - 1;
    taps.resize(size);
    for (int i = 0; i < size; ++i) {
        // The centre of canvas pixel i in the blown-up picture, and the two blown-up
        // pixels either side of it.
        const double u = std::min(std::max((i + 0.5) * ratio - 0.5, 0.0), static_cast<double>(lastBig));
        const int below = std::min(static_cast<int>(std::floor(u)), lastBig);
        const int above = std::min(below + 1, lastBig);
        taps[i].source = below / factor;
        taps[i].weight = above / factor != taps[i].source
                             ? std::min(static_cast<int>(std::floor((u - below) * 256 + 0.5)), 256)
                             : 0;
    }
}

// Four RGBA colours mixed by the two weights, channel by channel.
uint32_t MixColours(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int wx, int wy) {
    uint32_t mixed = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const int top = static_cast<int>((a >> shift) & 255) * (256 - wx) + static_cast<int>((b >> shift) & 255) * wx;
        const int bottom = static_cast<int>((c >> shift) & 255) * (256 - wx) + static_cast<int>((d >> shift) & 255) * wx;
        mixed |= static_cast<uint32_t>((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    return mixed;
}

}  // namespace

// The canvas's size: its pixels, width by height RGBA, where WebScaleRows leaves them.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t* WebScaleTo(int width, int height) {
    MakeTaps(columnTaps, width, ScreenWidth);
    MakeTaps(rowTaps, height, ScreenHeight);
    canvasPixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return canvasPixels.data();
}

// Works out the canvas rows that show the picture's rows first..first+count-1 (RGBA,
// row by row); returns the first of them times 65536 plus the one after the last, or 0
// when none does.
extern "C" EMSCRIPTEN_KEEPALIVE int WebScaleRows(const uint32_t* picture, int first, int count) {
    const int width = static_cast<int>(columnTaps.size()), height = static_cast<int>(rowTaps.size());
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const int a = rowTaps[y].source, b = rowTaps[y].weight > 0 ? a + 1 : a;
        if (b >= first && a < first + count) {
            if (top < 0) top = y;
            bottom = y + 1;
        }
    }
    for (int y = top; y >= 0 && y < bottom; ++y) {
        const uint32_t* upper = picture + rowTaps[y].source * ScreenWidth;
        const uint32_t* lower = picture + std::min(rowTaps[y].source + 1, ScreenHeight - 1) * ScreenWidth;
        const int wy = rowTaps[y].weight;
        uint32_t* out = &canvasPixels[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            const int c = columnTaps[x].source, wx = columnTaps[x].weight, next = c + 1 < ScreenWidth ? c + 1 : c;
            uint32_t p = upper[c];
            if (wx != 0 || wy != 0) {
                const uint32_t q = upper[next], r = lower[c], s = lower[next];
                if (p != q || p != r || p != s) p = MixColours(p, q, r, s, wx, wy);
            }
            out[x] = p;
        }
    }
    return top < 0 ? 0 : top * 65536 + bottom;
}
