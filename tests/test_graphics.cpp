// The drawing routines and line input of the graphics layer, checked pixel by pixel
// on the in-memory screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "screen/font.h"
#include "screen/graphics.h"
#include "screen/script/script_backend.h"

namespace {

using Point = std::pair<int, int>;
using Snapshot = std::vector<uint8_t>;

Snapshot TakeSnapshot() { return Snapshot(ScreenPixels(), ScreenPixels() + ScreenWidth * ScreenHeight); }

std::set<Point> PixelsOfColour(int colour) {
    std::set<Point> found;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (ScreenPixel(x, y) == colour) found.insert({x, y});
    return found;
}

bool OnScreen(Point p) { return p.first >= 0 && p.first < ScreenWidth && p.second >= 0 && p.second < ScreenHeight; }

void FillScreen(int colour) {
    SetFillPattern(SolidPattern, colour);
    Bar(0, 0, MaxX(), MaxY());
}

bool GlyphBit(uint8_t byte, int column, int row) { return (FontGlyphs[byte][row] >> (7 - column)) & 1; }

class Graphics : public ::testing::Test {
protected:
    void SetUp() override { ScriptReset(); }
    void TearDown() override {
        if (HasFailure()) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            WriteScreenPng(std::string(ZIRVANEL_BINARY_DIR) + "/graphics_" + name + ".png");
        }
    }
};

TEST_F(Graphics, BarTakesCornersInEitherOrderAndIncludesBoth) {
    const int corners[][4] = {
        {10, 20, 30, 25},  // top left, bottom right
        {30, 25, 10, 20},  // bottom right, top left
        {10, 25, 30, 20},  // bottom left, top right (as the menu panel passes one)
        {30, 20, 10, 25},  // top right, bottom left
    };
    Snapshot first;
    for (const auto& c : corners) {
        ClearScreen();
        SetFillPattern(SolidPattern, 4);
        Bar(c[0], c[1], c[2], c[3]);
        std::set<Point> red = PixelsOfColour(4);
        ASSERT_EQ(red.size(), 21u * 6u);
        EXPECT_TRUE(red.count({10, 20}) && red.count({30, 25}) && red.count({10, 25}) && red.count({30, 20}));
        if (first.empty()) first = TakeSnapshot();
        EXPECT_EQ(TakeSnapshot(), first) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

TEST_F(Graphics, BarIsClippedToTheScreen) {
    SetFillPattern(SolidPattern, 2);
    Bar(-50, -7, 3, 2);
    Bar(636, 470, 5000, 900);
    std::set<Point> green = PixelsOfColour(2);
    EXPECT_EQ(green.size(), 4u * 3u + 4u * 10u);
    EXPECT_TRUE(green.count({0, 0}) && green.count({3, 2}) && green.count({639, 479}) && green.count({636, 470}));
}

TEST_F(Graphics, BarTilesThePatternFromTheScreenOrigin) {
    // An asymmetric tile shows a swapped axis or bit order; the checker is the game's own.
    const FillPattern skewed = {{0x81, 0x42, 0x24, 0x18, 0x0F, 0xF0, 0x01, 0x80}};
    for (const FillPattern* pattern : {&CheckerPattern, &skewed}) {
        FillScreen(9);  // clear bits must come out black, not left as they were
        SetFillPattern(*pattern, 3);
        Bar(13, 7, 42, 30);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                int expected = 9;
                if (x >= 13 && x <= 42 && y >= 7 && y <= 30) expected = (pattern->rows[y % 8] >> (7 - x % 8)) & 1 ? 3 : 0;
                ASSERT_EQ(ScreenPixel(x, y), expected) << "at " << x << "," << y;
            }
    }
    // Checker row 7 is 55: x 13 falls on bit 2, which is set, and x 14 on bit 1, clear.
    SetFillPattern(CheckerPattern, 3);
    Bar(13, 7, 42, 30);
    EXPECT_EQ(ScreenPixel(13, 7), 3);
    EXPECT_EQ(ScreenPixel(14, 7), 0);
}

// The offsets from the centre of a circle drawn in the middle of the screen.
std::set<Point> RingOffsets(int radius) {
    ClearScreen();
    SetColour(15);
    Circle(320, 240, radius);
    std::set<Point> offsets;
    for (Point p : PixelsOfColour(15)) offsets.insert({p.first - 320, p.second - 240});
    return offsets;
}

TEST_F(Graphics, CircleIsAClosedOnePixelRing) {
    for (int radius : {7, 13, 18, 30}) {
        std::set<Point> ring = RingOffsets(radius);
        int minX = 0, maxX = 0, minY = 0, maxY = 0;
        for (Point p : ring) {
            auto [dx, dy] = p;
            double distance = std::sqrt(dx * dx + dy * dy);
            EXPECT_LT(std::fabs(distance - radius), 0.5) << "r " << radius << " at " << dx << "," << dy;
            for (Point mirror : {Point{-dx, dy}, Point{dx, -dy}, Point{dy, dx}})
                EXPECT_TRUE(ring.count(mirror)) << "r " << radius << " lacks the mirror of " << dx << "," << dy;
            // Exactly two neighbours: no gap and no doubled step anywhere on the ring.
            int neighbours = 0;
            for (int ny = -1; ny <= 1; ++ny)
                for (int nx = -1; nx <= 1; ++nx) neighbours += (nx || ny) && ring.count({dx + nx, dy + ny});
            EXPECT_EQ(neighbours, 2) << "r " << radius << " at " << dx << "," << dy;
            minX = std::min(minX, dx), maxX = std::max(maxX, dx), minY = std::min(minY, dy), maxY = std::max(maxY, dy);
        }
        EXPECT_EQ(maxX, radius);
        EXPECT_EQ(-minX, radius);
        EXPECT_EQ(maxY, radius);
        EXPECT_EQ(-minY, radius);
    }
}

TEST_F(Graphics, CircleNearOrPastTheEdgesKeepsItsOnScreenPixels) {
    const int radius = 18;
    const std::set<Point> ring = RingOffsets(radius);
    const Point centres[] = {{3, 5}, {636, 477}, {-10, 240}, {650, 100}, {320, -18}, {7, 490}, {-30, -30}};
    for (Point centre : centres) {
        ClearScreen();
        Circle(centre.first, centre.second, radius);
        std::set<Point> expected;
        for (Point o : ring) {
            Point p{centre.first + o.first, centre.second + o.second};
            if (OnScreen(p)) expected.insert(p);
        }
        EXPECT_EQ(PixelsOfColour(15), expected) << "centre " << centre.first << "," << centre.second;
    }
}

// A line as the exact rounding of the ideal segment, walked along its longer axis;
// halfway cases go away from the start.
std::set<Point> ReferenceLine(int x1, int y1, int x2, int y2) {
    std::set<Point> points;
    auto rounded = [](long long numerator, long long steps) { return (2 * numerator + steps) / (2 * steps); };
    int dx = x2 - x1, dy = y2 - y1, sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i <= steps; ++i) {
        Point p{x1, y1};
        if (std::abs(dx) >= std::abs(dy)) {
            p = {x1 + sx * i, steps ? y1 + sy * static_cast<int>(rounded(1LL * std::abs(dy) * i, steps)) : y1};
        } else {
            p = {x1 + sx * static_cast<int>(rounded(1LL * std::abs(dx) * i, steps)), y1 + sy * i};
        }
        if (OnScreen(p)) points.insert(p);
    }
    return points;
}

