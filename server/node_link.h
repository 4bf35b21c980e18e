// The link between the server's nodes: several zirvanel-server processes on one
// PostgreSQL database tell each other of their games through one Redis server, by its
// publish and subscribe. Three kinds of channel:
//   - a game's channel, which its owner (the one node that makes the game's changes)
//     tells the game's news on: every node with clients in the game listens;
//   - a game's owner's channel, which the other nodes send their clients' moves,
//     take-backs and seat presence to: only the owner listens;
//   - a node's channel, for the answers meant for one of its connections.
// Redis keeps nothing: a message nobody listens to is lost, and PostgreSQL is the
// truth a node goes back to when it may have missed some.
//
// Everything here runs on the server's network thread (hiredis' asynchronous
// connections on its io_context). A Redis server that goes away is tried again every
// second; once back, every channel is listened to again and each subscription's
// confirmation is told, so that a node reads again what it may have missed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

enum class ChannelKind { Game, Owner, Node };

struct NodeLinkEvents {
    // A message on a channel listened to: its kind, the game's id (or the node's), the text.
    std::function<void(ChannelKind, std::string_view id, std::string_view text)> message;
    // A channel is listened to (once first asked, and again after Redis came back).
    std::function<void(ChannelKind, std::string_view id)> listening;
};

// Whether the text is a redis://HOST:PORT address (HOST a name or an address, [..] for
// IPv6); the host and port read.
bool ReadRedisAddress(std::string_view text, std::string& host, int& port);

// Connects (and keeps connecting) to that Redis server; the password, if any, from the
// environment's ZIRVANEL_REDIS_PASSWORD.
void OpenNodeLink(boost::asio::io_context& context, const std::string& host, int port, NodeLinkEvents events);
void CloseNodeLink();
// Whether both connections are up: the news may go out, and asks reach the owner.
bool NodeLinkUp();
void Listen(ChannelKind kind, std::string_view id);
void StopListening(ChannelKind kind, std::string_view id);
// The text to every node that listens to the channel; done (when given) is told how
// many did (0 when none did or the link is down).
void Publish(ChannelKind kind, std::string_view id, std::string_view text,
             std::function<void(long long listeners)> done = nullptr);
