// The new-game template as shipped: its bytes, its fresh game header, and a board
// that the rules of movement, the cursor keys and the screen can all rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "rules/state.h"
#include "template_board.h"

namespace {

struct Offset {
    int dx, dy;
};
// Where the neighbour in each slot lies, and the slot that leads back.
constexpr Offset SlotOffset[7] = {{0, 0}, {25, -28}, {-25, -28}, {50, 0}, {-50, 0}, {25, 28}, {-25, 28}};
constexpr int OppositeSlot[7] = {0, 6, 5, 4, 3, 2, 1};

// A number as the game writes it: fewest digits, "-" only when negative.
bool IsWrittenNumber(const std::string& s) {
    const size_t digits = s.size() - (s.starts_with('-') ? 1 : 0);
    if (digits == 0 || s.find_first_not_of("0123456789", s.size() - digits) != std::string::npos) return false;
    return s == "0" || s[s.size() - digits] != '0';
}

bool Overlaps(int x1, int y1, int x2, int y2, int rx1, int ry1, int rx2, int ry2) {
    return x1 <= rx2 && rx1 <= x2 && y1 <= ry2 && ry1 <= y2;
}

class TemplateTest : public ::testing::Test {
protected:
    std::string bytes = ReadTemplateBytes();
    std::vector<std::string> lines = SplitCrLfLines(bytes);
    BoardHoles board = LoadTemplateBoard();
};

TEST_F(TemplateTest, EveryLineEndsWithCrLfAndNothingFollowsTheLast) {
    ASSERT_FALSE(bytes.empty());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "at byte " << i;
        }
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "at byte " << i;
        }
    }
    EXPECT_EQ(lines.size(), 127u);  // six header lines with no names, then the holes
}

TEST_F(TemplateTest, HeaderDescribesAFreshGameForEveryPlayerCount) {
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "*Ne pas modifier*");
    EXPECT_EQ(lines[1], "1");   // a player of every game moves first
    EXPECT_EQ(lines[2], "0");   // no players, so no name lines
    EXPECT_EQ(lines[3], "1");   // MoveState: the first player chooses a piece
    EXPECT_EQ(lines[4], "0 ");  // nobody listed as not playing
    EXPECT_EQ(lines[5], "0");   // no winner
}

TEST_F(TemplateTest, HoleLinesHoldNineNumbersWrittenAsTheGameWritesThem) {
    for (size_t i = TemplateHeaderLines; i < lines.size(); ++i) {
        // Split at every blank, so that a doubled or trailing blank gives an empty field.
        std::vector<std::string> fields(1);
        for (char c : lines[i]) {
            if (c == ' ')
                fields.emplace_back();
            else
                fields.back().push_back(c);
        }
        EXPECT_EQ(fields.size(), 9u) << "line " << i + 1 << ": '" << lines[i] << "'";
        for (const std::string& f : fields) EXPECT_TRUE(IsWrittenNumber(f)) << "line " << i + 1 << ": '" << lines[i] << "'";
    }
}

TEST_F(TemplateTest, LinksAreMutualAndFollowTheLattice) {
    for (int h = 1; h <= HoleCount; ++h)
        for (int s = 1; s <= 6; ++s) {
            const int n = board[h].neighbour[s];
            // -1 exactly where no hole lies at the slot's offset.
            EXPECT_EQ(n, HoleAt(board, board[h].x + SlotOffset[s].dx, board[h].y + SlotOffset[s].dy))
                << "hole " << h << " slot " << s;
            if (n >= 1 && n <= HoleCount) {
                EXPECT_EQ(board[n].neighbour[OppositeSlot[s]], h) << "hole " << h << " slot " << s;
            }
        }
}

TEST_F(TemplateTest, EveryRowAndDiagonalIsUnbroken) {
    // Two holes on one line: every lattice position between them is a hole.
    for (int a = 1; a <= HoleCount; ++a)
        for (int b = 1; b <= HoleCount; ++b) {
            const int dx = board[b].x - board[a].x;
            const int dy = board[b].y - board[a].y;
            int stepX, stepY, steps;
            if (dy == 0 && dx > 0 && dx % 50 == 0) {
                stepX = 50, stepY = 0, steps = dx / 50;
            } else if (dx > 0 && dx % 25 == 0 && std::abs(dy) == 28 * (dx / 25)) {
                stepX = 25, stepY = dy > 0 ? 28 : -28, steps = dx / 25;
            } else {
                continue;
            }
            for (int i = 1; i < steps; ++i)
                EXPECT_NE(HoleAt(board, board[a].x + i * stepX, board[a].y + i * stepY), -1)
                    << "between holes " << a << " and " << b;
        }
}

