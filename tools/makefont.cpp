// Build-time tool: derives the game's 8x8 code page 437 font from PSF console fonts.
// Usage: makefont <font.psf.gz> [more fonts...] <out.cpp>
// For each of the 256 bytes the first font whose Unicode table maps that byte's
// character to an 8x8 glyph wins; later fonts only fill the gaps of earlier ones.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The character each byte of code page 437 stands for.
const char32_t Cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00: blank, faces, suits, bullet
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08: inverse bullet, circles, signs, notes, sun
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10: pointers, arrows, pilcrow, section
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18: arrows, right angle, triangles
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20: space ! " # $ % & '
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28: ( ) * + , - . /
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30: 0..7
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38: 8 9 : ; < = > ?
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40: @ A..G
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48: H..O
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50: P..W
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58: X Y Z [ \ ] ^ _
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60: ` a..g
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68: h..o
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70: p..w
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78: x y z { | } ~ house
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80: Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88: ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90: É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98: ÿ Ö Ü ¢ £ ¥ peseta, florin
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0: á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8: ¿ reversed not, ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0: shades, box drawing
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8: box drawing
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0: box drawing
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8: box drawing
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0: box drawing
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8: box drawing, blocks
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0: Greek letters, ß, µ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8: Greek letters, infinity, intersection
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0: identical, ±, ≥, ≤, integral halves, ÷, ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8: degree, dots, root, superscripts, square, nbsp
};

// The hollow box shown for a byte that no font can draw.
const uint8_t MissingGlyph[8] = {0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};

using Glyph = std::vector<uint8_t>;

struct Font {
    std::string path;
    std::map<char32_t, Glyph> glyphs;  // only the 8x8 ones
};

bool ReadWhole(const char* path, std::vector<uint8_t>& data) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) return false;
    uint8_t chunk[16384];
    int n;
    while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = n == 0;
    gzclose(file);
    return ok;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

// A font that is not 8x8 contributes nothing but is not an error: the next font may be.
bool AddGlyph(Font& font, char32_t code, const std::vector<uint8_t>& d, size_t at, bool eightByEight) {
    if (!eightByEight || font.glyphs.count(code)) return true;
    if (at + 8 > d.size()) return false;
    font.glyphs[code] = Glyph(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + 8));
    return true;
}

bool ParsePsf1(const std::vector<uint8_t>& d, Font& font) {
    uint8_t mode = d[2];
    size_t height = d[3];
    size_t count = (mode & 1) ? 512 : 256;
    if (!(mode & 6)) {
        std::fprintf(stderr, "makefont: %s has no Unicode table\n", font.path.c_str());
        return false;
    }
    size_t table = 4 + count * height;
    if (table > d.size()) return false;
    size_t at = table;
    for (size_t glyph = 0; glyph < count; ++glyph) {
        bool inSequence = false;
        while (true) {
            if (at + 2 > d.size()) return false;
            uint16_t value = static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
            at += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) inSequence = true;
            if (inSequence) continue;  // combining sequences are no single character
            if (!AddGlyph(font, value, d, 4 + glyph * height, height == 8)) return false;
        }
    }
    return true;
}

// Decodes one UTF-8 character at d[at]; false when malformed.
bool DecodeUtf8(const std::vector<uint8_t>& d, size_t& at, size_t end, char32_t& code) {
    uint8_t lead = d[at];
    int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || at + 1 + static_cast<size_t>(more) > end) return false;
    code = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if ((d[at + i] & 0xC0) != 0x80) return false;
        code = (code << 6) | (d[at + i] & 0x3F);
    }
    at += 1 + static_cast<size_t>(more);
    return true;
}

bool ParsePsf2(const std::vector<uint8_t>& d, Font& font) {
    if (d.size() < 32) return false;
    uint32_t headerSize = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    uint32_t charSize = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    if (!(flags & 1)) {
        std::fprintf(stderr, "makefont: %s has no Unicode table\n", font.path.c_str());
        return false;
    }
    uint64_t table = headerSize + static_cast<uint64_t>(count) * charSize;
    if (table > d.size()) return false;
    bool eightByEight = width == 8 && height == 8 && charSize == 8;
    size_t at = static_cast<size_t>(table);
    for (uint32_t glyph = 0; glyph < count; ++glyph) {
        bool inSequence = false;
        while (true) {
            if (at >= d.size()) return false;
            if (d[at] == 0xFF) {
                ++at;
                break;
            }
            if (d[at] == 0xFE) {
                inSequence = true;
                ++at;
                continue;
            }
            char32_t code;
            if (!DecodeUtf8(d, at, d.size(), code)) return false;
            if (inSequence) continue;
            if (!AddGlyph(font, code, d, headerSize + static_cast<size_t>(glyph) * charSize, eightByEight)) return false;
        }
    }
    return true;
}

bool ReadFont(const char* path, Font& font) {
    font.path = path;
    std::vector<uint8_t> d;
    if (!ReadWhole(path, d)) {
        std::fprintf(stderr, "makefont: cannot read %s\n", path);
        return false;
    }
    bool ok = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) ok = ParsePsf1(d, font);
    else if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) ok = ParsePsf2(d, font);
    if (!ok) std::fprintf(stderr, "makefont: %s is not a readable PSF font with a Unicode table\n", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: makefont <font.psf.gz> [more fonts...] <out.cpp>\n");
        return 2;
    }
    std::vector<Font> fonts(static_cast<size_t>(argc - 2));
    for (int i = 1; i < argc - 1; ++i)
        if (!ReadFont(argv[i], fonts[static_cast<size_t>(i - 1)])) return 1;

    std::string out;
    out += "// Generated by tools/makefont from the system's console fonts; do not edit.\n";
    out += "#include \"screen/font.h\"\n\nconst uint8_t FontGlyphs[256][8] = {\n";
    int missing = 0;
    for (int byte = 0; byte < 256; ++byte) {
        char32_t code = Cp437[byte];
        const uint8_t* rows = nullptr;
        static const uint8_t Blank[8] = {};
        if (byte == 0x00 || byte == 0x20) rows = Blank;
        for (const Font& font : fonts) {
            if (rows != nullptr) break;
            auto found = font.glyphs.find(code);
            if (found != font.glyphs.end()) rows = found->second.data();
        }
        if (rows == nullptr) {
            rows = MissingGlyph;
            ++missing;
        }
        char line[128];
        std::snprintf(line, sizeof line, "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %02X U+%04X%s\n",
                      rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7], byte,
                      static_cast<unsigned>(code), rows == MissingGlyph ? " (missing)" : "");
        out += line;
    }
    out += "};\n";
    if (missing > 0) std::fprintf(stderr, "makefont: %d characters have no 8x8 glyph; shown as a box\n", missing);

    const char* outPath = argv[argc - 1];
    FILE* file = std::fopen(outPath, "wb");
    bool written = file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "makefont: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
