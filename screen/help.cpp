// The help box: the game's title and the keys that move and place a piece.
#include "screen/help.h"

#include "screen/frame.h"
#include "screen/graphics.h"
#include "screen/pointer.h"

namespace {

struct HelpLine {
    int y;
    const char* text;
};
constexpr HelpLine HelpLines[] = {
    {180, "Zirvanel"},
    {190, "Version 2,3,4 ou 6 joueurs"},
    {210, "Jeu de pions sur une"},            // credit lines: what the game is,
    {220, "\x82toile \x85 six branches"},     // its version and its year
    {230, "Sauts longs permis"},
    {250, "Version 1.0 - 2026"},
    {270, "Les commandes : "},
    {280, "Pour se d\x82placer : 1 3 4 6 7 9"},
    {290, "Validation finale : 5 ou <ENTER>"},
    {300, "Validation interm\x82" "diaire : 0"},
};

}  // namespace

void ShowHelpScreen() {
    DrawDialogFrame();
    SetColour(15);
    DrawText(190, 160, "?");
    Bar(180, 170, 450, 175);  // the frame's checker, as a separator under the heading
    for (const HelpLine& line : HelpLines) DrawText(190, line.y, line.text);
    WaitKeyOrClick();
}
