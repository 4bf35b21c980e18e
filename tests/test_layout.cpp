// The picture's place and scale in the window, checked as plain arithmetic: where the
// picture lies at whole factors, between them and in odd window sizes, that its blocks
// stay sharp with only the straddling window pixels mixed, that redrawing only what
// changed gives the same window as drawing it all, and where a click lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "screen/sdl/layout.h"

namespace {

using sdl::PictureLayout;
using sdl::Tap;
using sdl::WindowBox;

using Picture = uint8_t[ScreenHeight][ScreenWidth];

// A window's pixels as 0xAARRGGBB, with a few spare pixels at the end of each row, as
// a surface's pitch may have.
struct Surface {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Surface(int w, int h) : width(w), height(h), pitch((w + 3) * 4), bytes(static_cast<size_t>(pitch) * h) {}
    uint32_t At(int x, int y) const {
        uint32_t pixel;
        std::memcpy(&pixel, &bytes[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4], 4);
        return pixel;
    }
};

sdl::PixelColours Argb() {
    sdl::PixelColours c{};
    for (int i = 0; i < 16; ++i) {
        c.pure[i] = 0xFF000000u | PaletteRgb[3 * i] << 16 | PaletteRgb[3 * i + 1] << 8 | PaletteRgb[3 * i + 2];
        c.pairs[i] = static_cast<uint64_t>(c.pure[i]) << 32 | c.pure[i];
    }
    c.rShift = 16;
    c.gShift = 8;
    c.bShift = 0;
    c.alpha = 0xFF000000u;
    return c;
}

void FillRandomly(Picture& picture, unsigned seed) {
    std::mt19937 random(seed);
    for (auto& row : picture)
        for (uint8_t& pixel : row) pixel = static_cast<uint8_t>(random() % 16);
}

WindowBox Draw(const PictureLayout& layout, const Picture& picture, Surface& surface, int first = 0,
               int end = ScreenHeight, int left = 0, int right = ScreenWidth) {
    return sdl::DrawPictureBox(layout, picture, surface.bytes.data(), surface.pitch, Argb(), first, end, left, right);
}

// The window sizes the tests lay the picture out in: whole factors, between them, and
// odd sizes too wide or too tall for 4:3.
struct Placement {
    int surfaceWidth, surfaceHeight;
    int left, top, width, height, scale;
};
constexpr Placement Placements[] = {
    {640, 480, 0, 0, 640, 480, 1},       // 1x
    {1280, 960, 0, 0, 1280, 960, 2},     // 2x
    {1280, 1000, 0, 20, 1280, 960, 2},   // 2x with a band above and below
    {960, 720, 0, 0, 960, 720, 0},       // 1.5x
    {1440, 1080, 0, 0, 1440, 1080, 0},   // 2.25x
    {1920, 1080, 240, 0, 1440, 1080, 0}, // 2.25x on a wide display
    {1001, 600, 100, 0, 800, 600, 0},    // odd, too wide
    {801, 1001, 0, 200, 801, 600, 0},    // odd, too tall: 600.75 rows cut to 600
    {333, 250, 0, 0, 333, 249, 0},       // below 1x
};

TEST(Layout, PlacesThePictureInTheLargestCentredFourByThreeArea) {
    for (const Placement& p : Placements) {
        SCOPED_TRACE(testing::Message() << p.surfaceWidth << "x" << p.surfaceHeight);
        PictureLayout layout;
        ASSERT_TRUE(sdl::PlacePicture(layout, p.surfaceWidth, p.surfaceHeight));
        EXPECT_EQ(layout.left, p.left);
        EXPECT_EQ(layout.top, p.top);
        EXPECT_EQ(layout.width, p.width);
        EXPECT_EQ(layout.height, p.height);
        EXPECT_EQ(layout.scale, p.scale);
        EXPECT_EQ(layout.columnTaps.size(), static_cast<size_t>(p.width));
        EXPECT_EQ(layout.rowTaps.size(), static_cast<size_t>(p.height));
        // The same size again changes nothing.
        EXPECT_FALSE(sdl::PlacePicture(layout, p.surfaceWidth, p.surfaceHeight));
    }
}

TEST(Layout, TapsKeepBlocksSharpAndMixOnlyWherePixelsStraddle) {
    for (int size : {640, 1280, 960, 1440, 801, 1001, 333}) {
        SCOPED_TRACE(size);
        std::vector<Tap> taps;
        sdl::MakeTaps(taps, size, ScreenWidth);
        ASSERT_EQ(taps.size(), static_cast<size_t>(size));
        EXPECT_EQ(taps.front().source, 0);
        int mixed = 0;
        std::vector<bool> shownPure(ScreenWidth, false);
        for (size_t i = 0; i < taps.size(); ++i) {
            ASSERT_LT(taps[i].source, ScreenWidth);
            ASSERT_LE(taps[i].weight, 256);
            if (i > 0) {
                ASSERT_GE(taps[i].source, taps[i - 1].source);
            }
            if (taps[i].weight > 0) {
                ++mixed;
            } else {
                shownPure[taps[i].source] = true;
            }
        }
        const int lastSource = taps.back().source + (taps.back().weight > 0 ? 1 : 0);
        EXPECT_EQ(lastSource, ScreenWidth - 1);
        if (size % ScreenWidth == 0) {
            EXPECT_EQ(mixed, 0);
        }
        // Scaled up, no more window columns mix than there are edges between picture
        // columns; from 2x on, every picture column also shows unmixed somewhere.
        if (size >= ScreenWidth) {
            EXPECT_LE(mixed, ScreenWidth - 1);
        }
        if (size >= ScreenWidth * 2) {
            EXPECT_EQ(std::count(shownPure.begin(), shownPure.end(), false), 0);
        }
    }
    // At 1.5x, three window columns show two picture columns: pure, half and half, pure.
    std::vector<Tap> taps;
    sdl::MakeTaps(taps, 960, ScreenWidth);
    const Tap expected[] = {{0, 0}, {0, 128}, {1, 0}, {2, 0}, {2, 128}, {3, 0}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(taps[i].source, expected[i].source) << i;
        EXPECT_EQ(taps[i].weight, expected[i].weight) << i;
    }
}

TEST(Layout, DrawsWholeBlocksAndMixesTheStraddlingPixels) {
    // Black and white columns: at 2x each is a 2x2 block; at 1.5x the window column
    // between a black and a white one is the grey halfway between.
    Picture picture;
    for (auto& row : picture)
        for (int x = 0; x < ScreenWidth; ++x) row[x] = x % 2 == 0 ? 0 : 15;
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, grey = 0xFF808080u;

    PictureLayout twice;
    sdl::PlacePicture(twice, 1280, 1000);
    Surface surface(1280, 1000);
    const WindowBox all = Draw(twice, picture, surface);
    EXPECT_EQ(all.x, 0);
    EXPECT_EQ(all.y, 20);
    EXPECT_EQ(all.w, 1280);
    EXPECT_EQ(all.h, 960);
    for (int x : {0, 1, 2, 3, 1278, 1279})
        for (int y : {20, 21, 979}) EXPECT_EQ(surface.At(x, y), x / 2 % 2 == 0 ? black : white) << x << "," << y;
    EXPECT_EQ(surface.At(0, 19), 0u);  // the band above is not the picture's

    PictureLayout halfMore;
    sdl::PlacePicture(halfMore, 960, 720);
    Surface between(960, 720);
    Draw(halfMore, picture, between);
    const uint32_t row[] = {black, grey, white, black, grey, white};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(between.At(x, 0), row[x]) << x;
}

TEST(Layout, RedrawingTheChangedBoxGivesTheWholeDrawing) {
    // Each change is a box of picture pixels redrawn alone over the old window; the
    // window must then be what drawing the changed picture whole gives.
    struct Change {
        int first, end, left, right;
    };
    constexpr Change Changes[] = {
        {0, 1, 0, 1}, {1, 2, 1, 2}, {100, 103, 200, 207}, {479, 480, 639, 640}, {0, 480, 0, 640}, {37, 38, 0, 640},
    };
    static Picture before, after;
    FillRandomly(before, 1);
    for (const Placement& p : Placements) {
        PictureLayout layout;
        sdl::PlacePicture(layout, p.surfaceWidth, p.surfaceHeight);
        Surface old(p.surfaceWidth, p.surfaceHeight);
        Draw(layout, before, old);
        for (const Change& c : Changes) {
            SCOPED_TRACE(testing::Message() << p.surfaceWidth << "x" << p.surfaceHeight << " rows " << c.first << ".."
                                            << c.end << " columns " << c.left << ".." << c.right);
            std::memcpy(after, before, sizeof after);
            for (int y = c.first; y < c.end; ++y)
                for (int x = c.left; x < c.right; ++x) after[y][x] = static_cast<uint8_t>((before[y][x] + 7) % 16);
            Surface partly = old, whole(p.surfaceWidth, p.surfaceHeight);
            const WindowBox box = Draw(layout, after, partly, c.first, c.end, c.left, c.right);
            Draw(layout, after, whole);
            ASSERT_EQ(partly.bytes, whole.bytes);
            // The box sent to the window system holds every pixel that changed, and lies
            // in the picture's area.
            EXPECT_GE(box.x, layout.left);
            EXPECT_GE(box.y, layout.top);
            EXPECT_LE(box.x + box.w, layout.left + layout.width);
            EXPECT_LE(box.y + box.h, layout.top + layout.height);
            for (int y = 0; y < p.surfaceHeight; ++y)
                for (int x = 0; x < p.surfaceWidth; ++x)
                    if (old.At(x, y) != whole.At(x, y)) {
                        ASSERT_TRUE(x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h) << x << "," << y;
                    }
        }
    }
}

TEST(Layout, PlacesAClickOnThePicturePixelUnderIt) {
    struct Click {
        int surfaceWidth, surfaceHeight, windowX, windowY;
        bool inside;
        int x, y;
    };
    constexpr Click Clicks[] = {
        {640, 480, 0, 0, true, 0, 0},        {640, 480, 639, 479, true, 639, 479},
        {640, 480, 640, 0, false, 0, 0},     {1280, 960, 3, 5, true, 1, 2},
        {960, 720, 959, 719, true, 639, 479}, {960, 720, 1, 1, true, 0, 0},
        {1920, 1080, 239, 500, false, 0, 0}, {1920, 1080, 240, 0, true, 0, 0},
        {1920, 1080, 1679, 1079, true, 639, 479}, {1920, 1080, 1680, 0, false, 0, 0},
        {801, 1001, 400, 199, false, 0, 0},  {801, 1001, 400, 200, true, 319, 0},
        {801, 1001, 800, 799, true, 639, 479}, {801, 1001, 0, 800, false, 0, 0},
    };
    for (const Click& c : Clicks) {
        SCOPED_TRACE(testing::Message() << c.surfaceWidth << "x" << c.surfaceHeight << " at " << c.windowX << ","
                                        << c.windowY);
        PictureLayout layout;
        sdl::PlacePicture(layout, c.surfaceWidth, c.surfaceHeight);
        int x = -1, y = -1;
        ASSERT_EQ(sdl::PicturePoint(layout, c.windowX, c.windowY, x, y), c.inside);
        if (!c.inside) continue;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    int x = 0, y = 0;
    EXPECT_FALSE(sdl::PicturePoint(PictureLayout{}, 0, 0, x, y));  // nothing laid out yet
}

}  // namespace
