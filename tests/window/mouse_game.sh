# A game played partly with the mouse in a real window: pieces chosen by two clicks,
# a step and a hop by two clicks on the landing, a chain of hops by right clicks
# closed by a double click, then from the menu panel the undo of that chain and the
# help box, closed by a click, and "Quitter". The board is checked after each.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
Planner="$(dirname "$Game")/zirvanel_plan_game"
[[ -x "$Planner" ]] || fail "no planner at $Planner"
"$Planner" mouse >"$Work/plan" || fail "the planner found no step and chain"

start_display 1280x1024
start_game
wait_for_pixel start 100 50 7
start_two_player_game Ann Bob

# Rules for the squares of a board, the cursor ring on the hole at x, y (a ring
# centre) and no selection ring there.
board_rules() {
    local occupants=$1 x=$2 y=$3
    awk -v cursor=0 -v occupants="$occupants" -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND" |
        grep 'square'
    echo "$((x + 13)) $y $((x + 13)) $y 5 - the cursor ring"
    echo "$((x + 18)) $y $((x + 18)) $y 0 - no selection ring"
}

move=0
previous="" board=""
while read -r kind rest; do
    case $kind in
        MOVE) what=$rest ;;
        CLICK)
            read -r button x y <<<"$rest"
            click "$button" "$x" "$y"
            sleep 0.15
            ;;
        BOARD)
            move=$((move + 1))
            previous=$board
            board=$rest
            board_rules "$board" "$x" "$y" >"$Work/move.want"
            wait_for_rules "move" "the board after move $move, a $what" <"$Work/move.want"
            ((Failures == 0)) || fail "stopped at move $move"
            ;;
    esac
done <"$Work/plan"
[[ "$what" == chain ]] || fail "the plan does not end with a chain"

# "Undo" from the panel puts the chain's piece back and gives Ann's turn again; the
# cursor stays where the chain ended.
# shellcheck disable=SC2046
click 1 $(panel_command U)
board_rules "$previous" "$x" "$y" | grep -v selection >"$Work/undo.want"
text_rules 400 25 f "Ann" >>"$Work/undo.want"
wait_for_rules undo "the board after the panel's Undo" <"$Work/undo.want"
capture undo || check_failed "undo: not whole blocks"

# shellcheck disable=SC2046
click 1 $(panel_command "?")
wait_for_pixel help 300 340 3
click 1 600 450
wait_for_picture closed undo "the help box closed by a click"

# shellcheck disable=SC2046
click 1 $(panel_command Q)
expect_exit 1
finish
