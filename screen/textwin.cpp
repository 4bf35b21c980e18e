// Line input in a text window of 8x16 character cells over the graphics screen: the
// echo of typed bytes, Backspace, wrapping and scrolling, and the underscore cursor.
// It paints the screen directly so that the colour and fill the dialogs have set
// stay in force.
#include <algorithm>

#include "screen/font.h"
#include "screen/layer.h"

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
constexpr int Columns = ScreenWidth / CellWidth;
constexpr int Rows = ScreenHeight / CellHeight;
constexpr int GlyphTop = 4;  // the 8x8 glyph sits in the middle of its 16-pixel cell
constexpr uint8_t EchoColour = 15;
constexpr int MaxTyped = 255;

int firstColumn = 1, firstRow = 1, lastColumn = Columns, lastRow = Rows;
// The input position. Backspacing over a line that scrolled off the window's top
// moves it above firstRow, where nothing is drawn until typing brings it back.
int inputColumn = 1, inputRow = 1;

uint8_t cursorSaved[CellHeight][CellWidth];
bool cursorShown = false;
bool lineLostCharacters = false;  // in the line read last

int CellX(int column) { return (column - 1) * CellWidth; }
int CellY(int row) { return (row - 1) * CellHeight; }
bool RowVisible(int row) { return row >= firstRow && row <= lastRow; }

void FillBlack(int left, int top, int right, int bottom) {
    for (int y = top; y <= bottom; ++y) std::fill(&layer::Screen[y][left], &layer::Screen[y][right] + 1, 0);
    layer::MarkDrawn();
}

void BlankCell(int column, int row) {
    if (!RowVisible(row)) return;
    FillBlack(CellX(column), CellY(row), CellX(column) + CellWidth - 1, CellY(row) + CellHeight - 1);
}

void PaintGlyph(int column, int row, uint8_t byte) {
    const uint8_t* glyph = FontGlyphs[byte];
    int x = CellX(column), y = CellY(row) + GlyphTop;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if ((glyph[r] >> (7 - c)) & 1) layer::Screen[y + r][x + c] = EchoColour;
    layer::MarkDrawn();
}

void ScrollWindow() {
    int left = CellX(firstColumn), right = CellX(lastColumn) + CellWidth - 1;
    int top = CellY(firstRow), bottom = CellY(lastRow) + CellHeight - 1;
    for (int y = top; y + CellHeight <= bottom; ++y)
        std::copy(&layer::Screen[y + CellHeight][left], &layer::Screen[y + CellHeight][right] + 1, &layer::Screen[y][left]);
    FillBlack(left, bottom - CellHeight + 1, right, bottom);
}

void NextRow() {
    inputColumn = firstColumn;
    if (++inputRow > lastRow) {
        ScrollWindow();
        inputRow = lastRow;
    }
}

void Advance() {
    if (++inputColumn > lastColumn) NextRow();
}

// The next line starts inside the window even when this one was backspaced off its top.
void EndLine() {
    inputRow = std::max(inputRow, firstRow - 1);
    NextRow();
}

void StepBack() {
    if (--inputColumn < firstColumn) {
        inputColumn = lastColumn;
        --inputRow;
    }
}

void ShowCursor() {
    if (!RowVisible(inputRow)) return;
    int x = CellX(inputColumn), y = CellY(inputRow);
    for (int r = 0; r < CellHeight; ++r) std::copy(&layer::Screen[y + r][x], &layer::Screen[y + r][x] + CellWidth, cursorSaved[r]);
    PaintGlyph(inputColumn, inputRow, '_');
    cursorShown = true;
}

void HideCursor() {
    if (!cursorShown) return;
    int x = CellX(inputColumn), y = CellY(inputRow);
    for (int r = 0; r < CellHeight; ++r) std::copy(cursorSaved[r], cursorSaved[r] + CellWidth, &layer::Screen[y + r][x]);
    cursorShown = false;
    layer::MarkDrawn();
}

bool Printable(uint8_t key) { return (key >= 32 && key <= 126) || key >= 128; }

}  // namespace

void SetTextWindow(int column1, int row1, int column2, int row2) {
    // A window off the screen would have the echo paint outside it.
    auto column = [](int c) { return std::clamp(c, 1, Columns); };
    auto row = [](int r) { return std::clamp(r, 1, Rows); };
    firstColumn = std::min(column(column1), column(column2));
    lastColumn = std::max(column(column1), column(column2));
    firstRow = std::min(row(row1), row(row2));
    lastRow = std::max(row(row1), row(row2));
    inputColumn = firstColumn;
    inputRow = firstRow;
    cursorShown = false;
}

void ClearTextWindow() {
    FillBlack(CellX(firstColumn), CellY(firstRow), CellX(lastColumn) + CellWidth - 1, CellY(lastRow) + CellHeight - 1);
    inputColumn = firstColumn;
    inputRow = firstRow;
}

bool LineLostCharacters() { return lineLostCharacters; }

Text<255> ReadLine(int maxLength) {
    char typed[MaxTyped];
    int count = 0;
    lineLostCharacters = false;
    while (true) {
        ShowCursor();
        uint8_t key = ReadKey();
        HideCursor();
        if (key == KeyExtended) {
            ReadKey();
        } else if (key == KeyEnter) {
            break;
        } else if (key == KeyUnshowable) {
            lineLostCharacters = true;
        } else if (key == KeyBackspace) {
            if (count > 0) {
                --count;
                StepBack();
                BlankCell(inputColumn, inputRow);
            }
        } else if (Printable(key) && count < MaxTyped) {
            typed[count++] = static_cast<char>(key);
            if (RowVisible(inputRow)) {
                BlankCell(inputColumn, inputRow);
                PaintGlyph(inputColumn, inputRow, key);
            }
            Advance();
        }
    }
    EndLine();
    return Text<255>(std::string_view(typed, static_cast<size_t>(std::clamp(maxLength, 0, count))));
}
