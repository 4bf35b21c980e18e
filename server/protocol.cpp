// The online game's messages: a small JSON reader of its own, bounded in size and
// depth, the fields of each message type, and the writer.
#include "server/protocol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen/keymap.h"

namespace {

// ---- JSON values ----------------------------------------------------------------

enum JsonKind : int16_t { JsonNull, JsonFalse, JsonTrue, JsonNumber, JsonString, JsonArray, JsonObject };

// One node of the parsed tree. The kind says which other fields count: number for JsonNumber, text
// for JsonString, items for the two containers. In an object keys[i] names items[i], so
// {"a":1,"b":[2]} has the keys a and b beside a number and an array.
struct JsonValue {
    JsonKind kind = JsonNull;
    double number = 0;
    std::string text;              // a string's UTF-8
    std::vector<JsonValue> items;  // an array's items, an object's values
    std::vector<std::string> keys; // an object's keys, one per item
};

// A cursor over text that need not end in a zero byte, so the routines compare at with end before
// they look at a character. It owns nothing: the text must outlive it, and failure points to a
// literal, null as long as the reading goes well.
struct JsonReader {
    const char* at;
    const char* end;
    const char* failure = nullptr;
};

// The first failure is kept, since what follows one is mostly its consequence. It returns nothing,
// so that a void routine can write return Fail(...) and stop in one step.
void Fail(JsonReader& r, const char* why) {
    if (!r.failure) r.failure = why;
}

void SkipBlanks(JsonReader& r) {
    while (r.at < r.end && (*r.at == ' ' || *r.at == '\t' || *r.at == '\n' || *r.at == '\r')) ++r.at;
}

// Moves on only when the whole word is there. What comes after the word is not looked at: of
// "truex" the true is taken, and the caller then fails on the x, which is no comma, bracket or
// end.
bool TakeWord(JsonReader& r, std::string_view word) {
    if (static_cast<size_t>(r.end - r.at) < word.size() || std::string_view(r.at, word.size()) != word) return false;
    r.at += word.size();
    return true;
}

// Writes a code point in one to four bytes, the high bits in the first and six bits in each one
// after it: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC. Surrogates are not checked here;
// ReadString has joined or refused them before it calls.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHex4(JsonReader& r, uint32_t& value) {
    if (r.end - r.at < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(r.at[i]);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    r.at += 4;
    return true;
}

// One UTF-8 character of a string, strictly: no overlong form, no surrogate, nothing
// above U+10FFFF.
bool ReadUtf8Character(JsonReader& r, std::string& out) {
    // The caller has made sure that a character is left, so the first byte may be read without a
    // test.
    const auto first = static_cast<unsigned char>(*r.at);
    int more;
    uint32_t c;
    if (first < 0x80) {
        more = 0, c = first;
    } else if (first >= 0xC2 && first < 0xE0) {
        more = 1, c = first & 0x1Fu;
    } else if (first >= 0xE0 && first < 0xF0) {
        more = 2, c = first & 0x0Fu;
    } else if (first >= 0xF0 && first < 0xF5) {
        more = 3, c = first & 0x07u;
    } else {
        return false;
    }
    // The character needs more + 1 bytes; one cut off by the end of the text is refused before the
    // loop reads past it.
    if (r.end - r.at <= more) return false;
    for (int i = 1; i <= more; ++i) {
        const auto b = static_cast<unsigned char>(r.at[i]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3Fu);
    }
    // The least code point that needs each length, by the number of bytes after the first. E0 80
    // 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to D800, a
    // surrogate; F4 90 80 80 gives 0x110000, past the last code point.
    constexpr uint32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    if (c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // The bytes are copied as they came, being already proved well formed, and the reader moves
    // only now, so a refused character leaves it where it was.
    out.append(r.at, static_cast<size_t>(more + 1));
    r.at += more + 1;
    return true;
}

// Called with the reader on the opening quote; leaves it after the closing one. The text is
// appended to out with its escapes resolved, so out should be empty at the start, and after a
// failure it holds just the part read so far.
void ReadString(JsonReader& r, std::string& out) {
    ++r.at;  // the opening quote
    while (r.at < r.end) {
        const char c = *r.at;
        if (c == '"') {
            ++r.at;
            return;
        }
        // JSON wants control characters written as escapes, so a raw line break or tab inside a
        // string is refused.
        if (static_cast<unsigned char>(c) < 0x20) return Fail(r, "a control character in a string");
        if (c != '\\') {
            if (!ReadUtf8Character(r, out)) return Fail(r, "a string that is not UTF-8");
            continue;
        }
        // A backslash as the very last character leaves the loop for the missing-end failure
        // below, instead of reading an escape letter beyond the text.
        if (++r.at == r.end) break;
        const char e = *r.at++;
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t unit;
                if (!ReadHex4(r, unit)) return Fail(r, "a broken \\u escape");
                // A low half may come only straight after a high one, where the branch below
                // consumes it; met here it has no partner.
                if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail(r, "a lone surrogate");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    uint32_t low;
                    if (!TakeWord(r, "\\u") || !ReadHex4(r, low) || low < 0xDC00 || low > 0xDFFF)
                        return Fail(r, "a lone surrogate");
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, unit);
                break;
            }
            default: return Fail(r, "a broken escape");
        }
    }
    Fail(r, "a string without its end");
}

