// The table of positions searched: each key's value, how deep it was searched, whether
// the value is exact or a bound, and the best move found there, tried first next time.
#include <cstring>

#include "computer/internal.h"

namespace {

constexpr int TableSize = 1 << 15;
TableEntry table[TableSize];

}  // namespace

void ClearTable() { std::memset(table, 0, sizeof table); }

TableEntry& EntryOfKey(uint64_t key) { return table[key & (TableSize - 1)]; }
