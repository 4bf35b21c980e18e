// zirvanel-server's service: the site's files over HTTP and the online games over the
// WebSocket at /ws, on one port, one network thread, with the computer's thinking on a
// thread of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ServerSettings {
    std::string address = "127.0.0.1";  // the loopback unless told otherwise
    int port = 8080;                     // 0: any free port, told at start-up
    std::string site;                    // the folder served, none when empty
    std::string database = "zirvanel-games.db";
    int awaySeconds = 60;
    int connectionsPerAddress = 32;
    int gamesPerHour = 30;
    // Reverse proxies whose X-Forwarded-For (or X-Real-IP) names the client, which is
    // then the address the limits count; from any other address the header is ignored.
    std::vector<std::string> trustedProxies;
    int finishedSeconds = 600;           // a finished game nobody follows stays in memory so long
    // redis://HOST:PORT: one node of several on one PostgreSQL database (--db) and this
    // Redis server; empty: the one server of its games.
    std::string redis;
};

// Runs until SIGINT or SIGTERM; the program's exit code (1 when it cannot start).
int RunServer(const ServerSettings& settings);