// The value of a number's text, checked as JSON writes one: exact for every whole
// number a message holds (its digits and ten to its exponent both exact in a double,
// one division or product rounded once), near enough for the others, which no field
// takes. Without strtod, which would weigh on the page.
double NumberOfText(const char* at, const char* end) {
    // Needs at least one character, which ReadNumber has seen to. The point is dropped and counted
    // in the exponent instead: "-12.50e1" gathers the digits 1250 with exponent -2, the written 1
    // makes it -1, and 1250 / 10 gives 125, negated at the end.
    const bool negative = *at == '-';
    if (negative) ++at;
    double digits = 0;
    int exponent = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) digits = digits * 10 + (*at - '0');
    if (at < end && *at == '.')
        for (++at; at < end && *at >= '0' && *at <= '9'; ++at) digits = digits * 10 + (*at - '0'), --exponent;
    if (at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        const bool down = at < end && *at == '-';
        if (at < end && (*at == '+' || *at == '-')) ++at;
        int written = 0;
        // Stops taking digits once the exponent has reached 100000, so it stays below a million
        // and the int cannot overflow, however many digits are written.
        for (; at < end && *at >= '0' && *at <= '9'; ++at) written = written < 100000 ? written * 10 + (*at - '0') : written;
        exponent += down ? -written : written;
    }
    double scale = 1;
    // Ends when the scale reaches about 1e300, so a huge exponent costs some 300 rounds and not a
    // million. The scale also stays finite, which keeps the division from ever being infinity by
    // infinity.
    for (int k = exponent < 0 ? -exponent : exponent; k > 0 && scale < 1e300; --k) scale *= 10;
    const double value = exponent < 0 ? digits / scale : digits * scale;
    return negative ? -value : value;
}

// A number as JSON writes one, read whole.
void ReadNumber(JsonReader& r, double& out) {
    const char* start = r.at;
    // Skips a run of digits and tells how many there were; 0 means that a digit the grammar
    // demands is missing, as in "-", "1." or "1e".
    auto digits = [&r]() {
        const char* from = r.at;
        while (r.at < r.end && *r.at >= '0' && *r.at <= '9') ++r.at;
        return r.at - from;
    };
    if (r.at < r.end && *r.at == '-') ++r.at;
    // A leading zero stands alone. Of "012" just the 0 is taken, and the caller fails on the 12
    // left behind.
    if (r.at < r.end && *r.at == '0') {
        ++r.at;
    } else if (digits() == 0) {
        return Fail(r, "broken JSON");
    }
    if (r.at < r.end && *r.at == '.') {
        ++r.at;
        if (digits() == 0) return Fail(r, "broken JSON");
    }
    if (r.at < r.end && (*r.at == 'e' || *r.at == 'E')) {
        ++r.at;
        if (r.at < r.end && (*r.at == '+' || *r.at == '-')) ++r.at;
        if (digits() == 0) return Fail(r, "broken JSON");
    }
    out = NumberOfText(start, r.at);
}