TEST_F(Graphics, LineIsClippedToItsOnScreenPart) {
    const int lines[][4] = {
        {649, 10, 0, 400},     // the closing screen starts lines past the right edge
        {649, 469, 100, 0},
        {0, 469, 649, 3},
        {-20, -30, 700, 500},  // both ends off the screen
        {5, 5, 200, 17},       // wholly on the screen, shallow and steep
        {300, 400, 310, 10},
        {639, 0, 0, 479},
        {100, 100, 100, 100},  // a single point
        {645, 0, 649, 479},    // wholly past the edge
        {10, -5, 10, -1},
    };
    for (const auto& l : lines) {
        ClearScreen();
        SetColour(12);
        Line(l[0], l[1], l[2], l[3]);
        EXPECT_EQ(PixelsOfColour(12), ReferenceLine(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
    }
}

TEST_F(Graphics, DrawTextPaintsOnlyTheGlyphsSetPixels) {
    FillScreen(1);
    SetColour(14);
    const std::string text = "A\x82_g";
    DrawText(13, 21, text);
    for (int y = 15; y < 35; ++y)
        for (int x = 5; x < 13 + 8 * 5; ++x) {
            int expected = 1;
            int column = x - 13, row = y - 21;
            if (column >= 0 && row >= 0 && row < 8 && column < 8 * static_cast<int>(text.size()) &&
                GlyphBit(static_cast<uint8_t>(text[column / 8]), column % 8, row))
                expected = 14;
            ASSERT_EQ(ScreenPixel(x, y), expected) << "at " << x << "," << y;
        }

    // Clipped at every edge: what is on the screen is the glyph's part that falls there.
    for (Point at : {Point{634, 475}, Point{-5, -3}, Point{100, -7}, Point{-2000000000, 10}, Point{2000000000, 10}}) {
        FillScreen(1);
        DrawText(at.first, at.second, "WM");
        std::set<Point> expected;
        for (int i = 0; i < 2; ++i)
            for (int row = 0; row < 8; ++row)
                for (int column = 0; column < 8; ++column) {
                    Point p{at.first + 8 * i + column, at.second + row};
                    if (GlyphBit(i ? 'M' : 'W', column, row) && OnScreen(p)) expected.insert(p);
                }
        EXPECT_EQ(PixelsOfColour(14), expected) << "at " << at.first << "," << at.second;
    }
}

TEST_F(Graphics, FontDrawsEveryTextCharacterDistinctly) {
    const uint8_t blank[8] = {};
    EXPECT_EQ(std::memcmp(FontGlyphs[0x00], blank, 8), 0);
    EXPECT_EQ(std::memcmp(FontGlyphs[0x20], blank, 8), 0);
    std::vector<int> text;
    for (int c = 0x21; c <= 0x7E; ++c) text.push_back(c);
    for (int c = 0x80; c <= 0xA5; ++c)
        if (c != 0x9E) text.push_back(c);  // the peseta sign is in no 8x8 console font
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_NE(std::memcmp(FontGlyphs[text[i]], blank, 8), 0) << std::hex << text[i];
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(std::memcmp(FontGlyphs[text[i]], FontGlyphs[text[j]], 8), 0) << std::hex << text[i] << " " << text[j];
    }
}

TEST_F(Graphics, SavedRectangleComesBackUnchanged) {
    EXPECT_EQ(RectSize(0, 0, 9, 4), 4 + 10 * 5);
    EXPECT_EQ(RectSize(450, 370, 180, 150), 4 + 271 * 221);

    SetFillPattern(CheckerPattern, 1);
    Bar(150, 120, 480, 400);
    SetColour(13);
    Circle(300, 260, 40);
    DrawText(190, 160, "Nom du fichier");
    const Snapshot before = TakeSnapshot();

    uint8_t* buffer = TakeRectBuffer(RectSize(450, 370, 180, 150));
    SaveRect(450, 370, 180, 150, buffer);  // corners in the other order save the same rectangle
    FillScreen(6);
    RestoreRect(180, 150, buffer);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            bool inside = x >= 180 && x <= 450 && y >= 150 && y <= 370;
            ASSERT_EQ(ScreenPixel(x, y), inside ? before[y * ScreenWidth + x] : 6) << "at " << x << "," << y;
        }

    // Put back near the corners of the screen, only the part that fits is drawn.
    for (Point at : {Point{600, 400}, Point{-100, -60}}) {
        FillScreen(6);
        RestoreRect(at.first, at.second, buffer);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x) {
                int sx = x - at.first + 180, sy = y - at.second + 150;
                bool inside = sx >= 180 && sx <= 450 && sy >= 150 && sy <= 370;
                ASSERT_EQ(ScreenPixel(x, y), inside ? before[sy * ScreenWidth + sx] : 6) << "at " << x << "," << y;
            }
    }
    ReleaseRectBuffer(buffer);
}

