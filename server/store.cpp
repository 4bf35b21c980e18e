// The store the server opened, and what both kinds of store write into their rows and
// read back from them.
#include <cstdio>
#include <string>

#include "server/game_store.h"

namespace {

// Null until OpenGameStore succeeds, and null again after a failed open or CloseGameStore. The
// forwarding functions below use it without a check, so they may be called only between a
// successful open and the close.
std::unique_ptr<GameStore> store;

// Reads back the text StoredHoles writes: "12 5 " gives count 2 with holes[1] = 12 and holes[2] =
// 5. Empty text gives a count of 0 and is accepted here. On false the move may be partly filled.
bool ReadHoles(std::string_view text, PlayerMove& move) {
    move.count = 0;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        // Each number needs its closing blank, so "12" alone is refused. At most three digits keep
        // the sum small, and the count is tested before another hole is written into the array.
        if (end == std::string_view::npos || end == 0 || end > 3 || move.count == MaxMoveHoles) return false;
        int hole = 0;
        for (char c : text.substr(0, end)) {
            if (c < '0' || c > '9') return false;
            hole = hole * 10 + (c - '0');
        }
        if (hole < 1 || hole > HoleCount) return false;
        move.holes[++move.count] = static_cast<int16_t>(hole);
        text.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace

// The match is case-sensitive, and whatever lacks both prefixes goes to the SQLite store.
bool IsPostgresAddress(std::string_view where) {
    return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

bool OpenGameStore(const char* where) {
    store.reset();  // the SQLite store is one per program: the one before is closed first
    store = IsPostgresAddress(where) ? OpenPostgresStore(where) : OpenSqliteStore(where);
    return store != nullptr;
}

void CloseGameStore() { store.reset(); }

bool StoreNewGame(const OnlineGame& game, int64_t createdAt) { return store->StoreNewGame(game, createdAt); }

bool StoreChange(const OnlineGame& game, int64_t version, ChangeKind kind, int16_t player, const PlayerMove& move) {
    return store->StoreChange(game, version, kind, player, move);
}

void StoreChanges(const std::vector<StoredChange>& changes, std::vector<bool>& kept) { store->StoreChanges(changes, kept); }

bool LoadStoredGames(std::vector<OnlineGame>& games) { return store->LoadStoredGames(games); }

bool LoadStoredGame(std::string_view id, OnlineGame& game) { return store->LoadStoredGame(id, game); }

std::string StoredNames(const OnlineGame& game) {
    std::string names;
    for (int i = 1; i <= game.playerCount; ++i) {
        names.append(game.names[i].view());
        // The zero byte ends each name, the last one too, as ReadStoredGame expects.
        names += '\0';
    }
    return names;
}

// A seat without a token still gets its comma, so the position in the text tells the seat: an
// empty token for the second of two players gives "abc,,".
std::string StoredTokens(const OnlineGame& game) {
    std::string tokens;
    for (int i = 1; i <= game.playerCount; ++i) {
        tokens.append(game.tokens[i].view());
        tokens += ',';
    }
    return tokens;
}

HolesText StoredHoles(ChangeKind kind, const PlayerMove& move) {
    HolesText text;
    // Another kind than a move skips the loop and gives empty text.
    for (int i = 1; kind == MoveChange && i <= move.count; ++i) {
        const int hole = move.holes[i];
        if (hole >= 100) text.bytes[text.length++] = static_cast<char>('0' + hole / 100);
        // The remainder keeps the inner zero: 105 is written as 1, 0, 5, while 7 is written as one
        // digit.
        if (hole >= 10) text.bytes[text.length++] = static_cast<char>('0' + hole / 10 % 10);
        text.bytes[text.length++] = static_cast<char>('0' + hole % 10);
        text.bytes[text.length++] = ' ';
    }
    return text;
}

bool ReadStoredGame(std::string_view id, std::string_view watch, int64_t players, std::string_view names,
                    std::string_view tokens, OnlineGame& game) {
    // The player count is checked before it bounds the loops over the seats and is narrowed to 16
    // bits.
    if (!IsSecretText(id) || !IsSecretText(watch) || !(players == 2 || players == 3 || players == 4 || players == 6))
        return false;
    NameTable table{};
    for (int i = 1; i <= players; ++i) {
        const size_t end = names.find('\0');
        if (end == std::string_view::npos || end == 0 || end > NameLength) return false;
        table[i].assign(names.substr(0, end));
        names.remove_prefix(end + 1);
    }
    // The names have all passed by now, so a refusal up to here leaves the game untouched; one
    // over the tokens leaves it partly filled.
    StartOnlineGame(game, static_cast<int16_t>(players), table);
    game.id.assign(id);
    game.watchKey.assign(watch);
    for (int i = 1; i <= players; ++i) {
        const size_t end = tokens.find(',');
        if (end == std::string_view::npos || (end != 0 && !IsSecretText(tokens.substr(0, end)))) return false;
        game.tokens[i].assign(tokens.substr(0, end));
        tokens.remove_prefix(end + 1);
    }
    return true;
}

// Checks a change against the game's present state before making it, so changes must come in
// version order. After false the game stays at its last good version, and the PostgreSQL loader
// replays no more of its changes.
bool ReplayStoredChange(OnlineGame& game, int64_t version, int64_t kind, int64_t player, std::string_view holes) {
    PlayerMove move;
    Reason why;
    // At version 4 only version 5 is accepted. The range test on the player comes before the casts
    // below, which would turn 65537 into 1.
    const bool next = version == game.version + 1 && player >= 1 && player <= game.playerCount;
    if (next && kind == MoveChange && ReadHoles(holes, move) &&
        CheckOnlineMove(game, static_cast<int16_t>(player), move, why)) {
        MakeOnlineMove(game, static_cast<int16_t>(player), move);
        return true;
    }
    if (next && kind == UndoChange && CheckOnlineUndo(game, static_cast<int16_t>(player), why)) {
        UndoOnlineMove(game);
        return true;
    }
    std::fprintf(stderr, "zirvanel-server: database: game %.8s... stops at version %lld, its next change cannot be made\n",
                 game.id.bytes, static_cast<long long>(game.version));
    return false;
}
