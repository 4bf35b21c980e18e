# Checks a colour grid (from grid.awk) against rules read from the file named by the
# variable "rules", one a line: x1 y1 x2 y2 allowed [needed] [label...]
# Every pixel of the rectangle (corners included) must have one of the allowed
# colours (hex digits, e.g. "70"); a later rule overrides an earlier one where they
# overlap. With a needed colour, at least one pixel of the rectangle must have it.
# Prints each fault and exits 1 if there was any.
BEGIN {
    count = 0
    while ((getline line < rules) > 0) {
        if (line ~ /^[ \t]*(#|$)/) continue
        split(line, f, " ")
        count++
        x1[count] = f[1]; y1[count] = f[2]; x2[count] = f[3]; y2[count] = f[4]
        allowed[count] = f[5]; needed[count] = (f[6] == "-" ? "" : f[6])
        label[count] = line
    }
}
{ grid[NR - 1] = $0 }
END {
    faults = 0
    for (y = 0; y < NR; y++) {
        row = grid[y]
        split("", owner)
        for (r = 1; r <= count; r++)
            if (y >= y1[r] && y <= y2[r])
                for (x = x1[r]; x <= x2[r]; x++) owner[x] = r
        for (x in owner) {
            r = owner[x]
            c = substr(row, x + 1, 1)
            if (index(allowed[r], c) == 0) {
                if (++faults <= 20) printf "pixel (%d, %d) has colour %s, rule: %s\n", x, y, c, label[r]
            } else if (needed[r] != "" && c == needed[r]) {
                found[r] = 1
            }
        }
    }
    for (r = 1; r <= count; r++)
        if (needed[r] != "" && !(r in found)) { faults++; printf "no pixel of colour %s in: %s\n", needed[r], label[r] }
    if (faults > 20) printf "... %d faults in all\n", faults
    exit faults > 0
}
