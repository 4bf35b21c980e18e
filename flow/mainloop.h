// The program's outer loop: start screen, start menu, a game, its end, and again.
#pragma once

// Opens the screen and runs the main loop; the program ends only inside it.
[[noreturn]] void RunZirvanel();

// The end of a game: "Victoire de " and the winner's name until a key, then random
// coloured lines until the next key. Called by the main loop, and by the benchmarks.
void ShowVictory();
void ShowClosingScreen();
