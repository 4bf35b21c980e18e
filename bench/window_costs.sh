# What the real window costs under Xvfb: the time from the program's start to its
# first frame in the window, the processor time it takes while it waits for a key
# (at the start menu and in the help box), and its peak resident memory.
#   bash bench/window_costs.sh [path-to-zirvanel [source-dir]]
# The first frame is timed by a small preloaded library that notes when the game's
# first SDL_UpdateWindowSurface has returned (SDL has then synced with the X server).
Bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Root=$(dirname "$Bench")
source "$Root/tests/window/lib/window.bash"
window_setup "${1:-$Root/build/zirvanel}" "${2:-$Root}"
start_display 1280x1024

Runs=10
IdleSeconds=10
Ticks=$(getconf CLK_TCK)

cat >"$Work/first_frame.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

int SDL_UpdateWindowSurface(void* window) {
    static int (*update)(void*);
    static int done;
    if (update == NULL) update = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    int result = update(window);
    if (!done) {
        done = 1;
        struct timeval now;
        gettimeofday(&now, NULL);
        const char* path = getenv("FIRST_FRAME_FILE");
        FILE* file = path ? fopen(path, "w") : NULL;
        if (file) {
            fprintf(file, "%ld.%06ld\n", (long)now.tv_sec, (long)now.tv_usec);
            fclose(file);
        }
    }
    return result;
}
EOF
cc -O2 -shared -fPIC -o "$Work/first_frame.so" "$Work/first_frame.c" -ldl || fail "cannot build the timing library"

# Processor time of the process so far: utime + stime in clock ticks, and the
# scheduler's run time of all its threads in nanoseconds (printed whole: awk would
# write a sum past 2^31 with an exponent).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f\n", sum }'; }

echo "== first frame, $Runs runs"
frames=()
for ((run = 0; run < Runs; run++)); do
    rm -f "$Work/start" "$Work/frame"
    (cd "$Work" && exec bash -c 'echo "$EPOCHREALTIME" >start; FIRST_FRAME_FILE=frame LD_PRELOAD="$1" exec "$2"' \
        bash "$Work/first_frame.so" "$Game" >/dev/null 2>&1) &
    GamePid=$!
    for ((tries = 0; tries < 200; tries++)); do
        [[ -s "$Work/frame" ]] && break
        sleep 0.02
    done
    [[ -s "$Work/frame" ]] || fail "no first frame"
    frames+=("$(awk -v a="$(cat "$Work/start")" -v b="$(cat "$Work/frame")" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
    kill -TERM "$GamePid"
    wait "$GamePid"
    GamePid=""
    # Started again at once, the game takes about twice as long on this machine: the
    # system is still busy with the last run's end. A person starts it once.
    sleep 1
done
printf '%s ms\n' "${frames[*]}"
printf '%s\n' "${frames[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "first frame: median %.1f ms, fastest %.1f ms, slowest %.1f ms\n", v[int((NR + 1) / 2)], v[1], v[NR] }'

# Waits 1 s for the picture to settle, then measures the idle seconds.
measure_idle() {
    local what=$1
    sleep 1
    local ticks0 ns0 ticks1 ns1
    ticks0=$(cpu_ticks "$GamePid")
    ns0=$(cpu_ns "$GamePid")
    sleep "$IdleSeconds"
    ticks1=$(cpu_ticks "$GamePid")
    ns1=$(cpu_ns "$GamePid")
    awk -v what="$what" -v t="$((ticks1 - ticks0))" -v hz="$Ticks" -v ns="$((ns1 - ns0))" -v s="$IdleSeconds" 'BEGIN {
        printf "%s: %d ticks of 1/%d s (utime+stime) = %.3f %% of a core; run time %.3f ms = %.4f %% of a core over %d s\n",
            what, t, hz, 100 * t / hz / s, ns / 1e6, 100 * ns / 1e9 / s, s }'
}

echo "== waiting for a key"
start_game
wait_for_pixel start 100 50 7
measure_idle "start menu"
press question
wait_for_pixel help 300 340 3
measure_idle "help box"
grep -E '^(VmHWM|VmRSS)' "/proc/$GamePid/status" | tr -s ' \t' ' '
press q
expect_exit 1
finish
