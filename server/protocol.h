// The online game's protocol: what zirvanel-server and its clients (the page, the
// window, bots and tests) say to each other over the WebSocket at /ws.
//
// Every message is one JSON object in one WebSocket text message, at most
// MaxMessageBytes bytes of UTF-8, with a "type". Holes are numbered 1..121 as in the
// engine program (the new game's template), a move is the list of its holes as there
// (the hole its piece leaves, then every hole where it stops: [h0, h1, ..., hk]), and
// branches and players are numbered as in the game file: a board lists hole by hole
// the branch 1..6 of the piece there, or -1 for an empty hole. The "version" of a game
// counts its changes (moves and take-backs) from 0 when it is created. Fields not
// listed are ignored, so a later client may add some; a field listed with the wrong
// type, out of its range or twice makes the message unreadable.
//
// Client to server:
//   {"type":"create","players":2,"names":["Ann","*2"]}
//       A new game of 2, 3, 4 or 6 players. Names are 1 to 20 characters of the
//       game's code page 437 (sent as UTF-8), no two alike. A name that begins with
//       "*" is a computer seat, played by the server at the level of the digit that
//       follows ("*1".."*5", level 3 without one), as in the game.
//   {"type":"join","game":"<32 hex>","token":"<32 hex>"}
//       Takes the seat the token is the key of (again, after a reload or a dropped
//       connection: a seat may be joined by several connections at once).
//   {"type":"watch","game":"<32 hex>","key":"<32 hex>"}
//       Follows the game without a seat. The key is the game's watch key, or a seat's
//       token: a player looks at his game (whose turn it is, say, in a list of his
//       games) without joining, his seat neither shown connected nor back from away.
//   {"type":"move","version":7,"holes":[31,41]}
//       The move of the seat on turn, with the version its sender saw.
//   {"type":"undo","version":8}
//       Takes back the sender's own move, the game's last change, while nobody has
//       moved since.
//   {"type":"ping"}
//       Answered by a pong; keeps an idle connection alive where the client cannot
//       send WebSocket pings (a browser).
//
// Server to client:
//   {"type":"created","game":"<32 hex>","tokens":["<32 hex>",null],"watch":"<32 hex>"}
//       The answer to create: one token a seat, null for computer seats, and the key
//       for watching. The creator keeps the tokens of the seats played on his device
//       and hands each other token to its friend as an invitation link. The creating
//       connection has joined no seat yet.
//   {"type":"state","game":"<32 hex>","version":7,"seat":1,"players":2,
//    "names":["Ann","*2"],"board":[1,1,...,-1,...],"turn":2,"playing":[1,2],
//    "winner":0,"seats":[{"connected":true,"computer":false,"away":false},
//                        {"connected":false,"computer":true,"away":false}]}
//       The whole game: the answer to join (seat 1..players) and watch (seat 0), and
//       to everyone in the game after a take-back, and, with several nodes, whenever a
//       node has read the game again (it changed servers, or news of it was missed):
//       then it may stand for the moved news of a move sent meanwhile, the sender's
//       own included, which is not told again. "board" has 121 entries, "playing"
//       lists the players who have not finished, "turn" is the player on turn (0 once
//       the game is over), "winner" the first to finish or 0.
//   {"type":"moved","version":8,"player":2,"holes":[61,51,41],"turn":1}
//       A move made, to everyone in the game, the mover included; "version" is the
//       game's version after it and "turn" the player on turn next (0 when the game is
//       over). A player with no move at all is passed over. The same move sent again
//       with the same version (a resend after a lost answer) is not made twice: its
//       sender is told of it again with the same version.
//   {"type":"refused","why":"not your turn"}
//       To the sender alone: a move, a take-back, a join or a watch the game does not
//       allow (not your turn, stale version, illegal hop, finished game, no such seat).
//       The game is unchanged.
//   {"type":"seats","seats":[{"connected":true,"computer":false,"away":true}, ...]}
//       When somebody connects or leaves, and when a seat is played by the computer
//       because its player is away or given back to him: one entry a seat. "computer"
//       is true while the server plays the seat (a computer seat, or an away player's),
//       "away" while it plays it for a person who has no connection.
//   {"type":"pong"}
//       The answer to a ping.
//   {"type":"error","why":"broken JSON"}
//       The message could not be read (not JSON, an unknown type, a field missing or
//       of the wrong type, too many messages). Nothing has changed.
//
// Limits (each also in the README):
//   - A message is at most MaxMessageBytes; a longer one closes the connection with
//     the WebSocket close code 1009 (message too big), unread.
//   - A connection may send MessagesPerSecond messages a second on average, in bursts
//     of up to MessageBurst; the others get an error "too many messages" and are not
//     read, and a connection that goes on after FloodMessages of them is closed
//     (code 1008, policy violation).
//   - An address may hold the server's --connections-per-address connections at once
//     (32 by default); and create --games-per-hour games an hour (30 by default).
//   - A name: 1 to NameLength (20) characters, each with a form in code page 437 and
//     none of them a control character.
//   - A connection silent for 30 s gets a WebSocket ping; one silent for 60 s (no
//     pong either) is closed.
// Secrets (game ids, seat tokens, watch keys) are SecretBits random bits from the
// system's random source, written as lower-case hex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rules/movelist.h"
#include "rules/state.h"

