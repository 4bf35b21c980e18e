// zirvanel-server: online games of Zirvanel for players on other computers and phones.
// Reads its options, then serves until SIGINT or SIGTERM (server/service.h).
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "server/game_store.h"
#include "server/node_link.h"
#include "server/service.h"

namespace {

// Turns the command line into a ServerSettings and hands it to RunServer, whose result becomes the
// exit code. Each argument is tried against the option names in turn; TakeValue finds the value,
// and ReadNumber, IsAddress or ReadRedisAddress checks those with a form to keep. A value that
// fails ends the process through Refuse before the server has started. A repeated option replaces
// the earlier value, except a proxy's address, which is added to a list. What depends on two
// options is checked after the loop.
constexpr const char* Usage =
    "Usage: zirvanel-server [options]\n"
    "Serves the game's page and its online games (a WebSocket at /ws) on one port.\n"
    "\n"
    "  --port N                     the port to listen on (8080; 0 takes any free port,\n"
    "                               told on standard output at start-up)\n"
    "  --address A                  the address to listen on (127.0.0.1, the loopback\n"
    "                               alone; 0.0.0.0 or :: for every network, best behind\n"
    "                               a reverse proxy that gives TLS)\n"
    "  --site DIR                   the folder of the page to serve (none by default:\n"
    "                               the WebSocket alone)\n"
    "  --db FILE                    the database of the games, an SQLite file\n"
    "                               (zirvanel-games.db); every game in it goes on after\n"
    "                               a restart\n"
    "  --db postgresql://USER@HOST:PORT/DATABASE\n"
    "                               the games in PostgreSQL instead (libpq's address,\n"
    "                               ?options too; the password best in ~/.pgpass)\n"
    "  --away-seconds S             how long a player may be without a connection on his\n"
    "                               turn before the computer plays for him (60)\n"
    "  --connections-per-address N  connections one address may hold at once (32)\n"
    "  --games-per-hour N           new games one address may create an hour (30)\n"
    "  --trusted-proxy A            a reverse proxy's address (may be given again): for\n"
    "                               connections from it the limits count the client\n"
    "                               its X-Forwarded-For or X-Real-IP names\n"
    "  --redis redis://HOST:PORT    one node of several sharing their games: every node\n"
    "                               has the same --db postgresql://... and this Redis\n"
    "                               server, which tells each node's clients the moves\n"
    "                               made on the others; each game is played by one node\n"
    "                               at a time, and another takes it over within seconds\n"
    "                               when that one stops (a Redis password, if any, in\n"
    "                               the environment's ZIRVANEL_REDIS_PASSWORD)\n"
    "  --finished-seconds S         how long a finished game that nobody follows stays\n"
    "                               in memory (600); it stays in the database, and a\n"
    "                               join or a watch brings it back\n"
    "  --help                       this text\n";

// The value of an option, given as "--name value" or "--name=value".
bool TakeValue(int argc, char** argv, int& i, std::string_view name, std::string& value) {
    // True only when argv[i] is this option with a value. In the two-word form i moves on to the
    // value, so that the caller's loop does not read it as an option; in the "=" form i stays.
    const std::string_view arg = argv[i];
    if (arg == name) {
        // The option as the last word has no value: false lets it fall through main's whole chain
        // to the "unknown option or missing value" refusal.
        if (i + 1 >= argc) return false;
        value = argv[++i];
        return true;
    }
    // The character after the name must be "=", so that a longer word which merely begins with the
    // name does not match. "--port=80" gives "80", and "--port=" gives an empty value, left to the
    // caller to judge.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    return false;
}

// Reads plain decimal digits alone: a sign, a blank or a trailing letter is refused. At most nine
// digits are taken, since 999999999 still fits an int and the sum cannot overflow. The range
// includes both ends, and out keeps its former value on failure.
bool ReadNumber(const std::string& text, int least, int most, int& out) {
    if (text.empty() || text.size() > 9) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < least || n > most) return false;
    out = n;
    return true;
}

// Takes numeric IPv4 or IPv6 text only; a host name or a range of addresses is refused. The parsed
// bytes are dropped, and 16 of them hold the longer IPv6 form.
bool IsAddress(const std::string& text) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// Never returns, so the checks in main need no branch after it. The reason and the usage go to
// standard error with exit code 2, while --help writes to standard output and exits with 0.
[[noreturn]] void Refuse(const char* why, const char* what) {
    std::fprintf(stderr, "zirvanel-server: %s: %s\n%s", why, what, Usage);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    ServerSettings settings;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        std::string value;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (TakeValue(argc, argv, i, "--port", value)) {
            if (!ReadNumber(value, 0, 65535, settings.port)) Refuse("not a port", value.c_str());
        } else if (TakeValue(argc, argv, i, "--address", value)) {
            settings.address = value;
        } else if (TakeValue(argc, argv, i, "--site", value)) {
            settings.site = value;
        } else if (TakeValue(argc, argv, i, "--db", value)) {
            // "--db=" reaches here with an empty value, which is refused rather than taking the
            // place of the default.
            if (value.empty()) Refuse("no database file or address", "--db");
            settings.database = value;
        } else if (TakeValue(argc, argv, i, "--away-seconds", value)) {
            if (!ReadNumber(value, 1, 86400, settings.awaySeconds)) Refuse("not a count of seconds (1 to 86400)", value.c_str());
        } else if (TakeValue(argc, argv, i, "--connections-per-address", value)) {
            if (!ReadNumber(value, 1, 1000000, settings.connectionsPerAddress)) Refuse("not a count", value.c_str());
        } else if (TakeValue(argc, argv, i, "--games-per-hour", value)) {
            if (!ReadNumber(value, 0, 1000000, settings.gamesPerHour)) Refuse("not a count", value.c_str());
        } else if (TakeValue(argc, argv, i, "--trusted-proxy", value)) {
            if (!IsAddress(value)) Refuse("not an address", value.c_str());
            settings.trustedProxies.push_back(value);
        } else if (TakeValue(argc, argv, i, "--redis", value)) {
            // The host and port are read only to check the form; the settings keep the address as
            // text.
            std::string host;
            int port = 0;
            if (!ReadRedisAddress(value, host, port)) Refuse("not a redis://HOST:PORT address", value.c_str());
            settings.redis = value;
        } else if (TakeValue(argc, argv, i, "--finished-seconds", value)) {
            if (!ReadNumber(value, 1, 86400 * 365, settings.finishedSeconds)) Refuse("not a count of seconds", value.c_str());
        } else {
            Refuse("unknown option or missing value", arg);
        }
    }
    // Checked after the loop because --redis may come before --db on the command line. With no
    // --db given, the default in the settings is what is tested.
    if (!settings.redis.empty() && !IsPostgresAddress(settings.database))
        Refuse("--redis needs the nodes' shared database, a --db postgresql://... address, not the file",
               settings.database.c_str());
    return RunServer(settings);
}
