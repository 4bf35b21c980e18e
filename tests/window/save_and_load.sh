# Saving and loading in a real window: a move, the game saved under a typed name, the
# program ended with "q" and started again, and the game loaded from the start menu
# with its board as it was. The game kept by itself in REPRISE.IND after the move is
# byte for byte the save; it is what the second run loads, and loading leaves it as
# it is.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
start_game
wait_for_pixel start 100 50 7

start_two_player_game Ann Bob
# Ann steps from hole 7, the left end of the top point's lowest row, down to the left.
type_text "1115"
type_text "15"
wait_for_pixel moved 220 127 1
type_text "s"
wait_for_pixel dialog 300 358 3
type_text "partie1.ind"; press Return
wait_for_picture saved moved "the board after saving"
press q
expect_exit 1
[[ -f "$Work/PARTIE1.IND" ]] || check_failed "no PARTIE1.IND in the play folder"
cmp -s "$Work/REPRISE.IND" "$Work/PARTIE1.IND" || check_failed "REPRISE.IND is not the game as the save wrote it"

start_game
wait_for_pixel start 100 50 7
type_text "c"
wait_for_pixel dialog 300 358 3
type_text "reprise.ind"; press Return
# The rules go through a file: a check in a pipeline would run in a subshell.
occupants=$(awk 'NR > 8 { sub(/\r$/, ""); printf "%s ", $9 }' "$Work/PARTIE1.IND")
{
    awk -v cursor=1 -v occupants="$occupants" -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND"
    text_rules 400 25 f "Bob"
} >"$Work/loaded.want"
wait_for_rules loaded "the loaded game" <"$Work/loaded.want"
[[ "$(pixel loaded 220 127)" == 1 ]] || check_failed "Ann's piece is not where she moved it"
[[ "$(pixel loaded 245 99)" == 0 ]] || check_failed "the hole Ann left is not empty"

press q
expect_exit 1
cmp -s "$Work/REPRISE.IND" "$Work/PARTIE1.IND" || check_failed "loading the game changed REPRISE.IND"
finish
