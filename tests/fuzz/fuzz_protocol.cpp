// libFuzzer target for the online protocol's reader. Every input must either be
// refused with a reason, or read as a message that the writer writes back into a text
// the reader reads again as the same message; a move is also judged by the server's
// game, as the first player's move of a new game, and made when it is allowed. A
// fault stops the run with abort() so that the fuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/online_game.h"
#include "server/protocol.h"

namespace {

// A move the server's game allows must leave every piece on the board.
void JudgeMove(const PlayerMove& move) {
    static OnlineGame game;
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("Bob");
    StartOnlineGame(game, 2, names);
    Reason why;
    if (!CheckOnlineMove(game, 1, move, why)) {
        if (why.length == 0) std::abort();
        return;
    }
    MakeOnlineMove(game, 1, move);
    int pieces = 0;
    for (int h = 1; h <= HoleCount; ++h) pieces += game.board[h].occupant != EmptyHole;
    if (pieces != BranchCount * 10 || game.turn != 2) {
        std::fprintf(stderr, "fuzz_protocol: an allowed move left %d pieces, turn %d\n", pieces, game.turn);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Message message;
    Reason why;
    if (!ReadMessage(text, message, why)) {
        if (why.length == 0) {
            std::fprintf(stderr, "fuzz_protocol: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    if (message.type == MoveMessage) JudgeMove(message.move);
    const std::string written = WriteMessage(message);
    // The writer spells numbers in full ("1e3" is written 1000): a text near the
    // limit may come out longer than a message may be.
    if (written.size() > static_cast<size_t>(MaxMessageBytes)) return 0;
    Message again;
    if (!ReadMessage(written, again, why)) {
        std::fprintf(stderr, "fuzz_protocol: its own text is refused (%.*s): %s\n", why.length, why.bytes,
                     written.c_str());
        std::abort();
    }
    if (WriteMessage(again) != written) {
        std::fprintf(stderr, "fuzz_protocol: read back as another message: %s\n", written.c_str());
        std::abort();
    }
    return 0;
}
