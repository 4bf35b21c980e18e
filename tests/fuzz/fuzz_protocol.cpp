// libFuzzer target for the online protocol's reader. Every input must either be
// refused with a reason, or read as a message that the writer writes back into a text
// the reader reads again as the same message. A fault stops the run with abort() so
// that the fuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/protocol.h"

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
