// Writes the new-game template ZIRVAN2.IND: the star of 121 holes on its triangular
// lattice, the six points filled with their starting branches, a fresh game ahead.
//   maketemplate <output file>
#include <cstdio>
#include <vector>

namespace {

constexpr int RowCount = 17;
constexpr int RowSizes[RowCount] = {1, 2, 3, 4, 13, 12, 11, 10, 9, 10, 11, 12, 13, 4, 3, 2, 1};
constexpr int LeftmostX = 13;   // the widest rows' first hole: rings from x 7 to 633
constexpr int TopY = 8;         // the top hole: rings from y 3 to 477
constexpr int ColumnStep = 25;  // half the distance of two holes of a row
constexpr int RowStep = 28;
constexpr int CentreColumn = 12;

// Holes are placed on lattice columns c (x = LeftmostX + 25 c) and rows r.
struct Place {
    int column, row;
};

// The six neighbour slots as lattice offsets, in slot order.
constexpr Place SlotOffsets[6] = {
    {+1, -1},  // 1 up-right
    {-1, -1},  // 2 up-left
    {+2, 0},   // 3 right
    {-2, 0},   // 4 left
    {+1, +1},  // 5 down-right
    {-1, +1},  // 6 down-left
};

enum Group : int { TopPoint, UpperRight, LowerRight, BottomPoint, LowerLeft, UpperLeft, Hexagon };

// The branch that starts in each point: the one whose target is the point facing it.
constexpr int StartBranch[6] = {
    1,  // top point, holes 1-10, going to the bottom
    6,  // upper-right, 11-20, going to the lower left
    5,  // lower-right, 21-30, going to the upper left
    4,  // bottom point, 31-40, going to the top
    3,  // lower-left, 41-50, going to the upper right
    2,  // upper-left, 51-60, going to the lower right
};

int FirstColumn(int row) { return CentreColumn - (RowSizes[row] - 1); }

// Which part of the star the i-th hole (from 0, left to right) of a row belongs to.
Group GroupOf(int row, int i) {
    const int size = RowSizes[row];
    if (row <= 3) return TopPoint;
    if (row >= 13) return BottomPoint;
    if (row == 8) return Hexagon;
    // The side points take the ends of the rows next to the widest ones.
    const int pointHoles = row < 8 ? 8 - row : row - 8;
    if (i < pointHoles) return row < 8 ? UpperLeft : LowerLeft;
    if (i >= size - pointHoles) return row < 8 ? UpperRight : LowerRight;
    return Hexagon;
}

struct Hole {
    Place place;
    int neighbour[6];
    int occupant;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: maketemplate <output file>\n");
        return 2;
    }

    // Numbers in reading order within each group, the groups in the order around the star.
    std::vector<Hole> holes;
    int number[RowCount][2 * CentreColumn + 1];
    for (auto& row : number)
        for (int& n : row) n = -1;
    for (int group = TopPoint; group <= Hexagon; ++group)
        for (int row = 0; row < RowCount; ++row)
            for (int i = 0; i < RowSizes[row]; ++i) {
                if (GroupOf(row, i) != group) continue;
                const Place place{FirstColumn(row) + 2 * i, row};
                holes.push_back(Hole{place, {}, group == Hexagon ? -1 : StartBranch[group]});
                number[row][place.column] = static_cast<int>(holes.size());
            }

    for (Hole& hole : holes)
        for (int s = 0; s < 6; ++s) {
            const int c = hole.place.column + SlotOffsets[s].column;
            const int r = hole.place.row + SlotOffsets[s].row;
            const bool inside = r >= 0 && r < RowCount && c >= 0 && c <= 2 * CentreColumn;
            hole.neighbour[s] = inside ? number[r][c] : -1;
        }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // A fresh game for any player count: player 1 first, nobody named, nobody finished.
    std::fprintf(out, "*Ne pas modifier*\r\n1\r\n0\r\n1\r\n0 \r\n0\r\n");
    for (const Hole& hole : holes) {
        std::fprintf(out, "%d %d", LeftmostX + ColumnStep * hole.place.column, TopY + RowStep * hole.place.row);
        for (int n : hole.neighbour) std::fprintf(out, " %d", n);
        std::fprintf(out, " %d\r\n", hole.occupant);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return holes.size() == 121 ? 0 : 1;
}
