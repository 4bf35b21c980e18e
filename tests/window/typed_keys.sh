# Typing in a real window, through the player dialog of a new game: the keypad's
# digits and Enter whatever the NumLock state, typed characters arriving as code page
# bytes ("é" 0x82, and "ë" 0x89 made with a dead key), characters the code page lacks
# ("€") giving nothing,
# one byte per press (NumLock's keypad digit comes once, not twice), Backspace, and
# keys that give no character in a name (Escape, Ctrl and Alt combinations, the
# fullscreen toggles) leaving no trace. The branch summary shows the names as read.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
start_game
wait_for_pixel start 100 50 7

press n
wait_for_pixel dialog 300 360 3

# Player count: the keypad's 2 and Enter with NumLock off (they are Down and Enter).
press KP_Down KP_Enter
# First name: with NumLock on, the keypad's 1 gives "1" once; then "é", and "€".
press Num_Lock KP_End
type_text "é€"
press Return
# Second name, NumLock off again: "Zo", "ë" made with a dead key, "x" and Backspace,
# keys without a character, the keypad's 1.
press Num_Lock
type_text "Zo"
press dead_diaeresis e x BackSpace Escape ctrl+a alt+b F11 F11 alt+Return alt+Return KP_End Return

{
    for branch in 1 2 3; do text_rules 195 $((200 + 15 * branch)) f "Branche $branch a 1\x82"; done
    for branch in 4 5 6; do text_rules 195 $((200 + 15 * branch)) f "Branche $branch a Zo\x891"; done
} | wait_for_rules summary "the branch summary"

# A key closes the dialog and the game begins: a player's name in white at (400, 25).
press space
wait_for_rules board "the board after the dialog" <<<"400 25 415 32 0f f a name at the top right"
press q
expect_exit 1
finish
