// The online routines of screen/backend.h for a backend without a server to play
// with (the window for now, the tests' key script, the programs that show nothing):
// it opens no connection and shows nothing. Included once, by the one source file of
// each such backend that defines its routines.
#pragma once

#include <string>
#include <string_view>

#include "screen/backend.h"

bool BackendOnlineOpen(int) { return false; }
OnlineChannelState BackendOnlineState(int) { return OnlineClosed; }
bool BackendOnlineSend(int, std::string_view) { return false; }
bool BackendOnlineReceive(int&, std::string&) { return false; }
void BackendOnlineClose(int) {}
bool BackendOnlineLink(OnlineLink&) { return false; }
bool BackendUseServer(const OnlineServer&, const OnlineLink&) { return false; }
void BackendKeepSeat(std::string_view, std::string_view) {}
void BackendShowInvitation(std::string_view, std::string_view, std::string_view) {}
void BackendShowOnlineStatus(std::string_view) {}
void BackendClearOnline() {}
