# A French keyboard in a real window (setxkbmap fr): the keys of the top row without
# Shift give their digits where the game waits for a command or a digit (the count of
# players, the moves) and type their own characters in a name ("é" on the 2).
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
Planner="$(dirname "$Game")/zirvanel_plan_game"
[[ -x "$Planner" ]] || fail "no planner at $Planner"
"$Planner" >"$Work/plan" || fail "the planner found no whole game"
start_display 1280x1024
command -v setxkbmap >/dev/null || skip "setxkbmap is not installed: the French keyboard test needs it"
setxkbmap -layout fr || fail "setxkbmap found no French layout"
start_game
wait_for_pixel start 100 50 7

# The keys of the digits on the French top row, as they type without Shift.
declare -A TopRow=([1]=ampersand [2]=eacute [3]=quotedbl [4]=apostrophe [5]=parenleft
                   [6]=minus [7]=egrave [8]=underscore [9]=ccedilla [0]=agrave)
# Presses the top-row keys of the digits, a moment apart after a choice or a hop, which
# redraw the board: a key that comes while the game is busy is dropped, as on the PC.
press_top_row() {
    local digits=$1 i
    for ((i = 0; i < ${#digits}; i++)); do
        press "${TopRow[${digits:i:1}]}"
        [[ "${digits:i:1}" == [05] ]] && sleep 0.15
    done
}

press n
wait_for_pixel dialog 300 358 3
press_top_row 2
press Return
type_text "Zoé"; press Return
press_top_row 2
type_text "ric"; press Return
{
    text_rules 195 215 f "Branche 1 a Zo\x82"
    text_rules 195 260 f "Branche 4 a \x82ric"
} | wait_for_rules summary "the branch summary"
press x

# The planner's first two moves, one of each player.
move=0
while read -r kind rest && ((move < 2)); do
    case $kind in
        KEYS) keys=$rest ;;
        BOARD)
            move=$((move + 1))
            press_top_row "$keys"
            {
                awk -v cursor=0 -v occupants="$rest" -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND" |
                    grep 'square'
                text_rules 400 25 f "$( ((move == 1)) && echo '\x82ric' || echo 'Zo\x82')"
            } >"$Work/move.want"
            wait_for_rules move "the board after move $move ($keys)" <"$Work/move.want"
            ;;
    esac
done < <(tail -n +2 "$Work/plan")
((move == 2)) || fail "the planner gave fewer than two moves"

press q
expect_exit 1
finish
