# Rules (see check.awk) for the board as the game shows it: every hole's 15x15 square
# in its piece's colour (black when empty) and the four outermost pixels of its ring
# of radius 13 around (x + 7, y + 8), white, or magenta at the cursor's hole.
#   awk -v cursor=N [-v occupants="o1 o2 ... o121"] -f board_rules.awk ZIRVAN2.IND
# Without occupants the pieces are the template's own.
BEGIN {
    hex = "0123456789abcdef"
    if (occupants != "") split(occupants, given, " ")
    hole = 0
}
{
    sub(/\r$/, "")
    if (NF != 9) next
    hole++
    x = $1; y = $2
    occupant = occupants != "" ? given[hole] : $9
    colour = occupant >= 1 ? substr(hex, occupant + 1, 1) : "0"
    ring = hole == cursor ? "5" : "f"
    print x, y, x + 14, y + 14, colour, "-", "square of hole", hole
    cx = x + 7; cy = y + 8
    print cx - 13, cy, cx - 13, cy, ring, "-", "ring of hole", hole, "left"
    print cx + 13, cy, cx + 13, cy, ring, "-", "ring of hole", hole, "right"
    print cx, cy - 13, cx, cy - 13, ring, "-", "ring of hole", hole, "top"
    print cx, cy + 13, cx, cy + 13, ring, "-", "ring of hole", hole, "bottom"
}
