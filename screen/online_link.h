// The addresses of online play outside the page: the server given as HOST:PORT (plain
// WebSocket) or https://HOST[:PORT][/PATH] (over TLS), and the links the page makes and
// reads, which a window is opened with as well:
//   http://HOST:PORT/PATH#partie=G&jeton=T    the invitation to one seat
//   http://HOST:PORT/PATH#partie=G&regarder=W the link to watch
//   http://HOST:PORT/PATH#partie=G            the game whose seats the device keeps
// and the same with https:// for a page served over TLS (its WebSocket then is wss).
// G, T and W are secrets of SecretLength lower-case hex digits. The server's WebSocket
// is "ws" in the folder of PATH, as the page finds it.
#pragma once

#include <string>
#include <string_view>

#include "screen/backend.h"

// "HOST:PORT" ("[::1]:PORT" for an IPv6 address), or "https://HOST[:PORT][/PATH]" (the
// port 443 when it has none); false when it is not of that form.
bool ReadServerOption(std::string_view text, OnlineServer& server);
// A link of one of the forms above (the port 80, or 443 for https, when it has none): its server, and the
// game with the watch key or the one token it gives. False when it is not such a link.
bool ReadOnlineLink(std::string_view text, OnlineServer& server, OnlineLink& link);
// The same server for the same game: the same host, port and folder.
bool SameServer(const OnlineServer& a, const OnlineServer& b);
// "HOST" and "HOST:PORT" as an HTTP request's Host names them.
std::string ServerHostName(const OnlineServer& server);
std::string ServerHostPort(const OnlineServer& server);
// The path of the server's WebSocket: the folder's "ws".
std::string ServerSocketPath(const OnlineServer& server);
// The link of a game on the server, with "jeton=" or "regarder=" and its secret when
// the key is not empty: the form the page makes.
std::string OnlineLinkText(const OnlineServer& server, std::string_view game, std::string_view key,
                           std::string_view secret);