// Reads one value by recursion and leaves the reader right after it; blanks behind it are the
// caller's to skip. After a failure the tree may be incomplete, even with a key that has no item,
// so callers test failure before using it.
void ReadValue(JsonReader& r, JsonValue& value, int depth) {
    SkipBlanks(r);
    if (r.at == r.end) return Fail(r, "broken JSON");
    const char c = *r.at;
    if (c == '{' || c == '[') {
        // The message itself is at depth 0 and each container inside adds one. This bounds the
        // recursion, and with it the stack that a text of nothing but opening brackets could use.
        if (depth >= MaxJsonDepth) return Fail(r, "nested too deep");
        const bool object = c == '{';
        value.kind = object ? JsonObject : JsonArray;
        ++r.at;
        SkipBlanks(r);
        const char close = object ? '}' : ']';
        // An empty container is recognised here alone. After a comma the loop demands another
        // entry, so "[1,]" and {"a":1,} fail.
        if (r.at < r.end && *r.at == close) {
            ++r.at;
            return;
        }
        for (;;) {
            if (object) {
                SkipBlanks(r);
                if (r.at == r.end || *r.at != '"') return Fail(r, "broken JSON");
                std::string key;
                ReadString(r, key);
                if (r.failure) return;
                // A repeated key is refused rather than letting one of the values win, so
                // FindField may stop at the first match.
                for (const std::string& known : value.keys)
                    if (known == key) return Fail(r, "a field given twice");
                value.keys.push_back(std::move(key));
                SkipBlanks(r);
                if (r.at == r.end || *r.at != ':') return Fail(r, "broken JSON");
                ++r.at;
            }
            // The item is put in place first and filled there. The reference stays good during the
            // recursion, because the inner call grows the new item's own lists and not this one.
            value.items.emplace_back();
            ReadValue(r, value.items.back(), depth + 1);
            if (r.failure) return;
            SkipBlanks(r);
            if (r.at < r.end && *r.at == ',') {
                ++r.at;
                continue;
            }
            if (r.at < r.end && *r.at == close) {
                ++r.at;
                return;
            }
            return Fail(r, "broken JSON");
        }
    }
    if (c == '"') {
        value.kind = JsonString;
        return ReadString(r, value.text);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        value.kind = JsonNumber;
        return ReadNumber(r, value.number);
    }
    if (TakeWord(r, "true")) {
        value.kind = JsonTrue;
    } else if (TakeWord(r, "false")) {
        value.kind = JsonFalse;
    } else if (TakeWord(r, "null")) {
        value.kind = JsonNull;
    } else {
        Fail(r, "broken JSON");
    }
}

// ---- The fields of a message ----------------------------------------------------

struct FieldReader {
    const JsonValue& object;
    // Set by the first refusal alone; the caller's text is left as it was when the fields are all
    // good.
    Reason& why;
    // Once false it stays false. Later fields may still be read after a refusal, but they cannot
    // change the reason, so a group of them needs no test between, except where one depends on
    // another.
    bool ok = true;
};

bool Refuse(FieldReader& f, std::string_view field, std::string_view problem) {
    if (f.ok) {
        std::string text(field);
        text += problem;
        f.why.assign(text);
    }
    f.ok = false;
    return false;
}

// Null when the object has no such field. The pointer leads into the parsed tree and lives no
// longer than it.
const JsonValue* FindField(const JsonValue& object, std::string_view name) {
    for (size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == name) return &object.items[i];
    return nullptr;
}

// Tells a missing field from one of the wrong kind, with a reason for each. It checks a single
// kind, which is why TakeBool, whose two values are two kinds, does its own look-up.
const JsonValue* NeedField(FieldReader& f, std::string_view name, JsonKind kind, std::string_view problem) {
    const JsonValue* value = FindField(f.object, name);
    if (!value) {
        Refuse(f, name, " is missing");
        return nullptr;
    }
    if (value->kind != kind) {
        Refuse(f, name, problem);
        return nullptr;
    }
    return value;
}