constexpr int MaxMessageBytes = 4096;
constexpr int MessagesPerSecond = 20;
constexpr int MessageBurst = 40;
constexpr int FloodMessages = 200;
constexpr int SecretBits = 128;
constexpr int SecretLength = SecretBits / 4;  // hex digits
// The deepest nesting of arrays and objects a message may have.
constexpr int MaxJsonDepth = 8;

using Secret = Text<SecretLength>;  // empty: none (null in a message)
using Reason = Text<80>;

enum MessageType : int16_t {
    NoMessage,
    CreateMessage,
    JoinMessage,
    WatchMessage,
    MoveMessage,
    UndoMessage,
    PingMessage,
    CreatedMessage,
    StateMessage,
    MovedMessage,
    RefusedMessage,
    SeatsMessage,
    PongMessage,
    ErrorMessage,
};

struct SeatStatus {
    bool connected = false;
    bool computer = false;
    bool away = false;
    bool operator==(const SeatStatus&) const = default;
};
using SeatTable = OneBased<SeatStatus, MaxPlayers>;
using SecretTable = OneBased<Secret, MaxPlayers>;
using BoardBranches = OneBased<int16_t, HoleCount>;

// Any message of either side; each type uses the fields its line above lists. Names
// are kept in code page 437, as the game keeps them.
struct Message {
    MessageType type = NoMessage;
    Secret game;
    Secret token;
    Secret key;             // watch: the key; created: "watch"
    SecretTable tokens{};   // created
    int64_t version = 0;
    int16_t seat = 0;
    int16_t players = 0;    // create, state; seats: the count of entries
    NameTable names{};
    BoardBranches board{};
    int16_t turn = 0;
    PlayerFlags playing{};  // 1 for each player listed in "playing"
    int16_t winner = 0;
    SeatTable seats{};
    int16_t player = 0;     // moved
    PlayerMove move{};      // move, moved
    Reason why;             // refused, error: UTF-8
};

// Reads one message. False, with a short reason fit for an error message, when the
// text is not one readable message of a known type; the message is then left as it
// was. Never reads more than MaxMessageBytes.
bool ReadMessage(std::string_view text, Message& message, Reason& why);
// The JSON text of a message, with the fields of its type.
std::string WriteMessage(const Message& message);

// A name as the game keeps it from its UTF-8 form: false when it is empty, longer
// than NameLength characters, or holds a character without a form in code page 437
// or a control character.
bool ReadName(std::string_view utf8, PlayerName& name);
// A secret's form: SecretLength lower-case hex digits.
bool IsSecretText(std::string_view text);
