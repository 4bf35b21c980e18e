# Without a display the program cannot open its window and ends with exit code 1,
# writing nothing. SDL would quietly fall back to a driver that shows nothing; such a
# driver counts as a screen only when SDL_VIDEODRIVER asks for it by name.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"

(cd "$Work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    timeout 60 "$Game" >"$Work/stdout" 2>"$Work/stderr")
code=$?
[[ "$code" == 1 ]] || check_failed "with no display the game ended with code $code, not 1"
[[ ! -s "$Work/stdout" && ! -s "$Work/stderr" ]] ||
    check_failed "with no display the game wrote: $(cat "$Work/stdout" "$Work/stderr")"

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
