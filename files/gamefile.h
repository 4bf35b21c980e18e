// Reading and writing a game file: the template of a new game or a saved game.
#pragma once

#include <cstdint>
#include <string_view>

#include "rules/state.h"

// The new game's template, as the game names it.
constexpr std::string_view TemplateFileName = "zirvan2.ind";

// Everything a game file holds, as read and checked, before it is let into the game.
struct GameFileContents {
    int16_t currentPlayer;
    int16_t playerCount;
    NameTable names;
    int16_t moveState;
    int16_t notPlayingCount;
    OneBased<int16_t, MaxPlayers> notPlaying;
    int16_t winner;
    BoardHoles board;
};

// Why a file was refused: the runtime's error number (1 for a file without its marker
// line), the line the report names (0 when none) and the report.
struct GameFileRefusal {
    int code = 0;
    int line = 0;
    char report[640] = {};
};

// Reads the whole file and checks it, changing nothing of the game or the screen;
// false, with the refusal filled, when it cannot be played.
bool CheckGameFile(std::string_view fileName, bool newGame, GameFileContents& contents, GameFileRefusal& refusal);
// Lets a checked file into the game state, as ReadGameFile does once the file is read.
void EnterGameFile(const GameFileContents& contents, BoardHoles& board, int16_t& currentPlayer,
                   MoveStateValue& moveState, int16_t& playerCount, PlayerFlags& stillPlaying, int16_t& winner,
                   BranchTable& branchOwner, bool newGame, NameTable& playerNames);
// A saved game chosen to be loaded, checked: when it cannot be read the report goes
// to standard error, problemLine gets the line it names (0 when none) and nothing
// else changes, so the game in progress goes on.
bool CheckSavedGame(std::string_view fileName, GameFileContents& contents, int& problemLine);
// The template of a new game started during play, checked in the same way: when it
// cannot be read the report goes to standard error and into refusal.
bool CheckNewGameTemplate(GameFileContents& contents, GameFileRefusal& refusal);

// Fills the game state from the file. For a new game (the template) the players are
// asked for; for a saved game the branches follow the stored player count. Clears the
// screen and draws the ring of every hole. A file that cannot be read ends the
// program with a report; one without its marker line ends it with 1, its report shown
// all the same.
void ReadGameFile(BoardHoles& board, std::string_view fileName, int16_t& currentPlayer, MoveStateValue& moveState,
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
// True when the name is one the game keeps for a file of its own, in whatever folder
// and letter case, or leads to such a file or to the one in the current folder, by
// whatever path or link.
bool IsReservedFile(std::string_view fileName, std::string_view reserved);
// The new game's template, by IsReservedFile.
bool IsTemplateFile(std::string_view fileName);