// Judges the value and not its spelling: 3, 3.0 and 3e0 all pass, 3.5 does not. Infinity, which a
// very long row of digits can give, fails the upper bound.
bool IntegerIn(const JsonValue& value, double least, double most) {
    return value.kind == JsonNumber && value.number >= least && value.number <= most &&
           std::floor(value.number) == value.number;
}

// The cast comes after the range test, so the bounds given must fit T; then it can neither
// overflow nor drop a fraction. On a refusal out keeps what it had.
template <typename T>
void TakeInteger(FieldReader& f, std::string_view name, double least, double most, T& out) {
    const JsonValue* value = NeedField(f, name, JsonNumber, " must be a number");
    if (!value) return;
    if (!IntegerIn(*value, least, most)) {
        Refuse(f, name, " is out of range");
        return;
    }
    out = static_cast<T>(value->number);
}

// Takes the object apart from the reader because the flags of a seat lie in an item of the seats
// list, not in the message itself.
void TakeBool(FieldReader& f, const JsonValue& object, std::string_view name, bool& out) {
    const JsonValue* value = FindField(object, name);
    if (!value) {
        Refuse(f, name, " is missing");
        return;
    }
    if (value->kind != JsonTrue && value->kind != JsonFalse) {
        Refuse(f, name, " must be true or false");
        return;
    }
    out = value->kind == JsonTrue;
}

// Works on a value already found, so that the items of the tokens list, which have no names of
// their own, go through the same test as named fields.
void ReadSecretValue(FieldReader& f, std::string_view name, const JsonValue& value, Secret& out) {
    if (value.kind != JsonString) {
        Refuse(f, name, " must be a string");
        return;
    }
    if (!IsSecretText(value.text)) {
        Refuse(f, name, " is not a key of this server");
        return;
    }
    out.assign(value.text);
}

void TakeSecret(FieldReader& f, std::string_view name, Secret& out) {
    const JsonValue* value = FindField(f.object, name);
    if (!value) {
        Refuse(f, name, " is missing");
        return;
    }
    ReadSecretValue(f, name, *value, out);
}

// Both bounds are allowed lengths; giving the same number twice asks for exactly that many. Null
// means that the refusal is already recorded.
const JsonValue* TakeArray(FieldReader& f, std::string_view name, size_t least, size_t most) {
    const JsonValue* value = NeedField(f, name, JsonArray, " must be a list");
    if (!value) return nullptr;
    if (value->items.size() < least || value->items.size() > most) {
        Refuse(f, name, " has the wrong length");
        return nullptr;
    }
    return value;
}

bool IsPlayerCount(int count) { return count == 2 || count == 3 || count == 4 || count == 6; }

void TakePlayers(FieldReader& f, int16_t& players) {
    // The range lets 0, 1 and 5 through, and the next line refuses them. Callers must see that
    // f.ok still holds before they use the count as a length or a bound.
    TakeInteger(f, "players", 0, MaxPlayers, players);
    if (f.ok && !IsPlayerCount(players)) Refuse(f, "players", " must be 2, 3, 4 or 6");
}

// Exactly one name a player is wanted. The list counts from 0 and the table from 1, hence the i -
// 1 here and in the other list readers.
void TakeNames(FieldReader& f, int16_t players, NameTable& names) {
    const JsonValue* list = TakeArray(f, "names", static_cast<size_t>(players), static_cast<size_t>(players));
    if (!list) return;
    for (int i = 1; i <= players; ++i) {
        const JsonValue& item = list->items[static_cast<size_t>(i - 1)];
        if (item.kind != JsonString) {
            Refuse(f, "names", " must be strings");
            return;
        }
        if (!ReadName(item.text, names[i])) {
            Refuse(f, "names", ": a name is 1 to 20 characters of the game's code page");
            return;
        }
    }
}

