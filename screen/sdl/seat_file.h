// The seats the window plays in online games, kept in a file beside the saved games,
// so that the game's link brings the player back to his seat after a crash: one line
// a seat, the game's id and the seat's token. The file is for this user alone (mode
// 0600), and written whole to a new file that then takes the old one's name, so that
// a crash never leaves it half written.
#pragma once

#include <string>
#include <string_view>

constexpr const char* SeatFileName = "SIEGES.TXT";

// Adds the seat to the file, unless it is there already; true once it is on the disk.
bool KeepSeatInFile(const std::string& file, std::string_view game, std::string_view token);
// The tokens the file keeps for the game, in the order they were kept, at most `most`.
int SeatsInFile(const std::string& file, std::string_view game, std::string tokens[], int most);