// Line input: the text window of the player dialog, columns 25..55 and rows 14..22.
constexpr int WindowLeft = 192, WindowTop = 208, WindowRight = 439, WindowBottom = 351;

// The cell at a column and row of the screen holds this byte's glyph in white, 4
// pixels below the cell's top, on black.
void ExpectCell(int column, int row, uint8_t byte) {
    int left = (column - 1) * 8, top = (row - 1) * 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            bool set = y >= 4 && y < 12 && GlyphBit(byte, x, y - 4);
            ASSERT_EQ(ScreenPixel(left + x, top + y), set ? 15 : 0)
                << "cell " << column << "," << row << " should hold " << static_cast<int>(byte) << ", pixel " << x << "," << y;
        }
}

Text<255> TypeLine(std::string_view keys, int maxLength = 255) {
    ScriptType(keys);
    Text<255> line;
    ProgramEnded ended = ScriptRun([&] { line = ReadLine(maxLength); });
    EXPECT_EQ(ended.report, "returned") << "ReadLine waited for more keys";
    return line;
}

class LineInput : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        FillScreen(1);
        SetColour(4);
        SetFillPattern(CheckerPattern, 2);
        SetTextWindow(25, 14, 55, 22);
        ClearTextWindow();
    }
    // Nothing outside the window was touched.
    void ExpectOutsideUntouched() {
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (x < WindowLeft || x > WindowRight || y < WindowTop || y > WindowBottom) {
                    ASSERT_EQ(ScreenPixel(x, y), 1) << "at " << x << "," << y;
                }
    }
};

TEST_F(LineInput, ClearTextWindowBlanksExactlyItsCells) {
    EXPECT_EQ(PixelsOfColour(0).size(), static_cast<size_t>(31 * 8 * 9 * 16));
    EXPECT_EQ(ScreenPixel(WindowLeft, WindowTop), 0);
    EXPECT_EQ(ScreenPixel(WindowRight, WindowBottom), 0);
    ExpectOutsideUntouched();
}