// Checks the form alone: from 2 to MaxMoveHoles holes, each a number on the board. Whether the
// holes make a lawful move depends on a position, which is not known here.
void TakeMove(FieldReader& f, PlayerMove& move) {
    const JsonValue* list = TakeArray(f, "holes", 2, MaxMoveHoles);
    if (!list) return;
    move.count = static_cast<int16_t>(list->items.size());
    for (int i = 1; i <= move.count; ++i) {
        const JsonValue& item = list->items[static_cast<size_t>(i - 1)];
        if (!IntegerIn(item, 1, HoleCount)) {
            Refuse(f, "holes", " must be hole numbers 1 to 121");
            return;
        }
        move.holes[i] = static_cast<int16_t>(item.number);
    }
}

void TakeSeats(FieldReader& f, const JsonValue& list, int16_t& count, SeatTable& seats) {
    if (list.items.size() < 1 || list.items.size() > MaxPlayers) {
        Refuse(f, "seats", " has the wrong length");
        return;
    }
    count = static_cast<int16_t>(list.items.size());
    for (int i = 1; i <= count; ++i) {
        const JsonValue& item = list.items[static_cast<size_t>(i - 1)];
        if (item.kind != JsonObject) {
            Refuse(f, "seats", " must be objects");
            return;
        }
        TakeBool(f, item, "connected", seats[i].connected);
        TakeBool(f, item, "computer", seats[i].computer);
        TakeBool(f, item, "away", seats[i].away);
    }
}

// Turns a list of players into flags: [1,3] sets flags 1 and 3 and clears the rest up to
// MaxPlayers. The order does not matter, and a player named twice just has the flag set again.
void TakePlayerList(FieldReader& f, int16_t players, PlayerFlags& playing) {
    const JsonValue* list = TakeArray(f, "playing", 0, static_cast<size_t>(players));
    if (!list) return;
    for (int i = 1; i <= MaxPlayers; ++i) playing[i] = 0;
    for (const JsonValue& item : list->items) {
        if (!IntegerIn(item, 1, players)) {
            Refuse(f, "playing", " must be players of the game");
            return;
        }
        playing[static_cast<int>(item.number)] = 1;
    }
}

// The message type by its name; one row a type.
struct TypeName {
    MessageType type;
    std::string_view name;
};
// Used both ways: ReadMessage looks up the type by its name, WriteMessage the name by its type. A
// new type needs its row here and a case in ReadFields and in WriteMessage.
constexpr TypeName TypeNames[] = {
    {CreateMessage, "create"},   // a new game
    {JoinMessage, "join"},       // takes a seat
    {WatchMessage, "watch"},     // follows a game
    {MoveMessage, "move"},       // a seat's move
    {UndoMessage, "undo"},       // takes back one's own last move
    {PingMessage, "ping"},       // keeps the connection alive
    {CreatedMessage, "created"}, // the new game's keys
    {StateMessage, "state"},     // the whole game
    {MovedMessage, "moved"},     // a move made
    {RefusedMessage, "refused"}, // not allowed by the game
    {SeatsMessage, "seats"},     // who is connected
    {PongMessage, "pong"},       // the answer to ping
    {ErrorMessage, "error"},     // not readable
};

