# A new game in a real window: "n" at the start menu, the player dialog answered as a
# person types it (a refused count, a refused duplicate name), and the starting board
# with every hole's square and ring where the template puts them.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
start_game
wait_for_pixel start 100 50 7

type_text "n"
wait_for_pixel dialog 300 358 3
type_text "5"; press Return
type_text "2"; press Return
type_text "Ann"; press Return
type_text "Ann"; press Return
type_text "Bob"; press Return
wait_for_rules summary "the branch summary" <<RULES
$(text_rules 195 215 f "Branche 1 a Ann")
$(text_rules 195 275 f "Branche 5 a Bob")
RULES
press x

# The rules go through a file: a check in a pipeline would run in a subshell.
{
    awk -v cursor=1 -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND"
    text_rules 400 25 f "Ann"
    echo "0 0 155 105 7840 - the menu panel"
} >"$Work/board.want"
wait_for_rules board "the starting board" <"$Work/board.want"
expect_black_margins board "the starting board"

press q
expect_exit 1
finish
