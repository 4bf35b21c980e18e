// The window's online play (screen/sdl/online.cpp): the backend's online routines of
// screen/backend.h, and the end of its network thread.
#pragma once

// Closes every connection and ends the network thread; called as the window closes,
// before SDL is shut down. A second call does nothing.
void StopOnlinePlay();
