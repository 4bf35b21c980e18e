# What the real-window tests share: a private X server, the game started in a fresh
# play folder, key presses as a person makes them, and the game's picture read back
# out of the window. Sourced by each tests/window/*.sh, which is run as
#   bash script <path-to-zirvanel> <source-dir>

set -uo pipefail

WindowLib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# For a game built with the sanitizers: what SDL's system libraries keep until the
# end is no leak of the game's.
export LSAN_OPTIONS="suppressions=$WindowLib/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
Game=""         # the program under test
Source=""       # the source tree, for the template
Work=""         # the play folder, also where captures go
XvfbPid=""
WmPid=""        # the window manager, when the test starts one
GamePid=""
Window=""       # the game's X window id
Scale=1         # window pixels per game pixel
Failures=0

# Ends the test at once, keeping the play folder and its captures for a look.
fail() {
    echo "FAIL: $*" >&2
    echo "captures and output kept in $Work" >&2
    KeepWork=1
    exit 1
}

# Ends the test as skipped (ctest's skip code, 77) with one line saying why, for a
# machine without the tools a window test needs. Where the tests must all run
# (ZIRVANEL_WINDOW_TESTS=required, as test.sh has it) that is a failure instead.
skip() {
    [[ "${ZIRVANEL_WINDOW_TESTS:-}" != required ]] || fail "$*"
    echo "SKIPPED: $*" >&2
    exit 77
}

# What a test that fails on the game's window shows about it: what the game and the
# window manager are doing, what the game wrote, and every window on the display.
report_state() {
    if [[ -n "$GamePid" ]] && kill -0 "$GamePid" 2>/dev/null; then
        echo "the game (process $GamePid) is running" >&2
    elif [[ -n "$GamePid" ]]; then
        wait "$GamePid" 2>/dev/null
        echo "the game has ended, with code $?" >&2
        GamePid=""
    fi
    if [[ -n "$WmPid" ]]; then
        if kill -0 "$WmPid" 2>/dev/null; then echo "openbox is running" >&2; else echo "openbox has ended" >&2; fi
    fi
    [[ ! -s "$Work/stderr" ]] || echo "the game wrote: $(cat "$Work/stderr")" >&2
    echo "the windows on display $DISPLAY:" >&2
    xwininfo -root -tree 2>&1 | sed 's/^/  /' >&2
}

# Notes a failed check and goes on, so one run shows every fault.
check_failed() {
    echo "FAIL: $*" >&2
    Failures=$((Failures + 1))
}

cleanup() {
    if [[ -n "$GamePid" ]] && kill -0 "$GamePid" 2>/dev/null; then kill -KILL "$GamePid" 2>/dev/null; fi
    stop_display
    if [[ -n "$Work" && -z "${KeepWork:-}" ]]; then rm -rf "$Work"; fi
}

# Checks the arguments and makes the play folder, holding a copy of the template.
window_setup() {
    Game=${1:?usage: script path-to-zirvanel source-dir}
    Source=${2:?usage: script path-to-zirvanel source-dir}
    [[ -x "$Game" ]] || { echo "no program at $Game" >&2; exit 1; }
    Game="$(cd "$(dirname "$Game")" && pwd)/$(basename "$Game")"
    Work=$(mktemp -d "${TMPDIR:-/tmp}/zirvanel-window.XXXXXX")
    trap cleanup EXIT
    if [[ -f "$Source/data/ZIRVAN2.IND" ]]; then cp "$Source/data/ZIRVAN2.IND" "$Work/"; fi
}

# Starts a private X server (it picks a free display itself) of the given size.
start_display() {
    local size=${1:-1280x1024}
    for tool in Xvfb xdotool xwd convert compare xwininfo; do
        command -v "$tool" >/dev/null || skip "$tool is not installed: the window tests need it"
    done
    local fdfile="$Work/display"
    : >"$fdfile"
    # -noreset: a server left by its last client (the check below) would otherwise reset,
    # and a client that connects meanwhile (the window manager) is turned away.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fdfile" 2>"$Work/xvfb.log" &
    XvfbPid=$!
    local tries
    for ((tries = 0; tries < 200; tries++)); do
        [[ -s "$fdfile" ]] && grep -q '[0-9]' "$fdfile" && break
        kill -0 "$XvfbPid" 2>/dev/null || fail "Xvfb did not start"
        sleep 0.05
    done
    export DISPLAY=":$(tr -dc 0-9 <"$fdfile")"
    [[ "$DISPLAY" != ":" ]] || fail "Xvfb gave no display"
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    for ((tries = 0; tries < 200; tries++)); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "display $DISPLAY does not answer"
}

