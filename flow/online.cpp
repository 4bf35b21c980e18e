// The client of online games (flow/online.h): the connections to the server, one a
// seat held here (the server takes one seat a connection), the moves that come and go,
// and the status beside the picture. One connection of a seat held here (the "main"
// one) brings the game's news; the others only carry their seat's moves. A seat is
// joined once on its connection: each join shows the others the seat leaving and
// coming back.
#include "flow/online.h"

#include <string>

#include "files/gamefile.h"
#include "flow/seats.h"
#include "flow/turnlist.h"
#include "rules/players.h"
#include "screen/backend.h"
#include "screen/boardview.h"
#include "screen/graphics.h"
#include "server/protocol.h"

namespace {

constexpr int CreateChannel = 0;
// How long the server has to answer before the page says it does not.
constexpr uint32_t ConnectMilliseconds = 5000;
constexpr uint32_t AnswerMilliseconds = 5000;
// Moves told by the server and not yet shown.
constexpr int MaxPendingMoves = 16;

struct RemoteMove {
    int16_t player;
    PlayerMove move;
};

struct OnlineGame {
    bool on = false;
    Secret game;
    Secret watch;
    SecretTable tokens{};       // of the seats held here
    OneBased<uint8_t, MaxPlayers> held{};
    // The connection of each seat held here, and the seat of each connection (by
    // channel + 1; 0 for none).
    OneBased<int16_t, MaxPlayers> channelOf{};
    OneBased<int16_t, OnlineChannels> seatOn{};
    int mainChannel = 0;        // the channel whose news counts
    int64_t version = 0;        // of the last change shown or sent
    SeatTable seats{};
    RemoteMove pending[MaxPendingMoves];
    int pendingHead = 0, pendingCount = 0;
    bool stateAsked = false;    // a fresh state is awaited, the moves meanwhile dropped
    bool stateCame = false;     // and has come, to be entered between two moves
    // A connection lost: when it is tried again, and whether it is being opened again.
    OneBased<uint32_t, OnlineChannels> retryAt{};
    OneBased<uint8_t, OnlineChannels> reopening{};
    int16_t shownPlayer = 0;    // on turn when the status was shown last
    // The player whose move is the game's last change, 0 when it is not known to be a
    // move (a take-back, or a game joined); and the take-back asked on his connection.
    int16_t lastMover = 0;
    bool undoAsked = false;
    int undoChannel = 0;
};
OnlineGame online;

// The message read last, and the state asked for, kept out of the stack: each holds a
// whole board.
Message incoming;
Message askedState;
// How often a lost connection is tried again.
constexpr uint32_t ReconnectMilliseconds = 2000;

// Waits for the server at most the milliseconds, showing what was drawn.
void AwaitServer(uint32_t milliseconds) { WaitInputWithin(milliseconds); }

bool OpenChannel(int channel) {
    if (!BackendOnlineOpen(channel)) return false;
    const uint32_t until = ElapsedMilliseconds() + ConnectMilliseconds;
    while (BackendOnlineState(channel) == OnlineConnecting && static_cast<int32_t>(until - ElapsedMilliseconds()) > 0)
        AwaitServer(until - ElapsedMilliseconds());
    return BackendOnlineState(channel) == OnlineOpen;
}

bool Send(int channel, const Message& message) { return BackendOnlineSend(channel, WriteMessage(message)); }

// The next message of the channel of the types wanted, the others dropped; false when
// none came in time.
bool AwaitMessage(int channel, MessageType wanted, MessageType orElse, Message& message) {
    const uint32_t until = ElapsedMilliseconds() + AnswerMilliseconds;
    for (;;) {
        int from = 0;
        std::string text;
        while (BackendOnlineReceive(from, text)) {
            Reason why;
            if (from == channel && ReadMessage(text, message, why) &&
                (message.type == wanted || message.type == orElse))
                return true;
        }
        if (BackendOnlineState(channel) != OnlineOpen || static_cast<int32_t>(until - ElapsedMilliseconds()) <= 0)
            return false;
        AwaitServer(until - ElapsedMilliseconds());
    }
}

void Tell(std::string_view line) { BackendTell(line); }

void JoinSeat(int channel, const Secret& token) {
    Message join;
    join.type = JoinMessage;
    join.game = online.game;
    join.token = token;
    Send(channel, join);
}

// The seat held here is played on the channel from now on.
void HoldSeat(int16_t seat, int channel, const Secret& token) {
    online.held[seat] = 1;
    online.tokens[seat] = token;
    online.channelOf[seat] = static_cast<int16_t>(channel);
    online.seatOn[channel + 1] = seat;
}

// Asks the server for the whole game again, after a move it refused or a change missed.
void AskState() {
    online.stateAsked = true;
    online.pendingCount = 0;
    if (const int16_t seat = online.seatOn[online.mainChannel + 1]; seat != 0) {
        JoinSeat(online.mainChannel, online.tokens[seat]);
    } else {
        Message watch;
        watch.type = WatchMessage;
        watch.game = online.game;
        watch.key = online.watch;
        Send(online.mainChannel, watch);
    }
}

// ---- The status beside the picture: whose turn it is and where each seat is played.
void AppendSeatLine(std::string& lines, int player) {
    lines += PlayerNames[player].view();
    lines += " : ";
    const SeatStatus& seat = online.seats[player];
    if (online.held[player])
        lines += "ici";
    else if (seat.away)
        lines += "absent, l'ordinateur joue pour lui";
    else if (seat.computer)
        lines += "l'ordinateur";
    else if (seat.connected)
        lines += "connect\x82";
    else
        lines += "non connect\x82";
    lines += '\n';
}

void ShowStatus() {
    online.shownPlayer = CurrentPlayer;
    std::string lines = "Partie en ligne\n";
    if (CurrentPlayer >= 1 && CurrentPlayer <= PlayerCount && StillPlaying[CurrentPlayer] == 1) {
        lines += "Au tour de ";
        lines += PlayerNames[CurrentPlayer].view();
        lines += '\n';
    }
    for (int player = 1; player <= PlayerCount; ++player) AppendSeatLine(lines, player);
    BackendShowOnlineStatus(lines);
}

// A whole game from the server, the game's own state taken to it (after a refused move
// or a missed change): the board, the player on turn, who still plays, the winner.
void EnterState(const Message& state) {
    online.stateCame = false;
    const int16_t before = CurrentPlayer;
    for (int hole = 1; hole <= HoleCount; ++hole) Board[hole].occupant = state.board[hole];
    for (int player = 1; player <= MaxPlayers; ++player) StillPlaying[player] = state.playing[player];
    Winner = state.winner;
    if (state.turn >= 1) CurrentPlayer = state.turn;
    MoveState = ChoosingPiece;
    StartHole = NoHole;
    DrawPlayerName(PlayerNames, before, 0);
    DrawPlayerName(PlayerNames, CurrentPlayer, 15);
    DrawHoles(Board);
    RecordTurnStart();  // a remote move planned for the turn before is dropped
}

// A whole game from the server, to be entered between two moves: the one asked for,
// or a newer game than the one shown (a take-back). The moves told before it are
// dropped, those told after it follow it.
void TakeState(const Message& state) {
    online.seats = state.seats;
    if (!online.stateAsked && state.version <= online.version) return;  // the answer to a join
    askedState = state;
    online.stateCame = true;
    online.stateAsked = false;
    online.undoAsked = false;
    online.version = state.version;
    online.pendingCount = 0;
    online.lastMover = 0;
}

void TakeMoved(const Message& moved) {
    if (online.stateAsked || moved.version <= online.version) return;  // shown or sent already
    if (moved.version != online.version + 1 || online.pendingCount == MaxPendingMoves) return AskState();
    online.version = moved.version;
    online.lastMover = moved.player;
    RemoteMove& slot = online.pending[(online.pendingHead + online.pendingCount) % MaxPendingMoves];
    slot.player = moved.player;
    slot.move = moved.move;
    ++online.pendingCount;
}

void TakeMessage(int channel, const Message& message) {
    if (message.type == RefusedMessage && online.undoAsked && channel == online.undoChannel) {
        // The take-back: somebody has moved meanwhile, or the game is over.
        online.undoAsked = false;
        Tell(message.why.view() == "finished game" ? "La partie est termin\x82" "e : le coup ne se reprend pas."
                                                    : "Quelqu'un a jou\x82 depuis : le coup ne se reprend pas.");
        return;
    }
    if (message.type == RefusedMessage) {
        // A move of this device the server would not make: its board is the true one.
        Tell("Le serveur a refus\x82 le coup : la partie reprend o\x97 il en est.");
        return AskState();
    }
    if (channel != online.mainChannel) return;
    switch (message.type) {
    case MovedMessage:
        TakeMoved(message);
        break;
    case StateMessage:
        // The answer to the seat's join: who is where; the game itself only when asked
        // for, or after a take-back.
        TakeState(message);
        break;
    case SeatsMessage:
        online.seats = message.seats;
        break;
    default:
        break;
    }
}

// The game of the template with the server's state: its board, players and turn.
bool FillContents(const Message& state, GameFileContents& contents) {
    GameFileRefusal refusal;
    if (!CheckNewGameTemplate(contents, refusal)) return false;
    contents.playerCount = state.players;
    for (int player = 1; player <= state.players; ++player) contents.names[player] = state.names[player];
    for (int hole = 1; hole <= HoleCount; ++hole) contents.board[hole].occupant = state.board[hole];
    contents.currentPlayer = state.turn >= 1 ? state.turn : 1;
    contents.moveState = ChoosingPiece;
    contents.winner = state.winner;
    contents.notPlayingCount = 0;
    for (int16_t player = 1; player <= state.players; ++player)
        if (state.playing[player] == 0) contents.notPlaying[++contents.notPlayingCount] = player;
    return true;
}

// Each connection of the game that was lost is opened again, every few seconds until
// it is; once open again its seat is joined again, and the news channel asks for the
// whole game, which may have gone on meanwhile.
void KeepConnected() {
    for (int channel = 0; channel < OnlineChannels; ++channel) {
        const int16_t seat = online.seatOn[channel + 1];
        if (channel != online.mainChannel && seat == 0) continue;
        const OnlineChannelState state = BackendOnlineState(channel);
        uint32_t& retryAt = online.retryAt[channel + 1];
        uint8_t& reopening = online.reopening[channel + 1];
        if (state == OnlineClosed && static_cast<int32_t>(ElapsedMilliseconds() - retryAt) >= 0) {
            if (!reopening) Tell("La connexion au serveur est perdue : elle est reprise d\x82s que possible.");
            reopening = 1;
            BackendOnlineOpen(channel);
            retryAt = ElapsedMilliseconds() + ReconnectMilliseconds;
        } else if (state == OnlineOpen && reopening) {
            reopening = 0;
            if (channel == online.mainChannel) Tell("La connexion au serveur est reprise.");
            if (channel == online.mainChannel)
                AskState();
            else
                JoinSeat(channel, online.tokens[seat]);
        }
    }
}

void CloseAll() {
    for (int channel = 0; channel < OnlineChannels; ++channel) BackendOnlineClose(channel);
}

}  // namespace

