// The client of online games: a game whose seats are played on several devices, held
// by the server the game came from. A seat of a name that begins with "@" is played by
// a friend elsewhere, who joins it by its invitation link; "*" seats are played by the
// server's computer; the other seats are played here. Every move is the server's to
// accept: a move made here is sent, a move made elsewhere arrives and is shown hop by
// hop through the turn controller, like the computer's (flow/seats.cpp). A game
// without online seats never touches the network.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/gamefile.h"
#include "rules/movelist.h"
#include "rules/state.h"

// A name that makes a seat for a friend who plays elsewhere.
bool IsOnlineName(std::string_view name);

// True when a game can be created online: the server the game came from answers.
bool OnlineServerAnswers();
// Creates the online game of the new game's seats on the server, joins the seats
// played here and shows the invitation of each seat played elsewhere, and the link to
// watch. False, with the reason told, when the server has not made it.
bool CreateOnlineGame(int16_t playerCount, const NameTable& playerNames);
// At the start: the online game the program was opened for (an invitation link, or the
// address of a game this device has seats in), joined, as the contents of a game file
// to enter. False when it was opened for none, or the game could not be joined (told).
bool JoinLinkedGame(GameFileContents& contents);
// The game in progress is an online one.
bool OnlineGameOn();
// Ends the online game on this device (it goes on on the server).
void LeaveOnlineGame();

// True when the player's turns are not played on this device: in an online game every
// seat not held here, otherwise the computer's seats.
bool SeatPlayedElsewhere(int player);
// The move the player on turn made elsewhere, once the server has told it; false
// while it has not come.
bool TakeRemoteMove(PlayerMove& move);
// The move just made here by the player on turn, sent to the server.
void SendOnlineMove(int16_t player, const PlayerMove& move);
// U: asks the server to take back the last move, when it is a move of a seat played
// here and nobody has moved since; the game the server then tells is shown. Refused,
// with the reason told, otherwise.
void TakeBackOnlineMove();
// Reads what the server has sent meanwhile and tells the status beside the picture.
void PollOnline();