// Takes the fields that the type calls for and passes over any others in the object without a
// refusal.
void ReadFields(FieldReader& f, Message& m) {
    switch (m.type) {
        case CreateMessage:
            TakePlayers(f, m.players);
            // The length wanted of the names list is the player count, so names are read only
            // after a good count.
            if (f.ok) TakeNames(f, m.players, m.names);
            break;
        case JoinMessage:
            TakeSecret(f, "game", m.game);
            TakeSecret(f, "token", m.token);
            break;
        case WatchMessage:
            TakeSecret(f, "game", m.game);
            TakeSecret(f, "key", m.key);
            break;
        case MoveMessage:
            // The upper bound is 2^53 - 1. Numbers pass through a double here, and up to that
            // bound each whole number is still told apart from its neighbours.
            TakeInteger(f, "version", 0, 9007199254740991.0, m.version);
            TakeMove(f, m.move);
            break;
        case UndoMessage: TakeInteger(f, "version", 0, 9007199254740991.0, m.version); break;
        case CreatedMessage: {
            TakeSecret(f, "game", m.game);
            TakeSecret(f, "watch", m.key);
            const JsonValue* list = TakeArray(f, "tokens", 2, MaxPlayers);
            if (!list) break;
            // The message carries no count of its own; the length of the tokens list gives it.
            m.players = static_cast<int16_t>(list->items.size());
            for (int i = 1; i <= m.players; ++i) {
                const JsonValue& item = list->items[static_cast<size_t>(i - 1)];
                // A null stands for a seat without a token, a computer's, and becomes an empty
                // secret; WriteMessage turns an empty one back into null.
                if (item.kind == JsonNull)
                    m.tokens[i] = Secret();
                else
                    ReadSecretValue(f, "tokens", item, m.tokens[i]);
            }
            break;
        }
        case StateMessage: {
            TakeSecret(f, "game", m.game);
            TakeInteger(f, "version", 0, 9007199254740991.0, m.version);
            TakePlayers(f, m.players);
            // The seat, names, turn, winner, playing and seats that follow are all bounded by the
            // player count, so nothing more is read without a good one.
            if (!f.ok) break;
            TakeInteger(f, "seat", 0, m.players, m.seat);
            TakeNames(f, m.players, m.names);
            TakeInteger(f, "turn", 0, m.players, m.turn);
            TakeInteger(f, "winner", 0, m.players, m.winner);
            TakePlayerList(f, m.players, m.playing);
            if (const JsonValue* board = TakeArray(f, "board", HoleCount, HoleCount)) {
                for (int h = 1; h <= HoleCount; ++h) {
                    const JsonValue& item = board->items[static_cast<size_t>(h - 1)];
                    // The range runs from -1 to BranchCount, and 0 in its middle has to be shut
                    // out by itself.
                    if (!IntegerIn(item, -1, BranchCount) || item.number == 0) {
                        Refuse(f, "board", " must hold branches 1 to 6 or -1");
                        // Leaves the board's loop alone; the seats are still read, but the reason
                        // already set stands.
                        break;
                    }
                    m.board[h] = static_cast<int16_t>(item.number);
                }
            }
            if (const JsonValue* list = NeedField(f, "seats", JsonArray, " must be a list")) {
                // The seats are counted into a local, so that the list is held against the game's
                // player count instead of replacing it.
                int16_t count = 0;
                TakeSeats(f, *list, count, m.seats);
                if (f.ok && count != m.players) Refuse(f, "seats", " has the wrong length");
            }
            break;
        }
        case MovedMessage:
            TakeInteger(f, "version", 1, 9007199254740991.0, m.version);
            // A moved message does not say how many play, so player and turn are held to
            // MaxPlayers; whether they fit the game is left to whoever knows it.
            TakeInteger(f, "player", 1, MaxPlayers, m.player);
            TakeInteger(f, "turn", 0, MaxPlayers, m.turn);
            TakeMove(f, m.move);
            break;
        case SeatsMessage:
            if (const JsonValue* list = NeedField(f, "seats", JsonArray, " must be a list"))
                TakeSeats(f, *list, m.players, m.seats);
            break;
        case RefusedMessage:
        case ErrorMessage:
            if (const JsonValue* why = NeedField(f, "why", JsonString, " must be a string")) {
                // The length is measured in UTF-8 bytes and tested before the copy, so a long
                // reason is refused and not cut.
                if (why->text.size() > static_cast<size_t>(Reason::capacity())) Refuse(f, "why", " is too long");
                else m.why.assign(why->text);
            }
            break;
        case PingMessage:
        case PongMessage:
        case NoMessage: break;
    }
}

// ---- Writing --------------------------------------------------------------------

void WriteString(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        // A plain char may be signed; without the cast, a byte such as C3 would be negative and
        // taken for a control character.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", b);
            out += escape;
        } else {
            // Bytes from 80 up go out unchanged, so the text handed in has to be UTF-8 already.
            out += c;
        }
    }
    out += '"';
}