bool IsOnlineName(std::string_view name) { return !name.empty() && name.front() == '@'; }

bool OnlineServerAnswers() {
    if (OpenChannel(CreateChannel)) return true;
    BackendOnlineClose(CreateChannel);
    return false;
}

bool CreateOnlineGame(int16_t playerCount, const NameTable& playerNames) {
    LeaveOnlineGame();
    if (!OpenChannel(CreateChannel)) {
        Tell("Pas de serveur de parties en ligne : un nom en @ ne peut pas jouer ici.");
        return false;
    }
    Message create;
    create.type = CreateMessage;
    create.players = playerCount;
    create.names = playerNames;
    Message& answer = incoming;
    if (!Send(CreateChannel, create) || !AwaitMessage(CreateChannel, CreatedMessage, RefusedMessage, answer) ||
        answer.type != CreatedMessage) {
        Tell("Le serveur n'a pas cr\x82\x82 la partie en ligne.");
        BackendOnlineClose(CreateChannel);
        return false;
    }
    BackendOnlineClose(CreateChannel);
    online.game = answer.game;
    online.watch = answer.key;
    for (int player = 1; player <= playerCount; ++player) {
        const std::string_view name = playerNames[player].view();
        const Secret& token = answer.tokens[player];
        if (token.length == 0) continue;  // the server's computer
        if (IsOnlineName(name)) {
            BackendShowInvitation(name, online.game.view(), token.view());
            continue;
        }
        HoldSeat(player, player, token);
        BackendKeepSeat(online.game.view(), token.view());
    }
    BackendShowInvitation("", online.game.view(), online.watch.view());
    // Each seat played here on its own connection; the first brings the news.
    for (int player = 1; player <= playerCount; ++player) {
        if (!online.held[player]) continue;
        if (online.mainChannel == 0) online.mainChannel = player;
        if (OpenChannel(player)) JoinSeat(player, online.tokens[player]);
    }
    online.on = true;
    online.version = 0;
    return true;
}

