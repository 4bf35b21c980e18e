# Without a display the program cannot open its window and ends with exit code 1,
# saying why in one line on standard error. SDL would quietly fall back to a driver
# that shows nothing; such a driver counts as a screen only when SDL_VIDEODRIVER asks
# for it by name. --help prints the usage and ends with 0; an unknown option prints it
# on standard error and ends with 2; neither needs a display.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"

(cd "$Work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    timeout 60 "$Game" >"$Work/stdout" 2>"$Work/stderr")
code=$?
[[ "$code" == 1 ]] || check_failed "with no display the game ended with code $code, not 1"
[[ ! -s "$Work/stdout" ]] || check_failed "with no display the game wrote on standard output: $(cat "$Work/stdout")"
[[ "$(wc -l <"$Work/stderr")" == 1 ]] && grep -q '^zirvanel: no display' "$Work/stderr" ||
    check_failed "with no display the game did not say so in one line: $(cat "$Work/stderr")"

for option in --help --version -x --nope; do
    (cd "$Work" && exec env -u DISPLAY -u WAYLAND_DISPLAY "$Game" "$option" >"$Work/stdout" 2>"$Work/stderr")
    code=$?
    case "$option" in
        --help) wanted=0 out="$Work/stdout" quiet="$Work/stderr" words='^usage: zirvanel' ;;
        --version) wanted=0 out="$Work/stdout" quiet="$Work/stderr" words='^zirvanel [0-9]' ;;
        *) wanted=2 out="$Work/stderr" quiet="$Work/stdout" words='^usage: zirvanel' ;;
    esac
    [[ "$code" == "$wanted" ]] || check_failed "zirvanel $option ended with code $code, not $wanted"
    grep -q "$words" "$out" || check_failed "zirvanel $option wrote: $(cat "$Work/stdout" "$Work/stderr")"
    [[ ! -s "$quiet" ]] || check_failed "zirvanel $option wrote on the wrong stream: $(cat "$quiet")"
done

# Asked for by name, the offscreen driver opens; the game then waits for keys that
# never come, until the termination signal ends it as closing its window does.
(cd "$Work" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen \
    "$Game" >"$Work/stdout" 2>"$Work/stderr") &
GamePid=$!
sleep 1
if kill -0 "$GamePid" 2>/dev/null; then
    kill -TERM "$GamePid"
    expect_exit 1
else
    wait "$GamePid"
    check_failed "with SDL_VIDEODRIVER=offscreen the game did not open (code $?)"
    GamePid=""
fi
finish
