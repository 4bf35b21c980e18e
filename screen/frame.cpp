// The dialog box and the menu panel, drawn the same way every time so that a box
// drawn over an earlier one leaves no trace of it.
#include "screen/frame.h"

#include "screen/graphics.h"

namespace {

struct Corners {
    int x1, y1, x2, y2;
};

constexpr Corners DialogBody = {180, 150, 450, 370};
constexpr Corners DialogBorder[] = {
    {180, 150, 450, 155},  // top
    {180, 150, 185, 370},  // left
    {445, 150, 450, 370},  // right
    {180, 365, 450, 370},  // bottom
};

constexpr Corners PanelBody = {0, 0, 155, 105};
constexpr Corners PanelBorder[] = {
    {0, 0, 155, 5},      // top
    {0, 0, 5, 105},      // left
    {0, 100, 155, 105},  // bottom
    {150, 0, 155, 105},  // right
};
constexpr Corners PanelSeparator = {0, 30, 155, 25};  // given bottom corner first

struct MenuEntry {
    int y;
    const char* key;   // red, at x 10
    const char* rest;  // black, at x 20
};
constexpr MenuEntry MenuEntries[] = {
    {35, "N", "ouvelle partie"},  // new game
    {45, "S", "auvegarder"},      // save
    {55, "C", "harger"},          // load a game
    {65, "U", "ndo"},             // take back the last move
    {75, "?", ""},                // help
    {85, "Q", "uitter"},          // quit
};

void FillBar(const Corners& c) { Bar(c.x1, c.y1, c.x2, c.y2); }

}  // namespace

void DrawDialogFrame() {
    SetFillPattern(SolidPattern, 3);
    FillBar(DialogBody);
    SetFillPattern(CheckerPattern, 1);
    for (const Corners& bar : DialogBorder) FillBar(bar);
}

void DrawMenuPanel() {
    SetFillPattern(SolidPattern, 7);
    FillBar(PanelBody);
    SetFillPattern(SolidPattern, 8);
    for (const Corners& bar : PanelBorder) FillBar(bar);
    SetColour(0);
    DrawText(10, 15, "M E N U : ");
    FillBar(PanelSeparator);
    for (const MenuEntry& entry : MenuEntries) {
        SetColour(4);
        DrawText(10, entry.y, entry.key);
        if (entry.rest[0] != '\0') {
            SetColour(0);
            DrawText(20, entry.y, entry.rest);
        }
    }
}
