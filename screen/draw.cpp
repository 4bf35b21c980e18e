// The drawing half of the graphics layer: bars, circles, lines, text and saved
// rectangles on the in-memory 640x480 screen. Everything is clipped at the screen's
// edges, since rings of the outer holes and the closing screen's lines reach past them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "screen/font.h"
#include "screen/layer.h"

uint8_t layer::Screen[ScreenHeight][ScreenWidth];

const FillPattern SolidPattern = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const FillPattern CheckerPattern = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

namespace {

uint8_t colour = 15;
FillPattern fill = SolidPattern;
uint8_t fillColour = 15;

// Any int the game passes becomes one of the sixteen palette entries.
uint8_t PaletteIndex(int c) { return static_cast<uint8_t>(c & 15); }

bool OnScreen(long long x, long long y) { return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight; }

void Plot(long long x, long long y) {
    if (OnScreen(x, y)) layer::Screen[y][x] = colour;
}

// A saved rectangle never needs to be larger than the screen, which keeps its
// header's 16-bit sizes and its byte count in range whatever the corners are.
struct RectExtent {
    int left, top, width, height;
};

RectExtent ExtentOf(int x1, int y1, int x2, int y2) {
    long long width = std::llabs(static_cast<long long>(x2) - x1) + 1;
    long long height = std::llabs(static_cast<long long>(y2) - y1) + 1;
    return {std::min(x1, x2), std::min(y1, y2), static_cast<int>(std::min<long long>(width, ScreenWidth)),
            static_cast<int>(std::min<long long>(height, ScreenHeight))};
}

}  // namespace

void layer::ResetDrawing() {
    colour = 15;
    fill = SolidPattern;
    fillColour = 15;
    SetTextWindow(1, 1, ScreenWidth / 8, ScreenHeight / 16);
}

void ClearScreen() {
    std::memset(layer::Screen, 0, sizeof layer::Screen);
    layer::MarkDrawn();
}

void SetColour(int c) { colour = PaletteIndex(c); }

void SetFillPattern(const FillPattern& pattern, int c) {
    fill = pattern;
    fillColour = PaletteIndex(c);
}

void Bar(int x1, int y1, int x2, int y2) {
    int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), ScreenWidth - 1);
    int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
    // The tile is anchored at the screen's origin, so neighbouring bars join seamlessly.
    for (int y = top; y <= bottom; ++y) {
        uint8_t row = fill.rows[y % 8];
        for (int x = left; x <= right; ++x) layer::Screen[y][x] = (row >> (7 - x % 8)) & 1 ? fillColour : 0;
    }
    layer::MarkDrawn();
}

void Circle(int x, int y, int radius) {
    if (radius < 0) return;
    long long cx = x, cy = y;
    long long dx = radius, dy = 0, decision = 1 - static_cast<long long>(radius);
    while (dy <= dx) {
        Plot(cx + dx, cy + dy);
        Plot(cx - dx, cy + dy);
        Plot(cx + dx, cy - dy);
        Plot(cx - dx, cy - dy);
        Plot(cx + dy, cy + dx);
        Plot(cx - dy, cy + dx);
        Plot(cx + dy, cy - dx);
        Plot(cx - dy, cy - dx);
        ++dy;
        if (decision < 0) {
            decision += 2 * dy + 1;
        } else {
            --dx;
            decision += 2 * (dy - dx) + 1;
        }
    }
    layer::MarkDrawn();
}

void Line(int x1, int y1, int x2, int y2) {
    // Walking the whole line and plotting only what is on the screen gives the
    // on-screen part exactly the pixels of the unclipped line.
    if ((x1 < 0 && x2 < 0) || (x1 >= ScreenWidth && x2 >= ScreenWidth) || (y1 < 0 && y2 < 0) ||
        (y1 >= ScreenHeight && y2 >= ScreenHeight))
        return;
    long long x = x1, y = y1;
    const long long dx = std::llabs(static_cast<long long>(x2) - x1), stepX = x1 < x2 ? 1 : -1;
    const long long dy = -std::llabs(static_cast<long long>(y2) - y1), stepY = y1 < y2 ? 1 : -1;
    long long error = dx + dy;
    while (true) {
        Plot(x, y);
        if (x == x2 && y == y2) break;
        long long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
    layer::MarkDrawn();
}

void DrawText(int x, int y, std::string_view text) {
    long long left = x;
    for (char c : text) {
        if (left >= ScreenWidth) break;
        const uint8_t* glyph = FontGlyphs[static_cast<uint8_t>(c)];
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if ((glyph[row] >> (7 - column)) & 1) Plot(left + column, static_cast<long long>(y) + row);
        left += 8;
    }
    layer::MarkDrawn();
}

int RectSize(int x1, int y1, int x2, int y2) {
    RectExtent r = ExtentOf(x1, y1, x2, y2);
    return 4 + r.width * r.height;
}

void SaveRect(int x1, int y1, int x2, int y2, uint8_t* buffer) {
    RectExtent r = ExtentOf(x1, y1, x2, y2);
    buffer[0] = static_cast<uint8_t>(r.width & 0xFF);
    buffer[1] = static_cast<uint8_t>(r.width >> 8);
    buffer[2] = static_cast<uint8_t>(r.height & 0xFF);
    buffer[3] = static_cast<uint8_t>(r.height >> 8);
    uint8_t* out = buffer + 4;
    for (int row = 0; row < r.height; ++row)
        for (int column = 0; column < r.width; ++column) {
            long long px = static_cast<long long>(r.left) + column, py = static_cast<long long>(r.top) + row;
            *out++ = OnScreen(px, py) ? layer::Screen[py][px] : 0;
        }
}

void RestoreRect(int x, int y, const uint8_t* buffer) {
    const int width = buffer[0] | (buffer[1] << 8);
    const int height = buffer[2] | (buffer[3] << 8);
    const uint8_t* in = buffer + 4;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            long long px = static_cast<long long>(x) + column, py = static_cast<long long>(y) + row;
            uint8_t pixel = *in++;
            if (OnScreen(px, py)) layer::Screen[py][px] = pixel;
        }
    layer::MarkDrawn();
}

int MaxX() { return ScreenWidth - 1; }
int MaxY() { return ScreenHeight - 1; }

uint8_t ScreenPixel(int x, int y) { return OnScreen(x, y) ? layer::Screen[y][x] : 0; }

const uint8_t* ScreenPixels() { return &layer::Screen[0][0]; }
