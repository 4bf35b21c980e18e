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

# The grid of a snapshot of the window, as capture makes it (the picture at a whole
# factor here).
snapshot_grid() {
    local xwdFile=$1 name=$2
    convert "$xwdFile" -crop "${AreaWidth}x${AreaHeight}+$PictureLeft+$PictureTop" +repage -sample 640x480 \
        "$Work/$name-game.png" || return 1
    convert "$Work/$name-game.png" -compress none ppm:- | awk -f "$WindowLib/grid.awk" >"$Work/$name.grid"
}

# Ann's move of the plan's round, then the computer's reply: snapshots of the window
# from Ann's last key until it has stood still a while, looked at afterwards. Among
# those with the computer on turn, one shows Ann's move as planned and at least one
# more its move under way (the cursor travelling, the piece chosen); then the board it
# leaves, with Ann on turn again.
play_round() {
    local round=$1
    local keys=${Plan[4 * round]#KEYS } annBoard=${Plan[4 * round + 1]#BOARD }
    local reply=${Plan[4 * round + 2]#COMPUTER } replyBoard=${Plan[4 * round + 3]#BOARD }
    local snaps="$Work/snaps$round" tries still=0 count=0 last="" sum
    mkdir -p "$snaps"
    read_scale
    type_keys "$keys"
    for ((tries = 0; tries < 1000 && still < 30; tries++)); do
        xwd -id "$Window" -silent >"$Work/snap.xwd" 2>/dev/null || break
        sum=$(md5sum <"$Work/snap.xwd")
        if [[ "$sum" != "$last" ]]; then
            count=$((count + 1))
            mv "$Work/snap.xwd" "$snaps/$(printf %03d "$count").xwd"
            still=0
        else
            still=$((still + 1))
        fi
        last=$sum
        sleep 0.02
    done
    board_want "$replyBoard" "Ann" >"$Work/reply$round.want"
    wait_for_rules "reply$round" "the computer's reply $reply with Ann on turn" <"$Work/reply$round.want"
    board_want "$annBoard" "*1" >"$Work/ann$round.want"
    text_rules 400 25 f "*1" >"$Work/its-turn.want"
    local snap itsTurn=0 annSeen=0
    for snap in "$snaps"/*.xwd; do
        snapshot_grid "$snap" snap || check_failed "snapshot $snap unreadable"
        awk -v rules="$Work/its-turn.want" -f "$WindowLib/check.awk" "$Work/snap.grid" >/dev/null || continue
        itsTurn=$((itsTurn + 1))
        awk -v rules="$Work/ann$round.want" -f "$WindowLib/check.awk" "$Work/snap.grid" >/dev/null &&
            annSeen=1
    done
    ((annSeen == 1)) || check_failed "Ann's move $round ($keys) never showed with the computer on turn"
    ((itsTurn >= 2)) || check_failed "the computer's reply $reply came at once ($itsTurn pictures on its turn)"
    echo "reply $round ($reply): $itsTurn pictures on its turn, of $count snapshots"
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
