// Build-time tool: writes the game's icon as PNG files, one a size.
// Usage: makeicon <folder>   (writes <folder>/zirvanel-<size>.png)
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/icon.h"

namespace {

// Appends the value with its highest byte first, the order PNG uses for its integers: 32 goes out
// as 00 00 00 20.
void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, without the type or the checksum.
    PutBig32(out, static_cast<uint32_t>(data.size()));
    // Marks the type's first byte, because the checksum covers type and data but not the length
    // before them.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

bool WritePng(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> raw;  // each row behind its filter byte (0: none)
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        // A row is 4 * size bytes with no padding: at size 16, row 2 is bytes 128 to 191.
        raw.insert(raw.end(), rgba.begin() + 4 * size * y, rgba.begin() + 4 * size * (y + 1));
    }
    // Goes in as the worst-case room and comes back from compress2 as the length used, to which
    // the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(size));
    PutBig32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing comes first so that it happens even after a short write; it also flushes, so its
    // failure counts as a failed write.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeicon <folder>\n");
        return 2;
    }
    for (int size : IconSizes) {
        std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
        DrawIcon(size, rgba.data());
        const std::string path = std::string(argv[1]) + "/zirvanel-" + std::to_string(size) + ".png";
        // The first failure ends the run; icons already written stay in the folder.
        if (!WritePng(path, size, rgba)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
