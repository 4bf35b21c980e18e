# The start screen in a real window: the window's size and whole-factor scaling, the
# menu panel's pixels, and "q" ending the program with exit code 1.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
start_game

wait_for_pixel start 100 50 7
# 2 is the largest whole factor at which 640x480 fits a 1280x1024 desktop.
[[ "$WindowWidth"x"$WindowHeight" == 1280x960 ]] ||
    check_failed "the window is ${WindowWidth}x$WindowHeight, not 1280x960"
capture start || check_failed "the window's pixels are not whole 2x2 blocks of the picture"

# Later rules override earlier ones. Text cells may hold only the body's grey and the
# text's colour, and must hold some of the latter.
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

press q
expect_exit 1
finish