// Starts with a comma, which is right because the type always stands first in a message. It would
// be wrong for the first field of an inner object, so WriteSeats writes those out by hand.
void WriteField(std::string& out, std::string_view name) {
    out += ',';
    WriteString(out, name);
    out += ':';
}

void WriteNumber(std::string& out, int64_t n) { out += std::to_string(n); }

// The names are held in the game's code page, a byte a character, and are turned into UTF-8 here,
// the reverse of ReadName.
void WriteNames(std::string& out, int16_t players, const NameTable& names) {
    WriteField(out, "names");
    out += '[';
    for (int i = 1; i <= players; ++i) {
        if (i > 1) out += ',';
        WriteString(out, keymap::ToUtf8(names[i].view()));
    }
    out += ']';
}

void WriteMove(std::string& out, const PlayerMove& move) {
    WriteField(out, "holes");
    out += '[';
    // The second bound keeps the loop inside the table of holes even if the count is larger.
    for (int i = 1; i <= move.count && i <= MaxMoveHoles; ++i) {
        if (i > 1) out += ',';
        WriteNumber(out, move.holes[i]);
    }
    out += ']';
}

void WriteSeats(std::string& out, int16_t players, const SeatTable& seats) {
    WriteField(out, "seats");
    out += '[';
    for (int i = 1; i <= players && i <= MaxPlayers; ++i) {
        if (i > 1) out += ',';
        out += "{\"connected\":";
        out += seats[i].connected ? "true" : "false";
        out += ",\"computer\":";
        out += seats[i].computer ? "true" : "false";
        out += ",\"away\":";
        out += seats[i].away ? "true" : "false";
        out += '}';
    }
    out += ']';
}

}  // namespace

