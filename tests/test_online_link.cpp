// The addresses of online play outside the page: the server option, the page's links
// read back as the page makes them, and the window's file of the seats it plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "screen/online_link.h"
#include "screen/sdl/seat_file.h"

namespace {

// Checks the text forms a server or a seat can take and what is read from them. ReadServerOption
// and ReadOnlineLink run over tables of accepted and refused texts, and links written by
// OnlineLinkText are then read back to the same server. The last test keeps seats in a file of a
// temporary folder and reads them again. T and U differ, so that a seat's token and a watch key
// cannot be swapped unnoticed.
const std::string G = "0123456789abcdef0123456789abcdef";
const std::string T = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string U = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

TEST(OnlineLinks, TheServerOption) {
    // Rows that leave out the last two fields expect no TLS and the folder "/". An IPv6 address
    // needs its brackets, which part its colons from the port's: "::1:8080" is refused,
    // "[::1]:65535" gives host "::1". Of "/zirvanel/index.html" the folder "/zirvanel/" stays.
    const struct {
        const char* text;
        const char* host;  // null: refused
        int port;
        bool secure = false;
        const char* folder = "/";
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080}, {"jeux.example:1", "jeux.example", 1}, {"[::1]:65535", "::1", 65535},
        {"127.0.0.1", nullptr, 0},           {"127.0.0.1:", nullptr, 0},          {":8080", nullptr, 0},
        {"host:0", nullptr, 0},              {"host:65536", nullptr, 0},          {"host:80x", nullptr, 0},
        {"::1:8080", nullptr, 0},            {"[::1]8080", nullptr, 0},           {"ho st:80", nullptr, 0},
        {"http://host:80", nullptr, 0},
        // Over TLS: the port 443 unless given, a folder when the page is in one.
        {"https://jeux.example", "jeux.example", 443, true},
        {"https://jeux.example:8443/", "jeux.example", 8443, true},
        {"https://[::1]:8443/zirvanel/index.html", "::1", 8443, true, "/zirvanel/"},
        {"https://", nullptr, 0},            {"https://:443", nullptr, 0},        {"https://host:", nullptr, 0},
        {"https://ho st/", nullptr, 0},      {"https://host/a b/", nullptr, 0},
    };
    for (const auto& c : cases) {
        OnlineServer server;
        const bool read = ReadServerOption(c.text, server);
        EXPECT_EQ(read, c.host != nullptr) << c.text;
        // A refused row has a null host, which must not be compared as a string if the text was
        // read after all.
        if (read && c.host) {
            EXPECT_EQ(server.host, c.host);
            EXPECT_EQ(server.port, c.port);
            EXPECT_EQ(server.secure, c.secure) << c.text;
            EXPECT_EQ(server.folder, c.folder) << c.text;
        }
    }
}

