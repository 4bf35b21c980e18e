// The dialog box and the menu panel, drawn the same way every time so that a box
// drawn over an earlier one leaves no trace of it.
#include "screen/frame.h"

#include <string_view>

#include "screen/graphics.h"
#include "screen/menu.h"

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
    // Each command's key in red, the rest of its word in black two columns on.
    for (const MenuCommand& command : MenuCommands) {
        SetColour(4);
        DrawText(10, command.y, std::string_view(&command.key, 1));
        if (command.rest[0] != '\0') {
            SetColour(0);
            DrawText(20, command.y, command.rest);
        }
    }
}