// Capital letters are refused too, so a key has a single spelling and can be compared as plain
// text.
bool IsSecretText(std::string_view text) {
    if (text.size() != static_cast<size_t>(SecretLength)) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Borrows the JSON reader as a mere cursor to check the UTF-8 strictly; quotes and backslashes
// mean nothing special here. The length counts characters and not bytes, since each becomes one
// byte of the code page. The name is assigned only when the whole text is good.
bool ReadName(std::string_view utf8, PlayerName& name) {
    char bytes[NameLength];
    int length = 0;
    JsonReader r{utf8.data(), utf8.data() + utf8.size()};
    while (r.at < r.end) {
        std::string one;
        // The full table is noticed once a further character turns up, before anything is stored,
        // so a name of exactly NameLength characters passes.
        if (!ReadUtf8Character(r, one) || length == NameLength) return false;
        const char* p = one.c_str();
        const uint32_t unicode = keymap::NextCharacter(p);
        const uint8_t byte = keymap::ToCodePage(unicode);
        // A 0 is taken as no place in the code page. The whole name is then refused rather than
        // altered.
        if (byte == 0) return false;
        bytes[length++] = static_cast<char>(byte);
    }
    if (length == 0) return false;
    name.assign(std::string_view(bytes, static_cast<size_t>(length)));
    return true;
}

// Goes in stages, each ending the work with its reason: size, JSON, an object, a known type, then
// the fields.
bool ReadMessage(std::string_view text, Message& message, Reason& why) {
    // Tested before any parsing, so the work and memory spent on one message are bounded by
    // MaxMessageBytes.
    if (text.size() > static_cast<size_t>(MaxMessageBytes)) {
        why.assign("message too big");
        return false;
    }
    JsonReader r{text.data(), text.data() + text.size()};
    JsonValue root;
    ReadValue(r, root, 0);
    SkipBlanks(r);
    // Just one value may be there: in "{} 1" the object reads well, but the 1 left after the
    // blanks fails the message.
    if (!r.failure && r.at != r.end) Fail(r, "broken JSON");
    if (r.failure) {
        why.assign(r.failure);
        return false;
    }
    if (root.kind != JsonObject) {
        why.assign("a message is a JSON object");
        return false;
    }
    const JsonValue* type = FindField(root, "type");
    if (!type || type->kind != JsonString) {
        why.assign(type ? "type must be a string" : "type is missing");
        return false;
    }
    // The fields go into a message of its own, copied out only at the end, so a refused text
    // leaves the caller's message untouched, even if half its fields were good.
    Message m;
    for (const TypeName& row : TypeNames)
        if (type->text == row.name) m.type = row.type;
    if (m.type == NoMessage) {
        why.assign("unknown type");
        return false;
    }
    FieldReader f{root, why};
    ReadFields(f, m);
    if (!f.ok) return false;
    message = m;
    return true;
}

// The counterpart of ReadFields, with the same field names; an undo at version 7 gives
// {"type":"undo","version":7}. The values are not checked here, so a message out of range is
// written as it is and would be refused on reading.
std::string WriteMessage(const Message& m) {
    std::string out = "{\"type\":";
    for (const TypeName& row : TypeNames)
        if (row.type == m.type) WriteString(out, row.name);
    switch (m.type) {
        case CreateMessage:
            WriteField(out, "players");
            WriteNumber(out, m.players);
            WriteNames(out, m.players, m.names);
            break;
        case JoinMessage:
            WriteField(out, "game");
            WriteString(out, m.game.view());
            WriteField(out, "token");
            WriteString(out, m.token.view());
            break;
        case WatchMessage:
            WriteField(out, "game");
            WriteString(out, m.game.view());
            WriteField(out, "key");
            WriteString(out, m.key.view());
            break;
        case MoveMessage:
            WriteField(out, "version");
            WriteNumber(out, m.version);
            WriteMove(out, m.move);
            break;
        case UndoMessage:
            WriteField(out, "version");
            WriteNumber(out, m.version);
            break;
        case CreatedMessage:
            WriteField(out, "game");
            WriteString(out, m.game.view());
            WriteField(out, "tokens");
            out += '[';
            for (int i = 1; i <= m.players && i <= MaxPlayers; ++i) {
                if (i > 1) out += ',';
                if (m.tokens[i].length == 0) out += "null";
                else WriteString(out, m.tokens[i].view());
            }
            out += ']';
            WriteField(out, "watch");
            WriteString(out, m.key.view());
            break;
        case StateMessage:
            WriteField(out, "game");
            WriteString(out, m.game.view());
            WriteField(out, "version");
            WriteNumber(out, m.version);
            WriteField(out, "seat");
            WriteNumber(out, m.seat);
            WriteField(out, "players");
            WriteNumber(out, m.players);
            WriteNames(out, m.players, m.names);
            WriteField(out, "board");
            out += '[';
            for (int h = 1; h <= HoleCount; ++h) {
                if (h > 1) out += ',';
                WriteNumber(out, m.board[h]);
            }
            out += ']';
            WriteField(out, "turn");
            WriteNumber(out, m.turn);
            WriteField(out, "playing");
            out += '[';
            // n counts the players already written and decides the comma, which i cannot do as
            // players may be skipped: with flags 0, 1, 1 player 2 comes first, without a comma,
            // and the list is [2,3].
            for (int i = 1, n = 0; i <= m.players && i <= MaxPlayers; ++i) {
                if (m.playing[i] != 1) continue;
                if (n++ > 0) out += ',';
                WriteNumber(out, i);
            }
            out += ']';
            WriteField(out, "winner");
            WriteNumber(out, m.winner);
            WriteSeats(out, m.players, m.seats);
            break;
        case MovedMessage:
            WriteField(out, "version");
            WriteNumber(out, m.version);
            WriteField(out, "player");
            WriteNumber(out, m.player);
            WriteMove(out, m.move);
            WriteField(out, "turn");
            WriteNumber(out, m.turn);
            break;
        case SeatsMessage: WriteSeats(out, m.players, m.seats); break;
        case RefusedMessage:
        case ErrorMessage:
            WriteField(out, "why");
            WriteString(out, m.why.view());
            break;
        case PingMessage:
        case PongMessage:
        case NoMessage: break;
    }
    out += '}';
    return out;
}
