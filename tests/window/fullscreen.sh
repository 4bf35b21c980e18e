# Fullscreen on 1366x768 and 1920x1080 screens, on a bare X server and under a window
# manager: the window opens at the largest whole factor that fits the screen, and
# F11 fills the screen with the whole picture in the largest 4:3 area, centred on
# black, sharp; F11 again gives the window back as it was; clicks in fullscreen reach
# the game's menu panel. The window carries the game's icon at every size.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"

# screen size, window manager, the opening scale, the fullscreen picture's width
Cases=(
    "1366x768 none 1 1024"
    "1920x1080 none 2 1440"
    "1366x768 openbox 1 1024"
    "1920x1080 openbox 2 1440"
)
# Waits until the window fills the screen at its top left corner: a click computed
# from the window's place before then would land elsewhere on the picture.
wait_for_fullscreen() {
    local size=$1 what=$2 tries position
    wait_for_size "$size"
    for ((tries = 0; tries < 100; tries++)); do
        position=$(xdotool getwindowgeometry "$Window" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p')
        [[ "$position" == 0,0 ]] && return 0
        sleep 0.05
    done
    check_failed "$what: the fullscreen window stands at $position"
}

first=1
for case in "${Cases[@]}"; do
    read -r size manager scale width <<<"$case"
    what="$size, window manager $manager"
    start_display "$size"
    [[ "$manager" == none ]] || start_window_manager
    start_game
    wait_for_pixel start 100 50 7
    ((Scale == scale)) || check_failed "$what: the window opens at scale $Scale, not $scale"
    windowed="${WindowWidth}x$WindowHeight"

    if ((first)); then
        first=0
        icons=$(xprop -len 1000000 -id "$Window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr -dc '0-9x \n')
        [[ "$(echo $icons)" == "16 x 16 32 x 32 48 x 48 64 x 64 128 x 128 256 x 256" ]] ||
            check_failed "the window's icons are: $(echo $icons)"
    fi

    press question
    wait_for_pixel help 300 340 3
    press F11
    wait_for_fullscreen "$size" "$what"
    wait_for_picture full help "$what: fullscreen"
    ((AreaWidth == width && PictureLeft == (WindowWidth - width) / 2 && PictureTop == 0)) ||
        check_failed "$what: the picture is $AreaWidth wide at ($PictureLeft, $PictureTop)"
    expect_black_margins full "$what: fullscreen"

    press F11
    wait_for_size "$windowed"
    wait_for_picture back help "$what: back from fullscreen"
    ((Scale == scale)) || check_failed "$what: back from fullscreen at scale $Scale, not $scale"

    # In fullscreen again, once the help box is shown there, a click that closes it (the
    # box stays drawn), then one on the panel's "Quitter".
    press F11
    wait_for_fullscreen "$size" "$what, again"
    wait_for_picture again help "$what: fullscreen again"
    click 1 600 450
    sleep 0.2
    kill -0 "$GamePid" 2>/dev/null || check_failed "$what: the game ended on a click that is no command"
    # shellcheck disable=SC2046
    click 1 $(panel_command Q)
    expect_exit 1
    stop_display
done
finish
