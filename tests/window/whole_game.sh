# A whole two-player game in a real window, from the start menu to "Victoire de " and
# back to the start screen, typed as a person types it. The moves come from a planner
# that plays both sides with the game's own rules; after every move the window must
# show every hole's square as the planner's board has it. Set ZIRVANEL_CAPTURES to a
# folder to keep a capture of the board in play there.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
Planner="$(dirname "$Game")/zirvanel_plan_game"
[[ -x "$Planner" ]] || fail "no planner at $Planner"
"$Planner" >"$Work/plan" || fail "the planner found no whole game"
read -r _ seed _ moves _ winner < <(head -n 1 "$Work/plan")
echo "playing seed $seed: $moves moves, won by player $winner"

# A desktop of 1024x768 shows the game at scale 1: the sanitizer build keeps up with
# the typing there too.
start_display 1024x768
start_game
wait_for_pixel start 100 50 7
start_two_player_game Ann Bob

move=0
names=("" Ann Bob)
while read -r kind rest; do
    case $kind in
        KEYS) keys=$rest ;;
        BOARD)
            move=$((move + 1))
            type_keys "$keys"
            # Only the squares: the cursor ring has moved on with the keys.
            awk -v cursor=0 -v occupants="$rest" -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND" |
                grep 'square' >"$Work/move.want"
            if ((move < moves)); then
                mover=$(((move - 1) % 2 + 1))
                text_rules 400 25 f "${names[mover % 2 + 1]}" >>"$Work/move.want"
            fi
            wait_for_rules "move" "the board after move $move ($keys)" <"$Work/move.want"
            ((Failures == 0)) || fail "stopped at move $move"
            if ((move == 20)) && [[ -n "${ZIRVANEL_CAPTURES:-}" ]]; then cp "$Work/move-game.png" "$ZIRVANEL_CAPTURES/board-in-play.png"; fi
            ;;
    esac
done < <(tail -n +2 "$Work/plan")

text_rules 400 50 f "Victoire de ${names[winner]}" >"$Work/victory.want"
wait_for_rules victory "the victory text" <"$Work/victory.want"
press x
sleep 0.5
capture lines || check_failed "lines: not whole blocks"
lit=$(grep -o '[1-9a-f]' "$Work/lines.grid" | wc -l)
((lit > 1000)) || check_failed "the closing screen shows no lines ($lit lit pixels)"
press y
cat >"$Work/start.want" <<'RULES'
0 0 639 479 0 - the screen outside the panel is black again
0 0 155 105 7840 7 the menu panel
RULES
wait_for_rules start-again "the start screen after the game" <"$Work/start.want"
press q
expect_exit 1
finish
