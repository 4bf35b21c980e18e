// The dialog box in the middle of the screen and the menu panel at the top left.
#pragma once

// The box (180,150)-(450,370); leaves the fill set to the blue checker, which the
// dialogs use for their separator bar.
void DrawDialogFrame();
// The panel (0,0)-(155,105) listing the command keys; leaves the fill solid dark
// grey and the colour black.
void DrawMenuPanel();
