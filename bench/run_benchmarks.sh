#!/usr/bin/env bash
# Runs all the game's benchmarks in a private X server and prints their figures as one
# Markdown table, with the machine they ran on and the date:
#   - processor time while the game waits for a key, 10 s in each of six places;
#   - time from a key press to the frame that shows it, over 1,000 presses, against
#     the floor of a bare SDL window that presents one small rectangle a press;
#   - the closing screen's lines per second against the bare drawing loop, five runs;
#   - time from start to the first frame, and the peak memory of a whole session;
#   - the online server under load (bench/online_load.cpp): move round trips, moves a
#     second on one core, idle connections, a restart and kills; then on PostgreSQL
#     with 1, 2 and 3 nodes (Redis between them), each started by the benchmark.
#   bash bench/run_benchmarks.sh [build-folder]
# The build folder (by default build-bench in the source tree) is configured as a
# Release build when it does not exist yet; the game and the bench programs are built
# in it. Needs Xvfb, xdotool, xwd, ImageMagick, and the libX11 and libXtst headers.
Bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Root=$(dirname "$Bench")
Build=${1:-$Root/build-bench}

IdleSeconds=10
Presses=1000
Starts=5
ClosingSeconds=5
ClosingRuns=5

note() { echo "== $*" >&2; }

# --- the programs ------------------------------------------------------------------
if [[ ! -f "$Build/CMakeCache.txt" ]]; then
    cmake -S "$Root" -B "$Build" -DCMAKE_BUILD_TYPE=Release >&2 || exit 1
fi
BuildType=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$Build/CMakeCache.txt")
[[ "$BuildType" == Release ]] || note "warning: $Build is a ${BuildType:-default} build, not Release"
cmake --build "$Build" -j"$(nproc)" --target zirvanel zirvanel_bench_setup zirvanel_bench_window \
    zirvanel_bench_closing zirvanel_bench_floor zirvanel-server zirvanel_bench_online >&2 || exit 1
Probe=$Build/bench/zirvanel_bench_window

# The X server, the play folder and the checks of what the window shows are those of
# the real-window tests.
source "$Root/tests/window/lib/window.bash"
window_setup "$Build/zirvanel" "$Root"
start_display 1280x1024

# The game runs under the probe, which times its first frame and then waits for it:
# GamePid is the probe (the shell's child), GameProcess the game itself.
GameProcess=""
bench_cleanup() {
    if [[ -n "$GameProcess" ]] && kill -0 "$GameProcess" 2>/dev/null; then kill -KILL "$GameProcess" 2>/dev/null; fi
    cleanup
}
trap bench_cleanup EXIT

(cd "$Work" && "$Build/bench/zirvanel_bench_setup" >"$Work/plan") || fail "cannot prepare the saved game"
EndKeys="" LatencyLead="" LatencyKeys="" LatencyBox=""
# shellcheck source=/dev/null
source "$Work/plan"

# Starts the game under the probe; sets GamePid, GameProcess, Window and FirstFrameMs.
start_probed_game() {
    : >"$Work/probe.out"
    (cd "$Work" && exec "$Probe" first-frame "$Game" >"$Work/probe.out" 2>"$Work/probe.err") &
    GamePid=$!
    local tries
    for ((tries = 0; tries < 1500; tries++)); do
        [[ -s "$Work/probe.out" ]] && break
        kill -0 "$GamePid" 2>/dev/null || fail "the game did not start: $(cat "$Work/probe.err")"
        sleep 0.02
    done
    read -r _ GameProcess _ Window _ _ _ FirstFrameMs <"$Work/probe.out"
    [[ -n "$FirstFrameMs" ]] || fail "no first frame"
    read_scale
}

# Ends the game with "q" (at the start menu or in play) and checks it left with code 1.
quit_game() {
    press q
    wait "$GamePid"
    local code=$?
    GamePid=""
    GameProcess=""
    [[ "$code" == 1 ]] || fail "the game ended with code $code, not 1"
}

# Captures the window and fails at once unless it holds what the rules say (see
# tests/window/lib/check.awk), so that nothing is measured in the wrong place.
expect_screen() {
    local name=$1 what=$2
    capture "$name" || fail "cannot capture the window for $what"
    check_rules "$name" "$what"
    ((Failures == 0)) || fail "the game is not where the benchmark expects it"
}

# Processor time of the game so far: utime + stime in clock ticks, and the
# scheduler's run time of all its threads in nanoseconds (printed whole: awk would
# write a sum past 2^31 with an exponent).
cpu_ticks() { sed 's/^.*) //' "/proc/$GameProcess/stat" | awk '{ print $12 + $13 }'; }
cpu_ns() { cat /proc/"$GameProcess"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }

Rows=()
row() { Rows+=("| $1 | $2 | $3 | $4 |"); }

