// Small value types shared by every part of the game: 1-based checked arrays and
// length-limited code page 437 strings.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Holes, players, branches and neighbour slots are numbered from 1, as players count
// them. An index outside 1..N is a bug in the game, never a value from a file (the
// file reader checks those), so it stops the program at once instead of corrupting it.
template <typename T, int N>
struct OneBased {
    T items[N];

    T& operator[](int i) {
        if (i < 1 || i > N) std::abort();
        return items[i - 1];
    }
    const T& operator[](int i) const {
        if (i < 1 || i > N) std::abort();
        return items[i - 1];
    }
    static constexpr int size() { return N; }
    bool operator==(const OneBased&) const = default;
};

// A string of at most N bytes kept inline, like the short strings of the
// game's files and dialogs. Bytes are code page 437; nothing is ever allocated.
template <int N>
struct Text {
    int16_t length = 0;
    char bytes[N] = {};

    Text() = default;
    Text(std::string_view s) { assign(s); }  // NOLINT: used like a literal

    void assign(std::string_view s) {
        length = static_cast<int16_t>(s.size() < N ? s.size() : N);
        std::memcpy(bytes, s.data(), static_cast<size_t>(length));
    }
    std::string_view view() const { return {bytes, static_cast<size_t>(length)}; }
    static constexpr int capacity() { return N; }
    bool operator==(std::string_view s) const { return view() == s; }
    bool operator==(const Text& other) const { return view() == other.view(); }
};