# Ends the window manager and the X server, for a test that starts another.
stop_display() {
    if [[ -n "$WmPid" ]] && kill -0 "$WmPid" 2>/dev/null; then
        kill "$WmPid" 2>/dev/null
        wait "$WmPid" 2>/dev/null
    fi
    WmPid=""
    if [[ -n "$XvfbPid" ]] && kill -0 "$XvfbPid" 2>/dev/null; then
        kill "$XvfbPid" 2>/dev/null
        wait "$XvfbPid" 2>/dev/null
    fi
    XvfbPid=""
}

# Starts a small window manager on the display and waits until it looks after windows.
# Its check window on the root comes early in its start, well before it acts on a
# window's request to be shown; the command it runs once started is the sign it is
# ready.
start_window_manager() {
    for tool in openbox xprop; do
        command -v "$tool" >/dev/null || skip "$tool is not installed: the window manager tests need it"
    done
    local attempt tries ready="$Work/openbox.ready"
    for ((attempt = 1; attempt <= 3; attempt++)); do
        rm -f "$ready"
        openbox --sm-disable --startup "touch '$ready'" >"$Work/openbox.log" 2>&1 &
        WmPid=$!
        for ((tries = 0; tries < 400; tries++)); do
            [[ -e "$ready" ]] && return 0
            kill -0 "$WmPid" 2>/dev/null || break
            sleep 0.05
        done
        kill -0 "$WmPid" 2>/dev/null && fail "openbox has not finished starting after 20 s: $(cat "$Work/openbox.log")"
        wait "$WmPid" 2>/dev/null
        sleep 0.2
    done
    fail "openbox did not start: $(cat "$Work/openbox.log")"
}

# Waits until the game's window has the size given as WIDTHxHEIGHT.
wait_for_size() {
    local size=$1 tries
    for ((tries = 0; tries < 100; tries++)); do
        read_scale
        [[ "${WindowWidth}x$WindowHeight" == "$size" ]] && return 0
        sleep 0.05
    done
    check_failed "the window is ${WindowWidth}x$WindowHeight, not $size"
}

# Starts the game in the play folder and waits for its window to be shown. The search
# is made again every 0.1 s: one that walks the window tree while a window goes away
# fails with BadWindow, and a search that waits by itself would end there.
start_game() {
    (cd "$Work" && exec "$Game" >"$Work/stdout" 2>"$Work/stderr") &
    GamePid=$!
    Window=""
    local tries said=""
    for ((tries = 0; tries < 300; tries++)); do
        Window=$(xdotool search --onlyvisible --name '^Zirvanel$' 2>"$Work/search.err" | head -n 1)
        [[ -s "$Work/search.err" ]] && said+="$(cat "$Work/search.err")"$'\n'
        [[ -n "$Window" ]] && break
        kill -0 "$GamePid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z "$Window" ]]; then
        if [[ -z "$said" ]]; then
            echo "xdotool search said nothing" >&2
        else
            echo "xdotool search said (with the number of times):"$'\n'"$(printf '%s' "$said" | sort | uniq -c)" >&2
        fi
        report_state
        fail "the game's window did not appear"
    fi
    read_scale
}

# The picture's place in the window, as the game lays it out: the largest 4:3 area
# that fits, centred. Scale is the whole factor, or 0 between whole factors.
read_scale() {
    local geometry width height
    geometry=$(xdotool getwindowgeometry --shell "$Window") || fail "no geometry for window $Window"
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    WindowWidth=$width
    WindowHeight=$height
    if ((width * 3 <= height * 4)); then
        AreaWidth=$width
        AreaHeight=$((width * 3 / 4))
    else
        AreaHeight=$height
        AreaWidth=$((height * 4 / 3))
    fi
    Scale=0
    if ((AreaWidth % 640 == 0 && AreaHeight == AreaWidth / 640 * 480)); then Scale=$((AreaWidth / 640)); fi
    PictureLeft=$(((width - AreaWidth) / 2))
    PictureTop=$(((height - AreaHeight) / 2))
}

