// The program's outer loop: start screen, start menu, a game, its end, and again.
#pragma once

// Opens the screen and runs the main loop; the program ends only inside it.
[[noreturn]] void RunZirvanel();
