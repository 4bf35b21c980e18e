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

check_start_screen

press q
expect_exit 1
finish