# Lets the picture settle, then measures IdleSeconds of waiting and adds a row.
measure_idle() {
    local what=$1
    sleep 1
    local ticks0 ns0 wall0 ticks1 ns1 wall1
    ticks0=$(cpu_ticks)
    ns0=$(cpu_ns)
    wall0=$EPOCHREALTIME
    sleep "$IdleSeconds"
    ticks1=$(cpu_ticks)
    ns1=$(cpu_ns)
    wall1=$EPOCHREALTIME
    local figures
    figures=$(awk -v t="$((ticks1 - ticks0))" -v hz="$(getconf CLK_TCK)" -v ns="$((ns1 - ns0))" \
        -v w0="$wall0" -v w1="$wall1" 'BEGIN {
            s = w1 - w0; p = 100 * ns / 1e9 / s
            printf "%.4f %% of a core (%.2f ms in %.1f s; %d clock ticks) %s\n", p, ns / 1e6, s, t, (p < 0.1 ? "pass" : "FAIL") }')
    note "CPU waiting, $what: ${figures% *}"
    row "CPU while waiting for a key: $what" "${figures% *}" "< 0.1 % of a core" "${figures##* }"
}

# --- start-up ------------------------------------------------------------------------
note "time to the first frame, $Starts starts"
Starts_ms=()
for ((run = 0; run < Starts; run++)); do
    start_probed_game
    Starts_ms+=("$FirstFrameMs")
    quit_game
done
StartFigures=$(printf '%s\n' "${Starts_ms[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.1f ms (fastest %.1f, slowest %.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }')
note "first frame: $StartFigures"

# --- one session: every waiting place, the victory, then the key latency ------------
start_probed_game
wait_for_pixel start 100 50 7
measure_idle "start menu"

press question
expect_screen help "the help box" <<'RULES'
190 280 400 287 0123456789abcdef f the help's key lines
RULES
measure_idle "help box"

press space c
expect_screen filedialog "the file name dialog" <<'RULES'
200 280 400 287 0 - no help text left: the cleared line input
190 170 373 177 3f f "Tapez exit pour quitter"
RULES
measure_idle "file name dialog"

type_text end.ind
press Return
expect_screen play "the loaded game" <<'RULES'
305 1 335 31 0123456789abcdef 5 the cursor ring on hole 1
400 50 519 57 0123456789abcde - no victory message yet
RULES
measure_idle "in play, waiting for a move"

# shellcheck disable=SC2086
press $EndKeys
expect_screen victory "the victory message" <<'RULES'
400 50 519 57 0123456789abcdef f "Victoire de Ann"
RULES
measure_idle "victory message"

press x
sleep 2
press x
expect_screen menu "the start screen after the closing screen" <<'RULES'
156 0 639 479 0 - the closing screen's lines cleared
100 50 100 50 7 - the menu panel
RULES

press n
expect_screen players "the player dialog" <<'RULES'
200 280 400 287 0 - no help text: the cleared line input
190 190 301 197 3f f "2, 3, 4 ou 6 ?"
RULES
measure_idle "player dialog"

press 2 Return
type_text Ann
press Return
type_text Bob
press Return x
expect_screen newgame "the new game" <<'RULES'
305 1 335 31 0123456789abcdef 5 the cursor ring on hole 1
RULES
# shellcheck disable=SC2086
[[ -z "$LatencyLead" ]] || press $LatencyLead
sleep 0.5
note "key press to frame, $Presses presses of: $LatencyKeys"
# The floor runs beside the game: a bare SDL window that presents one rectangle of the
# same box for each key press. The presses go to the game and to the floor in turns of
# a tenth each, so that both meet the same load of the machine.
(cd "$Work" && exec "$Build/bench/zirvanel_bench_floor" $LatencyBox >"$Work/floor.out" 2>&1) &
FloorPid=$!
FloorWindow=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zirvanel floor$' 2>/dev/null | head -n 1)
[[ -n "$FloorWindow" ]] || fail "the floor's window did not appear"
sleep 0.5
: >"$Work/game.times"
: >"$Work/floor.times"
# Each window is raised before its turn: the probe reads the screen's pixels.
for ((turn = 0; turn < 10; turn++)); do
    xdotool windowraise "$Window"
    sleep 0.2
    # shellcheck disable=SC2086
    Latency=$(LATENCY_TIMES=$Work/game.times "$Probe" latency "$Window" "$((Presses / 10))" $LatencyBox $LatencyKeys) ||
        fail "the latency run failed: $Latency"
    xdotool windowraise "$FloorWindow"
    sleep 0.2
    # shellcheck disable=SC2086
    Floor=$(LATENCY_TIMES=$Work/floor.times "$Probe" latency "$FloorWindow" "$((Presses / 10))" $LatencyBox $LatencyKeys) ||
        fail "the floor's latency run failed: $Floor"
done
xdotool windowfocus --sync "$FloorWindow" key q
wait "$FloorPid"
# count median mean p99 worst, in ms, of a file of times
latency_figures() {
    sort -n "$1" | awk '{ v[NR] = $1; sum += $1 } END {
        p = int(0.99 * NR); if (p > NR - 1) p = NR - 1
        printf "%d %.3f %.3f %.3f %.3f\n", NR, v[int(NR / 2) + 1], sum / NR, v[p + 1], v[NR] }'
}
read -r LatencyCount LatencyMedian LatencyMean LatencyP99 LatencyWorst < <(latency_figures "$Work/game.times")
read -r FloorCount FloorMedian FloorMean FloorP99 FloorWorst < <(latency_figures "$Work/floor.times")
note "game: $LatencyCount presses, median $LatencyMedian ms, p99 $LatencyP99 ms, worst $LatencyWorst ms"
note "floor: $FloorCount presses, median $FloorMedian ms, p99 $FloorP99 ms, worst $FloorWorst ms"
xdotool windowfocus --sync "$Window" 2>/dev/null

