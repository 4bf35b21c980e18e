// Reading and writing a game file: the template of a new game or a saved game.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/state.h"

// The new game's template, as the game names it.
constexpr std::string_view TemplateFileName = "zirvan2.ind";

// Fills the game state from the file. For a new game (the template) the players are
// asked for; for a saved game the branches follow the stored player count. Clears the
// screen and draws the ring of every hole as its line is read. A file that cannot be
// read ends the program with a report; one without its marker line ends it with 1.
void ReadGameFile(BoardHoles& board, std::string_view fileName, int16_t& currentPlayer, int16_t& moveState,
                  int16_t& playerCount, PlayerFlags& stillPlaying, int16_t& winner, BranchTable& branchOwner,
                  bool newGame, NameTable& playerNames);
// Writes the game; an earlier file of that name is replaced only by a complete one.
// False when the game could not be written (nothing was then damaged).
bool WriteGameFile(const BoardHoles& board, std::string_view fileName, int16_t currentPlayer, int16_t moveState,
                   int16_t playerCount, const PlayerFlags& stillPlaying, int16_t winner,
                   const NameTable& playerNames);
// True when a file (not a folder) of that name exists in the current folder,
// whatever the letter case of its name.
bool GameFileExists(std::string_view fileName);