TEST_F(LineInput, EchoesAtTheInputPositionAndKeepsTheDrawingSettings) {
    EXPECT_EQ(TypeLine("ab\r"), "ab");
    ExpectCell(25, 14, 'a');
    ExpectCell(26, 14, 'b');
    ExpectCell(27, 14, ' ');  // the cursor is gone
    ExpectOutsideUntouched();
    EXPECT_EQ(TypeLine("C\x82\r"), "C\x82");  // the next line starts on the next row
    ExpectCell(25, 15, 'C');
    ExpectCell(26, 15, 0x82);

    // The dialogs keep drawing in the colour and fill they set before reading.
    Line(0, 0, 3, 0);
    EXPECT_EQ(ScreenPixel(3, 0), 4);
    Bar(0, 10, 7, 10);  // checker row 2 is AA
    EXPECT_EQ(ScreenPixel(0, 10), 2);
    EXPECT_EQ(ScreenPixel(1, 10), 0);
}

TEST_F(LineInput, ShowsAnUnderscoreCursorWhileWaiting) {
    // At each wait for a key, the column whose cell shows the underscore.
    std::vector<int> cursorColumns;
    ScriptOnWait([&] {
        for (int column = 25; column <= 28; ++column) {
            bool underscore = true;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool set = y >= 4 && y < 12 && GlyphBit('_', x, y - 4);
                    underscore = underscore && (ScreenPixel((column - 1) * 8 + x, WindowTop + y) == (set ? 15 : 0));
                }
            if (underscore) cursorColumns.push_back(column);
        }
    });
    EXPECT_EQ(TypeLine("xy\r"), "xy");
    EXPECT_EQ(cursorColumns, (std::vector<int>{25, 26, 27}));
    ExpectCell(27, 14, ' ');
}

TEST_F(LineInput, BackspaceRemovesTheLastCharacterEvenAcrossARowWrap) {
    EXPECT_EQ(TypeLine("\bab\bc\r"), "ac");
    ExpectCell(25, 14, 'a');
    ExpectCell(26, 14, 'c');
    ExpectCell(27, 14, ' ');

    // 31 columns: the 32nd byte goes to the next row; two Backspaces come back over the wrap.
    std::string keys(30, 'm');
    EXPECT_EQ(TypeLine(keys + "pq\b\bz\r"), keys + "z");
    ExpectCell(55, 15, 'z');
    ExpectCell(25, 16, ' ');
    ExpectOutsideUntouched();
}

TEST_F(LineInput, ReturnsTheLineCutToItsMaximumLength) {
    EXPECT_EQ(TypeLine("abcdef\r", 3), "abc");
    ExpectCell(30, 14, 'f');  // all that was typed is echoed
    EXPECT_EQ(TypeLine("abc\r", 0), "");
    EXPECT_EQ(TypeLine("\r", 20), "");
    // A line keeps at most 255 bytes; more typing is neither kept nor echoed.
    EXPECT_EQ(TypeLine(std::string(300, 'w') + "\b\r"), std::string(254, 'w'));
}

TEST_F(LineInput, IgnoresControlBytesAndExtendedKeys) {
    ScriptType("a\x1b\x01");
    ScriptExtended(KeyLeft);  // its second byte is 'K'
    ScriptExtended(KeyF1);    // and ';'
    EXPECT_EQ(TypeLine("b\r"), "ab");
    ExpectCell(27, 14, ' ');
}

TEST_F(LineInput, ScrollsTheWindowUpWhenPassingItsLastRow) {
    SetTextWindow(25, 14, 55, 16);
    ClearTextWindow();
    EXPECT_EQ(TypeLine("1\r"), "1");
    EXPECT_EQ(TypeLine("2\r"), "2");
    ExpectCell(25, 16, ' ');
    EXPECT_EQ(TypeLine("3\r"), "3");  // Enter on the last row scrolls
    ExpectCell(25, 14, '2');
    ExpectCell(25, 15, '3');
    ExpectCell(25, 16, ' ');
    // Wrapping past the last row scrolls as well, and stays inside the window.
    EXPECT_EQ(TypeLine(std::string(31, 'k') + "j\r"), std::string(31, 'k') + "j");
    ExpectCell(25, 14, 'k');
    ExpectCell(55, 14, 'k');
    ExpectCell(25, 15, 'j');
    ExpectCell(25, 16, ' ');
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (x < WindowLeft || x > WindowRight || y < WindowTop || y >= 256) {
                bool clearedBefore = x >= WindowLeft && x <= WindowRight && y >= 256 && y <= WindowBottom;
                ASSERT_EQ(ScreenPixel(x, y), clearedBefore ? 0 : 1) << "at " << x << "," << y;
            }
}

}  // namespace