PeakKb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$GameProcess/status")
# "q" during play ends the program as at the start menu.
quit_game

# --- the closing screen ---------------------------------------------------------------
note "closing screen, $ClosingRuns runs of $ClosingSeconds s in the window and twice $ClosingSeconds s bare"
: >"$Work/closing.runs"
for ((run = 0; run < ClosingRuns; run++)); do
    Closing=$(cd "$Work" && "$Build/bench/zirvanel_bench_closing" "$ClosingSeconds") || fail "the closing screen run failed"
    note "$Closing"
    echo "$Closing" >>"$Work/closing.runs"
done
# The run of the median ratio.
read -r _ ClosingLines _ ClosingMs _ ClosingRate _ _ _ _ _ ReferenceRate _ Ratio < <(sort -n -k 14 "$Work/closing.runs" |
    sed -n "$((ClosingRuns / 2 + 1))p")
Ratios=$(awk '{ print $14 }' "$Work/closing.runs" | sort -n | tr '\n' ' ')

# --- the online server ----------------------------------------------------------------
note "the online server under load"
OnlineRows=$("$Build/bench/zirvanel_bench_online" --rows) || fail "the online server's benchmark failed"

# --- the table -------------------------------------------------------------------------
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? "pass" : "FAIL" }'; }
thousands() { sed ':a; s/\B[0-9]\{3\}\>/,&/; ta' <<<"$1"; }

within() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { print (a <= f * b) ? "pass" : "FAIL" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row "Key press to frame, median of $(thousands "$LatencyCount") presses" \
    "$LatencyMedian ms (mean $LatencyMean ms; floor $FloorMedian ms, $(ratio "$LatencyMedian" "$FloorMedian")×)" \
    "≤ 1.2× the floor's median" "$(within "$LatencyMedian" "$FloorMedian" 1.2)"
row "Key press to frame, 99th percentile of $(thousands "$LatencyCount") presses" \
    "$LatencyP99 ms (worst $LatencyWorst ms; floor $FloorP99 ms, $(ratio "$LatencyP99" "$FloorP99")×)" \
    "≤ 1.2× the floor's 99th percentile" "$(within "$LatencyP99" "$FloorP99" 1.2)"
row "Floor: a bare SDL window presenting one rectangle a key press" \
    "median $FloorMedian ms, 99th percentile $FloorP99 ms, worst $FloorWorst ms" "" ""
row "Closing screen in the window (the median run)" "$(thousands "$ClosingRate") lines/s ($(thousands "$ClosingLines") lines in $ClosingMs ms)" \
    "" ""
row "Same drawing loop, no key test, no display" "$(thousands "$ReferenceRate") lines/s" "" ""
row "Closing screen / bare loop, median of $ClosingRuns runs" "$Ratio (runs: ${Ratios% })" "≥ 0.95" \
    "$(awk -v r="$Ratio" 'BEGIN { print (r >= 0.95) ? "pass" : "FAIL" }')"
row "Start to first frame in the window, median of $Starts" "$StartFigures" "none set" "—"
row "Peak memory of a whole session (VmHWM)" "$(awk -v k="$PeakKb" 'BEGIN { printf "%.1f MiB (%d kB)", k / 1024, k }')" \
    "≤ 16 MiB" "$(awk -v k="$PeakKb" 'BEGIN { print (k <= 16384) ? "pass" : "FAIL" }')"

Cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
Cores=$(grep -c '^processor' /proc/cpuinfo)
Memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
Sdl=$(sdl2-config --version 2>/dev/null || echo "?")
echo "Benchmarks of $(date -u +%Y-%m-%d), ${BuildType:-default} build, under Xvfb 1280x1024x24 (window scale $Scale)."
echo "Machine: $Cpu, $Cores cores ($(nproc) usable), $Memory of memory; Linux $(uname -r), SDL $Sdl."
echo
echo "| Figure | Measured | Target | Result |"
echo "|---|---|---|---|"
printf '%s\n' "${Rows[@]}"
echo "$OnlineRows"