# Presses keys (xdotool key names) in the focused game window, one after another.
press() {
    xdotool windowfocus --sync "$Window" 2>/dev/null || fail "cannot focus the game's window"
    xdotool key --delay 60 "$@" || fail "xdotool key $* failed"
}

# Types text (UTF-8) in the focused game window.
type_text() {
    xdotool windowfocus --sync "$Window" 2>/dev/null || fail "cannot focus the game's window"
    # xdotool reads the text in the locale's encoding, which must be UTF-8.
    LC_ALL=C.UTF-8 xdotool type --delay 60 "$1" || fail "xdotool type failed"
}

# Keys a little apart, as a quick typist's: a key that comes while the game is still
# busy with the one before is dropped, as on the PC. After a choice or a hop, which
# redraw the board, the typist waits a moment longer.
type_keys() {
    xdotool windowfocus --sync "$Window" 2>/dev/null || fail "cannot focus the game's window"
    local rest=$1 part
    while [[ -n "$rest" ]]; do
        part=${rest%%[05]*}
        part=${rest:0:${#part}+1}
        rest=${rest:${#part}}
        LC_ALL=C.UTF-8 xdotool type --delay 40 "$part" || fail "xdotool type failed"
        sleep 0.15
    done
}

# The sixteen colours of the palette as a picture, for mapping captures onto them.
palette_image() {
    [[ -f "$Work/palette.ppm" ]] && return 0
    {
        echo "P3 16 1 255"
        echo "0 0 0  0 0 170  0 170 0  0 170 170  170 0 0  170 0 170  170 85 0  170 170 170"
        echo "85 85 85  85 85 255  85 255 85  85 255 255  255 85 85  255 85 255  255 255 85  255 255 255"
    } >"$Work/palette.ppm"
}

# Captures the window as <name>.png and the game's picture inside it as <name>.grid
# (see grid.awk). At a whole factor, returns 1 when the window's pixels are not whole
# blocks of the scale. Between whole factors the picture is read at the centre of each
# of its pixels, and returns 1 when a centre is not sharp: mixed with its neighbours
# by a quarter or more, as in a blurred picture.
capture() {
    local name=$1
    local xwdFile="$Work/$name.xwd"
    read_scale
    xwd -id "$Window" -silent >"$xwdFile" 2>/dev/null || return 2
    convert "$xwdFile" "$Work/$name.png" || return 2
    local crop="${AreaWidth}x${AreaHeight}+$PictureLeft+$PictureTop"
    convert "$xwdFile" -crop "$crop" +repage "$Work/$name-picture.png" || return 2
    rm -f "$xwdFile"
    if ((Scale == 0)); then
        palette_image
        convert "$Work/$name-picture.png" -sample '640x480!' "$Work/$name-centres.png" || return 2
        convert "$Work/$name-centres.png" +dither -remap "$Work/palette.ppm" "$Work/$name-game.png" || return 2
        convert "$Work/$name-game.png" -compress none ppm:- | awk -f "$WindowLib/grid.awk" >"$Work/$name.grid" || return 2
        local peak
        peak=$(compare -metric PAE "$Work/$name-centres.png" "$Work/$name-game.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
        rm -f "$Work/$name-centres.png"
        awk -v p="$peak" 'BEGIN { exit !(p < 0.25) }'
        return
    fi
    convert "$Work/$name-picture.png" -sample 640x480 "$Work/$name-game.png" || return 2
    convert "$Work/$name-game.png" -compress none ppm:- | awk -f "$WindowLib/grid.awk" >"$Work/$name.grid" || return 2
    # Blowing the 640x480 picture up again must give back the window's pixels exactly.
    convert "$Work/$name-game.png" -sample "$((640 * Scale))x$((480 * Scale))" "$Work/$name-again.png" || return 2
    local differing
    differing=$(compare -metric AE "$Work/$name-picture.png" "$Work/$name-again.png" null: 2>&1)
    rm -f "$Work/$name-again.png"
    [[ "$differing" == "0" ]]
}

# The colour (hex digit) of pixel x, y of the game's picture in a grid.
pixel() {
    local name=$1 x=$2 y=$3
    sed -n "$((y + 1))p" "$Work/$name.grid" | cut -c "$((x + 1))"
}

# Captures until the pixel x, y has the colour, for when the game has not drawn yet.
wait_for_pixel() {
    local name=$1 x=$2 y=$3 colour=$4 tries
    for ((tries = 0; tries < 30; tries++)); do
        if capture "$name" && [[ "$(pixel "$name" "$x" "$y")" == "$colour" ]]; then return 0; fi
        sleep 0.1
    done
    fail "pixel ($x, $y) of the window never became colour $colour"
}

# Captures until the picture meets rules (see check.awk) given on standard input,
# for a state the game may not have drawn yet; one that never comes is a failed check.
wait_for_rules() {
    local name=$1 what=$2 tries report=""
    local rulesFile="$Work/$name.rules"
    cat >"$rulesFile"
    for ((tries = 0; tries < 30; tries++)); do
        if capture "$name"; then
            report=$(awk -v rules="$rulesFile" -f "$WindowLib/check.awk" "$Work/$name.grid") && return 0
        fi
        sleep 0.1
    done
    check_failed "$what:"$'\n'"$report"
}

# Checks a capture against rules (see check.awk) given on standard input.
check_rules() {
    local name=$1 what=$2
    local rulesFile="$Work/$name.rules"
    cat >"$rulesFile"
    local report
    if ! report=$(awk -v rules="$rulesFile" -f "$WindowLib/check.awk" "$Work/$name.grid"); then
        check_failed "$what:"$'\n'"$report"
    fi
}

# The start screen as captured under the name "start": black but for the menu panel,
# its borders, its separator and its lines of text. Later rules override earlier ones;
# text cells may hold only the body's grey and the text's colour, and must hold some
# of the latter.
check_start_screen() {
check_rules start "the start screen" <<'RULES'
0 0 639 479 0 - the screen outside the panel is black
0 0 155 105 7 - the panel's light grey body
0 0 155 5 8 - top border
0 0 5 105 8 - left border
0 100 155 105 8 - bottom border
150 0 155 105 8 - right border
0 25 155 30 8 - separator
10 15 89 22 70 0 "M E N U : " in black
10 35 17 42 74 4 key N in red
20 35 131 42 70 0 "ouvelle partie" in black
10 45 17 52 74 4 key S in red
20 45 99 52 70 0 "auvegarder" in black
10 55 17 62 74 4 key C in red
20 55 67 62 70 0 "harger" in black
10 65 17 72 74 4 key U in red
20 65 43 72 70 0 "ndo" in black
10 75 17 82 74 4 key ? in red
10 85 17 92 74 4 key Q in red
20 85 67 92 70 0 "uitter" in black
RULES
}

# Waits for the game to end by itself and checks its exit code and that it wrote nothing.
expect_exit() {
    local want=$1 tries code
    for ((tries = 0; tries < 300; tries++)); do
        kill -0 "$GamePid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$GamePid" 2>/dev/null; then
        report_state
        fail "the game did not end"
    fi
    wait "$GamePid"
    code=$?
    GamePid=""
    [[ "$code" == "$want" ]] || check_failed "the game ended with code $code, not $want"
    [[ ! -s "$Work/stdout" && ! -s "$Work/stderr" ]] ||
        check_failed "the game wrote: $(cat "$Work/stdout" "$Work/stderr")"
}

# Ends the test with the checks' verdict.
finish() {
    if ((Failures > 0)); then
        echo "captures and output kept in $Work" >&2
        KeepWork=1
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# Checks that everything of the window capture <name>.png outside the picture is black.
expect_black_margins() {
    local name=$1 what=$2
    local brightest
    brightest=$(convert "$Work/$name.png" -fill black \
        -draw "rectangle $PictureLeft,$PictureTop $((PictureLeft + AreaWidth - 1)),$((PictureTop + AreaHeight - 1))" \
        -format '%[fx:maxima]' info:) || fail "cannot read $name.png"
    [[ "$brightest" == "0" ]] || check_failed "$what: the window around the picture is not black"
}

# Checks that a capture of a window smaller than the picture shows all of it, scaled
# down: close to the earlier capture's picture brought down to the same area.
expect_scaled_down() {
    local name=$1 reference=$2 what=$3 error
    convert "$Work/$reference-game.png" -filter Triangle -resize "${AreaWidth}x${AreaHeight}!" "$Work/$name-want.png" ||
        fail "cannot scale $reference down"
    error=$(compare -metric RMSE "$Work/$name-picture.png" "$Work/$name-want.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    awk -v e="$error" 'BEGIN { exit !(e < 0.08) }' ||
        check_failed "$what: the picture scaled down differs from $reference (RMSE $error)"
}

# Checks that two captures show the same 640x480 picture.
expect_same_picture() {
    local first=$1 second=$2 what=$3
    cmp -s "$Work/$first.grid" "$Work/$second.grid" || check_failed "$what: $second differs from $first"
}

# Builds the tool that closes a window as a window manager's close button does.
build_close_window() {
    c++ -O1 -o "$Work/close_window" "$WindowLib/close_window.cpp" -lX11 || fail "cannot build close_window"
}

# Captures until the picture is the same as an earlier capture's, for a redraw that
# may not have happened yet; a picture that never comes back is a failed check.
wait_for_picture() {
    local name=$1 reference=$2 what=$3 tries
    for ((tries = 0; tries < 50; tries++)); do
        capture "$name" && cmp -s "$Work/$reference.grid" "$Work/$name.grid" && return 0
        sleep 0.1
    done
    check_failed "$what: the picture differs from $reference"
}

# Rules (see check.awk) for a text as DrawText paints it at x, y in a colour: each
# glyph's set pixels in that colour, its clear pixels in any other. The text may hold
# \xHH escapes for code page bytes; the glyphs are the build's own font.
text_rules() {
    local x=$1 y=$2 colour=$3 text=$4
    local font
    font="$(dirname "$Game")/generated/font_cp437.cpp"
    [[ -f "$font" ]] || fail "no generated font at $font"
    printf '%b' "$text" | od -An -v -tu1 | awk -v x0="$x" -v y0="$y" -v colour="$colour" -v font="$font" '
        function hex(s,    i, v) {
            v = 0
            s = toupper(s)
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
            return v
        }
        BEGIN {
            # Lines read "{0x7C, 0x82, ...},  // 83 U+00E2": eight rows, then the byte.
            while ((getline line < font) > 0) {
                if (line !~ /^ *\{0x/) continue
                comment = line
                sub(/^.*\/\/ /, "", comment)
                code = hex(substr(comment, 1, 2))
                rows = line
                sub(/^ *\{/, "", rows)
                sub(/\}.*$/, "", rows)
                gsub(/0x| /, "", rows)
                split(rows, value, ",")
                for (r = 1; r <= 8; r++) glyph[code, r - 1] = hex(value[r])
            }
            others = "0123456789abcdef"
            sub(colour, "", others)
            n = 0
        }
        { for (i = 1; i <= NF; i++) text[n++] = $i }
        END {
            for (k = 0; k < n; k++)
                for (r = 0; r < 8; r++) {
                    bits = glyph[text[k], r]
                    for (c = 7; c >= 0; c--) {
                        px = x0 + 8 * k + c
                        py = y0 + r
                        if (bits % 2 == 1) print px, py, px, py, colour, "-", "glyph", k + 1, "row", r
                        else print px, py, px, py, others, "-", "glyph", k + 1, "row", r
                        bits = int(bits / 2)
                    }
                }
        }'
}

# From the start screen, a new game of two players named as given, as a person types
# it, up to the starting board with the cursor on hole 1.
start_two_player_game() {
    local first=$1 second=$2
    type_text "n"
    wait_for_pixel dialog 300 358 3
    type_text "2"; press Return
    type_text "$first"; press Return
    type_text "$second"; press Return
    press x
    wait_for_pixel board 320 15 1
}

# Clicks the mouse button (1 left, 3 right) on the picture's pixel x, y: the window
# pixel at the centre of where the game shows it.
click() {
    local button=$1 x=$2 y=$3
    read_scale
    local wx=$((PictureLeft + (2 * x + 1) * AreaWidth / 1280))
    local wy=$((PictureTop + (2 * y + 1) * AreaHeight / 960))
    xdotool mousemove --window "$Window" "$wx" "$wy" click "$button" || fail "xdotool click at $x, $y failed"
}

# The picture's pixel at the middle of a command's key on the menu panel.
panel_command() {
    local key=$1 line
    line=$(expr index "NSCU?Q" "$key")
    echo "13 $((31 + 10 * line))"
}
