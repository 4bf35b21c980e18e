# Turns a plain PPM (P3) of the game's 640x480 picture into a grid: one line per row,
# one hex digit per pixel giving its palette colour, "?" for a colour not in the palette.
BEGIN {
    split("0 0 0|0 0 170|0 170 0|0 170 170|170 0 0|170 0 170|170 85 0|170 170 170|" \
          "85 85 85|85 85 255|85 255 85|85 255 255|255 85 85|255 85 255|255 255 85|255 255 255", rgb, "|")
    for (c = 1; c <= 16; c++) colour[rgb[c]] = substr("0123456789abcdef", c, 1)
    n = 0
}
/^#/ { next }
{
    for (i = 1; i <= NF; i++) field[n++] = $i
}
END {
    if (field[0] != "P3") { print "not a plain PPM" > "/dev/stderr"; exit 1 }
    width = field[1]; height = field[2]; k = 4
    for (y = 0; y < height; y++) {
        row = ""
        for (x = 0; x < width; x++) {
            key = field[k] " " field[k + 1] " " field[k + 2]
            k += 3
            row = row ((key in colour) ? colour[key] : "?")
        }
        print row
    }
}
