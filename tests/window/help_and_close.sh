# Keys at the start menu in a real window: keys without a character are dropped whole
# (their second bytes would be commands: PgDn's is "Q", F5's "?", F9's "C"), "?" shows
# the help box, the window redraws the picture by itself when resized, larger or
# smaller than the picture, "Q" quits, and
# closing the window ends the program as "Q" does.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
build_close_window

start_game
wait_for_pixel start 100 50 7
press Next F5 F9 Up alt+q Escape x KP_1
capture keys || check_failed "keys: not whole blocks"
expect_same_picture start keys "keys without a command"
kill -0 "$GamePid" 2>/dev/null || fail "the game ended on a key that is no command"

press question
wait_for_pixel help 300 340 3
# The menu panel stays; the help box is drawn over the black screen. Each text row of
# the box holds white on the cyan body; the separator and borders are the frame's
# blue and black checker.
check_rules help "the help box" <<'RULES'
0 0 639 479 0 - the screen outside the panel and the box is black
0 0 155 105 7 - the panel's body
0 0 155 5 8 - panel top border
0 0 5 105 8 - panel left border
0 100 155 105 8 - panel bottom border
150 0 155 105 8 - panel right border
0 25 155 30 8 - panel separator
10 15 89 22 70 0 "M E N U : "
10 35 17 92 74 4 - the red keys
20 35 131 92 70 0 the words of the commands
180 150 450 370 3 - the box's cyan body
186 160 444 167 3f f heading "?"
186 180 444 187 3f f title
186 190 444 197 3f f version line
186 210 444 217 3f f credit line 1
186 220 444 227 3f f credit line 2
186 230 444 237 3f f credit line 3
186 250 444 257 3f f credit line 4
186 270 444 277 3f f "Les commandes : "
186 280 444 287 3f f moving keys
186 290 444 297 3f f final validation keys
186 300 444 307 3f f intermediate validation key
180 170 450 175 10 1 separator under the heading
180 150 450 155 10 1 box top border
180 150 185 370 10 1 box left border
445 150 450 370 10 1 box right border
180 365 450 370 10 1 box bottom border
445 290 445 297 10f - the end of the longest line may touch the right border
RULES

# Resized while the game waits: the same picture, filling the largest 4:3 area that
# fits, centred, black around; in a window smaller than the picture, all of it
# scaled down.
xdotool windowsize "$Window" 1000 800
wait_for_size 1000x800
wait_for_picture resized help "resized to 1000x800"
((AreaWidth == 1000 && PictureLeft == 0 && PictureTop == 25)) ||
    check_failed "resized: the picture is ${AreaWidth} wide at ($PictureLeft, $PictureTop), not 1000 at (0, 25)"
expect_black_margins resized "resized to 1000x800"

xdotool windowsize "$Window" 400 300
wait_for_size 400x300
sleep 0.3
capture small
expect_scaled_down small help "resized to 400x300"

press Q
expect_exit 1

start_game
wait_for_pixel start 100 50 7
"$Work/close_window" "$Window" || fail "cannot send the close message"
expect_exit 1
finish