bool JoinLinkedGame(GameFileContents& contents) {
    OnlineLink link;
    if (!BackendOnlineLink(link) || !IsSecretText(link.game)) return false;
    LeaveOnlineGame();
    online.game.assign(link.game);
    online.watch.assign(link.watch);
    Message& state = incoming;
    // Each token kept for the game joins its seat on a connection of its own, the seat
    // told by the state it answers; the last seat joined brings the news, its state
    // the one the game starts from (the moves told meanwhile on the others are not
    // news). With no token, the game is watched.
    Message& joined = askedState;
    int channel = 1;
    for (int i = 0; i < link.tokenCount && i < MaxOnlineTokens && channel < OnlineChannels; ++i) {
        const Secret token(link.tokens[i]);
        if (!IsSecretText(token.view()) || !OpenChannel(channel)) continue;
        JoinSeat(channel, token);
        const bool known = AwaitMessage(channel, StateMessage, RefusedMessage, state) && state.type == StateMessage &&
                           state.seat >= 1 && state.seat <= MaxPlayers && !online.held[state.seat];
        if (!known) {
            BackendOnlineClose(channel);
            continue;
        }
        HoldSeat(state.seat, channel, token);
        online.mainChannel = channel++;
        joined = state;
    }
    if (online.mainChannel != 0) {
        state = joined;
        online.on = true;
    } else if (IsSecretText(link.watch)) {
        Message watch;
        watch.type = WatchMessage;
        watch.game = online.game;
        watch.key = online.watch;
        if (OpenChannel(CreateChannel) && Send(CreateChannel, watch) &&
            AwaitMessage(CreateChannel, StateMessage, RefusedMessage, state) && state.type == StateMessage)
            online.mainChannel = CreateChannel, online.on = true;
    }
    if (online.on && state.turn == 0) {
        Tell("Cette partie en ligne est termin\x82" "e.");
        LeaveOnlineGame();
        return false;
    }
    if (!online.on || !FillContents(state, contents)) {
        Tell("Cette partie en ligne n'a pas pu \x88tre rejointe.");
        LeaveOnlineGame();
        return false;
    }
    online.version = state.version;
    online.seats = state.seats;
    return true;
}

