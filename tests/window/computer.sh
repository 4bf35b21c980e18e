# A person against the computer in a real window: Ann makes her moves by keys, and
# each reply of "*1" appears step by step (the cursor travelling to its piece, the
# piece chosen, every hop) before the board it leaves and Ann on turn again. Ann saves
# the game between two moves; during the computer's next move "q" ends the game.
source "$(dirname "$0")/lib/window.bash"
window_setup "$@"
Planner="$(dirname "$Game")/zirvanel_plan_game"
[[ -x "$Planner" ]] || fail "no planner at $Planner"
"$Planner" computer >"$Work/plan" || fail "the planner found no moves against the computer"
mapfile -t Plan <"$Work/plan"

start_display 1024x768
start_game
wait_for_pixel start 100 50 7
start_two_player_game Ann "*1"

# The squares of a board line of the plan, with the name on turn.
board_want() {
    local occupants=$1 name=$2
    awk -v cursor=0 -v occupants="$occupants" -f "$(dirname "$0")/lib/board_rules.awk" "$Work/ZIRVAN2.IND" |
        grep 'square'
    text_rules 400 25 f "$name"
}

# Ann's move of the plan's round, then the computer's reply watched until Ann is on
# turn again: the pictures seen on the way are counted.
play_round() {
    local round=$1
    local keys=${Plan[4 * round]#KEYS } annBoard=${Plan[4 * round + 1]#BOARD }
    local reply=${Plan[4 * round + 2]#COMPUTER } replyBoard=${Plan[4 * round + 3]#BOARD }
    type_keys "$keys"
    board_want "$annBoard" "*1" >"$Work/ann$round.want"
    wait_for_rules "ann$round" "Ann's move $round ($keys), the computer on turn" <"$Work/ann$round.want"
    board_want "$replyBoard" "Ann" >"$Work/reply$round.want"
    # Quick snapshots of the window while it moves, until it has stood still a while:
    # Ann's board, then the computer's move under way, then the board it leaves.
    local tries still=0 seen=0 last="" sum
    for ((tries = 0; tries < 400 && still < 25; tries++)); do
        sum=$(xwd -id "$Window" -silent 2>/dev/null | md5sum)
        if [[ "$sum" != "$last" ]]; then
            seen=$((seen + 1))
            still=0
        else
            still=$((still + 1))
        fi
        last=$sum
        sleep 0.02
    done
    wait_for_rules "reply$round" "the computer's reply $reply with Ann on turn" <"$Work/reply$round.want"
    ((seen >= 3)) || check_failed "the computer's reply $reply came at once ($seen pictures on the way)"
    echo "reply $round ($reply): $seen pictures"
}

play_round 0
type_text "s"
wait_for_pixel dialog 300 358 3
type_text "contre.ind"; press Return
sleep 0.3
[[ -f "$Work/CONTRE.IND" ]] || check_failed "no CONTRE.IND in the play folder"
grep -q '^\*1' "$Work/CONTRE.IND" || check_failed "the saved game does not name *1"

keys=${Plan[4]#KEYS }
type_keys "$keys"
board_want "${Plan[5]#BOARD }" "*1" >"$Work/ann1.want"
wait_for_rules ann1 "Ann's second move, the computer on turn" <"$Work/ann1.want"
press q
expect_exit 1
finish
