#!/usr/bin/env bash
# The computer players' benchmark: builds a Release build in build-bench/ (or the
# folder given) and prints one Markdown table of matches: each level against the one
# below, level 5 against the yardsticks (full-width alpha-beta of three and four plies,
# the parker, greedy players at 2, 3, 4 and 6, five level 4s) and the yardsticks
# against themselves, the finishing order of mixed levels, and every level against
# itself at every count of players, with the time per move, the positions searched a
# second, the games nobody finished and how often a level's move differs from the
# level below's. Games run side by side, one a core (ZIRVANEL_BENCH_JOBS=N for fewer).
#   bash bench/computer_benchmarks.sh [build-folder] [games] [self-play games]
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build=${1:-$Root/build-bench}
Games=${2:-200}
SelfGames=${3:-100}
Started=$SECONDS
if [[ ! -f "$Build/CMakeCache.txt" ]]; then
    cmake -S "$Root" -B "$Build" -DCMAKE_BUILD_TYPE=Release >&2 || exit 1
fi
cmake --build "$Build" -j"$(nproc)" --target zirvanel_bench_computer >&2 || exit 1
Bench=$Build/bench/zirvanel_bench_computer
echo "Computer benchmark of $(date -u +%Y-%m-%d), $(nproc) cores: $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)"
echo
"$Bench" ladder "$Games" || exit 1
"$Bench" yardsticks "$Games" | tail -n +3
"$Bench" order "$Games" | tail -n +3
"$Bench" selfplay "$SelfGames" | tail -n +3

# The page's computer: the engine built as WebAssembly with Debian's emscripten and run
# under node, against the native one over the same positions.
if command -v em++ >/dev/null && command -v node >/dev/null; then
    Web=$Build/engine-web
    mkdir -p "$Web"
    cmake --build "$Build" --target zirvanel-engine >&2 || exit 1
    # The rules and the computer link on their own: no symbol is left undefined.
    NODE_PATH=/usr/share/nodejs em++ -std=c++20 -O3 -I"$Root" "$Root"/computer/*.cpp "$Root"/rules/*.cpp \
        "$Build"/generated/template_holes.cpp -sNODERAWFS=1 -sSINGLE_FILE=1 -sINITIAL_MEMORY=64MB \
        -o "$Web/engine.js" 2>"$Web/build.log" || { cat "$Web/build.log" >&2; exit 1; }
    echo
    /usr/bin/python3 "$Root/bench/engine_speed.py" "$Build/zirvanel-engine" "$Web/engine.js" "$Root/data/ZIRVAN2.IND"
fi
echo
echo "The run took $(( (SECONDS - Started) / 60 )) min $(( (SECONDS - Started) % 60 )) s."