bool OnlineGameOn() { return online.on; }

void LeaveOnlineGame() {
    if (!online.on && online.mainChannel == 0) return;
    CloseAll();
    online = OnlineGame{};
    BackendClearOnline();
}

bool SeatPlayedElsewhere(int player) {
    if (online.on) return player < 1 || player > MaxPlayers || !online.held[player];
    return ComputerLevelOfSeat(player) > 0;
}

bool TakeRemoteMove(PlayerMove& move) {
    PollOnline();
    if (online.pendingCount == 0 || online.stateCame) return false;
    const RemoteMove& next = online.pending[online.pendingHead];
    if (next.player != CurrentPlayer) {
        // The turn here and the server's differ: the server's game is the true one.
        AskState();
        return false;
    }
    move = next.move;
    online.pendingHead = (online.pendingHead + 1) % MaxPendingMoves;
    --online.pendingCount;
    return true;
}

void SendOnlineMove(int16_t player, const PlayerMove& move) {
    if (!online.on || !online.held[player]) return;
    Message message;
    message.type = MoveMessage;
    message.version = online.version;
    message.move = move;
    // The server's answer for it, with the next version, is this same move.
    if (Send(online.channelOf[player], message)) ++online.version, online.lastMover = player;
}

void TakeBackOnlineMove() {
    if (!online.on || online.undoAsked) return;
    const int16_t mover = online.lastMover;
    if (mover < 1 || mover > MaxPlayers || !online.held[mover] || online.pendingCount > 0 || online.stateCame)
        return Tell("Seul votre dernier coup se reprend, tant que personne n'a jou\x82 depuis.");
    Message undo;
    undo.type = UndoMessage;
    undo.version = online.version;
    if (!Send(online.channelOf[mover], undo)) return Tell("Le serveur ne r\x82pond pas : le coup ne se reprend pas.");
    // The server's answer is the game without the move, told to everyone.
    online.undoAsked = true;
    online.undoChannel = online.channelOf[mover];
}

void PollOnline() {
    if (!online.on) return;
    KeepConnected();
    int channel = 0;
    std::string text;
    bool read = false;
    while (BackendOnlineReceive(channel, text)) {
        Reason why;
        if (ReadMessage(text, incoming, why)) TakeMessage(channel, incoming);
        read = true;
    }
    // The server's game is entered between two moves, never into one under way.
    if (online.stateCame && MoveState == ChoosingPiece) EnterState(askedState);
    if (read || online.shownPlayer != CurrentPlayer) ShowStatus();
}
