// Which node owns which game, when several zirvanel-server processes share one
// PostgreSQL database: each game is owned by one node at a time, which alone makes
// its changes, plays its computer and away seats and tells its news.
//
// Every node holds a lease in the nodes table (alive_until, by the database's clock),
// renewed every second for LeaseSeconds; a node counts itself the owner of its games
// only until its own clock says the last lease it renewed is a second from its end,
// so it stops before any other node may take its games. The game_owners table names
// each unfinished game's owner. A node's sweep (every second, on a thread of its own
// with a connection of its own) takes over the games of every node whose lease has
// run out, by one transaction that locks the dead node's row (so a node renewing a
// lease that ran out waits for the sweep, and then learns which games are still its
// own). The changes' (game, version) key is the last fence: of two nodes that both
// believed they owned a game, only one can keep a change of each version.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int LeaseSeconds = 5;

struct OwnershipEvents {
    // Each called on the ownership thread, for the network thread to act on.
    // Games this node has just taken over from nodes whose lease ran out.
    std::function<void(std::vector<std::string> games)> claimed;
    // After a lease that ran out was renewed: every unfinished game still this node's
    // (the others have been taken over meanwhile).
    std::function<void(std::vector<std::string> games)> kept;
    // Nodes whose lease has run out (their connections are gone).
    std::function<void(std::vector<std::string> nodes)> dead;
};

// Starts the lease and the sweep of this node (its first lease taken before it
// returns); false, said on standard error, when the database cannot be reached.
bool StartOwnership(const std::string& address, const std::string& node, OwnershipEvents events);
void StopOwnership();
// Whether this node may act as the owner of its games now (any thread).
bool HoldsLease();
// The network thread's: a new game made here is this node's; false when the database
// cannot say so (the game is then not to be played). A finished game needs no owner.
bool OwnNewGame(std::string_view game);
void ForgetFinishedGame(std::string_view game);
