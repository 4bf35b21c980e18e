# Page Down closing the player summary of a new game, pressed in a real window: the
# key is taken whole, so its second byte ("Q") does not quit the game just set up.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
start_display 1280x1024
start_game
wait_for_pixel start 100 50 7

type_text "n"
wait_for_pixel dialog 300 358 3
type_text "2"; press Return
type_text "Ann"; press Return
type_text "Bob"; press Return
wait_for_rules summary "the branch summary" <<RULES
$(text_rules 195 215 f "Branche 1 a Ann")
RULES
press Next

{
    awk -v cursor=1 -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND"
    text_rules 400 25 f "Ann"
} >"$Work/board.want"
wait_for_rules board "the starting board after Page Down" <"$Work/board.want"
# The game still runs and takes the next command.
sleep 0.5
kill -0 "$GamePid" 2>/dev/null || fail "the game ended after Page Down"
press q
expect_exit 1
finish