TEST_F(TemplateTest, StarHasSeventeenRowsOfTheRightSizes) {
    std::map<int, int> rowSizes;
    for (int h = 1; h <= HoleCount; ++h) ++rowSizes[board[h].y];
    std::vector<int> ys, sizes;
    for (auto [y, n] : rowSizes) ys.push_back(y), sizes.push_back(n);
    EXPECT_EQ(sizes, (std::vector<int>{1, 2, 3, 4, 13, 12, 11, 10, 9, 10, 11, 12, 13, 4, 3, 2, 1}));
    for (size_t r = 0; r < ys.size(); ++r) EXPECT_EQ(ys[r], 8 + 28 * static_cast<int>(r));
    // Centred across the screen: the ring centres of the widest rows span 20..620.
    int left = 1000, right = -1000;
    for (int h = 1; h <= HoleCount; ++h) left = std::min<int>(left, board[h].x), right = std::max<int>(right, board[h].x);
    EXPECT_EQ(left, 13);
    EXPECT_EQ(right, 613);
    // Hole 1, where the cursor starts, is the star's top hole.
    EXPECT_EQ(board[1].y, 8);
}

// The six points lie around the hexagon in order, each a triangle of rows of 1, 2, 3
// and 4 holes pointing away from the middle.
TEST_F(TemplateTest, PointsAreTrianglesAroundTheHexagonInOrder) {
    const double rowHeight = std::sqrt(3.0) / 2;  // of the true triangular lattice
    auto lattice = [&](int h, double& X, double& Y) {
        X = (board[h].x - 313) / 50.0;                  // in hole spacings, from the middle
        Y = -(board[h].y - 232) / 28.0 * rowHeight;     // upwards
    };
    for (int point = 0; point < 6; ++point) {
        const double angle = (90.0 - 60.0 * point) * M_PI / 180.0;  // top, then clockwise
        const double ux = std::cos(angle), uy = std::sin(angle);
        std::map<long, int> levels;  // distance along the point's axis -> holes there
        double cx = 0, cy = 0;
        for (int h = 10 * point + 1; h <= 10 * point + 10; ++h) {
            double X, Y;
            lattice(h, X, Y);
            cx += X / 10, cy += Y / 10;
            ++levels[std::lround((X * ux + Y * uy) / rowHeight)];
        }
        EXPECT_NEAR(std::atan2(cy, cx), std::atan2(uy, ux), 1e-6) << "point " << point + 1;
        std::vector<int> counts;
        long previous = 0;
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            if (!counts.empty()) {
                EXPECT_EQ(it->first, previous - 1) << "point " << point + 1;
            }
            counts.push_back(it->second);
            previous = it->first;
        }
        EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4})) << "point " << point + 1;
        EXPECT_EQ(levels.rbegin()->first, 8) << "point " << point + 1;  // tip at the star's edge
    }
    // The hexagon: rows of 5 to 9 and back, each without a gap.
    std::map<int, std::vector<int>> hexagonRows;
    for (int h = 61; h <= HoleCount; ++h) hexagonRows[board[h].y].push_back(board[h].x);
    std::vector<int> sizes;
    for (auto& [y, xs] : hexagonRows) {
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs.back() - xs.front(), 50 * (static_cast<int>(xs.size()) - 1)) << "row at y " << y;
        sizes.push_back(static_cast<int>(xs.size()));
    }
    EXPECT_EQ(sizes, (std::vector<int>{5, 6, 7, 8, 9, 8, 7, 6, 5}));
}

TEST_F(TemplateTest, EachPointStartsTheBranchGoingToTheFacingPoint) {
    constexpr int StartingBranch[6] = {1, 6, 5, 4, 3, 2};  // points 1-10, 11-20, ..., 51-60
    for (int point = 0; point < 6; ++point) {
        const int facing = (point + 3) % 6;
        for (int h = 10 * point + 1; h <= 10 * point + 10; ++h) {
            ASSERT_EQ(board[h].occupant, StartingBranch[point]) << "hole " << h;
            EXPECT_EQ(TargetBase(board[h].occupant), 10 * facing) << "hole " << h;
        }
    }
    for (int h = 61; h <= HoleCount; ++h) EXPECT_EQ(board[h].occupant, EmptyHole) << "hole " << h;
}

TEST_F(TemplateTest, RingsStayOnTheScreenAndClearOfPanelAndName) {
    for (int h = 1; h <= HoleCount; ++h) {
        // The ring of radius 13 around (x + 7, y + 8) covers the 15x15 square.
        const int x1 = board[h].x + 7 - 13, y1 = board[h].y + 8 - 13;
        const int x2 = board[h].x + 7 + 13, y2 = board[h].y + 8 + 13;
        EXPECT_TRUE(x1 >= 0 && y1 >= 0 && x2 <= 639 && y2 <= 479) << "hole " << h;
        EXPECT_FALSE(Overlaps(x1, y1, x2, y2, 0, 0, 155, 105)) << "hole " << h << " under the menu panel";
        EXPECT_FALSE(Overlaps(x1, y1, x2, y2, 400, 25, 400 + 20 * 8 - 1, 32)) << "hole " << h << " under the name";
    }
}

}  // namespace
