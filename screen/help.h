// The title and help box.
#pragma once

// Draws the help box and returns as soon as a key is waiting, leaving it unread; a
// click leaves a space waiting, which no command reads.
void ShowHelpScreen();