// Every link the page makes reads back to its game, its seat or watch key, its server
// and the folder of its WebSocket; anything else is refused.
TEST(OnlineLinks, TheLinksThePageMakes) {
    const struct {
        std::string text;
        bool read;
        std::string token, watch, hostPort, socket;
        bool secure = false;
    } cases[] = {
        {"http://127.0.0.1:8080/#partie=" + G + "&jeton=" + T, true, T, "", "127.0.0.1:8080", "/ws"},
        {"http://127.0.0.1:8080/#partie=" + G + "&regarder=" + U, true, "", U, "127.0.0.1:8080", "/ws"},
        {"http://127.0.0.1:8080/#partie=" + G, true, "", "", "127.0.0.1:8080", "/ws"},
        {"http://jeux.example/zirvanel/index.html?x=1#partie=" + G, true, "", "", "jeux.example:80", "/zirvanel/ws"},
        {"http://[::1]:9000/#partie=" + G + "&jeton=" + T, true, T, "", "[::1]:9000", "/ws"},
        {"https://127.0.0.1:8443/#partie=" + G + "&jeton=" + T, true, T, "", "127.0.0.1:8443", "/ws", true},
        {"https://jeux.example/z/#partie=" + G + "&regarder=" + U, true, "", U, "jeux.example:443", "/z/ws", true},
        {"ftp://127.0.0.1:8080/#partie=" + G, false, "", "", "", ""},
        {"https//127.0.0.1:8080/#partie=" + G, false, "", "", "", ""},
        {"http://127.0.0.1:8080/#partie=" + G.substr(1), false, "", "", "", ""},
        {"http://127.0.0.1:8080/#partie=" + G + "&jeton=" + T + "0", false, "", "", "", ""},
        {"http://127.0.0.1:8080/#partie=" + G + "&jeton=" + T + "&regarder=" + U, false, "", "", "", ""},
        {"http://127.0.0.1:8080/#jeton=" + T + "&partie=" + G, false, "", "", "", ""},
        {"http://127.0.0.1:8080/#partie=0123456789ABCDEF0123456789ABCDEF", false, "", "", "", ""},
        {"http://127.0.0.1:8080/", false, "", "", "", ""},
        {"http://127.0.0.1:8080#partie=" + G, false, "", "", "", ""},
        {"http://127.0.0.1:99999/#partie=" + G, false, "", "", "", ""},
        {"zirvanel", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        OnlineServer server;
        OnlineLink link;
        // An ASSERT, because after a wrong answer the fields below would say nothing about the
        // link.
        ASSERT_EQ(ReadOnlineLink(c.text, server, link), c.read) << c.text;
        if (!c.read) continue;
        EXPECT_EQ(link.game, G) << c.text;
        EXPECT_EQ(link.tokenCount, c.token.empty() ? 0 : 1) << c.text;
        // A link without a token leaves the first entry empty, so this holds for such rows too.
        EXPECT_EQ(link.tokens[0], c.token) << c.text;
        EXPECT_EQ(link.watch, c.watch) << c.text;
        EXPECT_EQ(ServerHostPort(server), c.hostPort) << c.text;
        EXPECT_EQ(ServerSocketPath(server), c.socket) << c.text;
        EXPECT_EQ(server.secure, c.secure) << c.text;
    }
    // And the links the window makes are read back alike, over TLS or not; the port
    // is left out where it is the scheme's own.
    for (const char* option : {"[::1]:9000", "https://jeux.example/z/", "https://127.0.0.1:8443"}) {
        OnlineServer server;
        ASSERT_TRUE(ReadServerOption(option, server));
        // The empty key asks for a link to the game alone; T is passed all the same and must not
        // come back as a token or a watch key.
        for (const char* key : {"jeton", "regarder", ""}) {
            const std::string text = OnlineLinkText(server, G, key, T);
            OnlineServer again;
            OnlineLink link;
            ASSERT_TRUE(ReadOnlineLink(text, again, link)) << text;
            EXPECT_TRUE(SameServer(server, again)) << text;
            EXPECT_EQ(link.tokenCount + (link.watch.empty() ? 0 : 1), *key ? 1 : 0) << text;
            // The https server without a port gets 443, which the link must leave out. ":8443"
            // does not contain ":443", so the third server passes as well.
            EXPECT_EQ(text.find(":443"), std::string::npos) << text;
        }
    }
}

TEST(OnlineSeatFile, KeepsEachSeatOnceForThisUserAlone) {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/zirvanel-seats.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/" + SeatFileName;
    const std::string other = "ffffffffffffffffffffffffffffffff";
    std::string tokens[6];
    // The file does not exist yet, which counts as no seats and not as an error.
    EXPECT_EQ(SeatsInFile(file, G, tokens, 6), 0);
    ASSERT_TRUE(KeepSeatInFile(file, G, T));
    // Another game's seat with the token U, which G gets too on the next line: a seat is the pair
    // of game and token.
    ASSERT_TRUE(KeepSeatInFile(file, other, U));
    ASSERT_TRUE(KeepSeatInFile(file, G, U));
    ASSERT_TRUE(KeepSeatInFile(file, G, T));  // kept already
    {
        // The unnamed stream is closed at the end of this statement, so the line is in the file
        // before it is read again. Such a line must be passed over.
        std::ofstream(file, std::ios::app) << "a line of something else\n";
    }
    ASSERT_EQ(SeatsInFile(file, G, tokens, 6), 2);
    EXPECT_EQ(tokens[0], T);
    EXPECT_EQ(tokens[1], U);
    // No more seats are given than the caller has room for: 1 here, though the file holds 2 for
    // this game.
    EXPECT_EQ(SeatsInFile(file, G, tokens, 1), 1);
    ASSERT_EQ(SeatsInFile(file, other, tokens, 6), 1);
    EXPECT_EQ(tokens[0], U);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives others
    // nothing, as the file's tokens are what a seat is joined with.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Nothing but the file is left beside it.
    EXPECT_EQ(std::system(("test \"$(ls -A " + std::string(folder) + ")\" = " + SeatFileName).c_str()), 0);
    std::system(("rm -rf " + std::string(folder)).c_str());
}

}  // namespace
