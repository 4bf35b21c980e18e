// The window's file of the seats it plays (screen/sdl/seat_file.h).
#include "screen/sdl/seat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "server/protocol.h"

namespace {

// Keeps pairs of game id and token as lines of a text file and looks up the tokens of one game.
// Adding a pair reads the whole file, appends to the list in memory and replaces the file through
// a temporary one, so lines the reader rejects vanish at the next rewrite. A file that cannot be
// opened reads as empty.
struct KeptSeat {
    std::string game, token;
};

// The file's seats; a line that is not a game's id and a token is left out.
std::vector<KeptSeat> ReadSeats(const std::string& file) {
    std::vector<KeptSeat> seats;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The length test comes first, so that indexing the separator stays inside the line.
        if (line.size() != 2 * SecretLength + 1 || line[SecretLength] != ' ') continue;
        KeptSeat seat{line.substr(0, SecretLength), line.substr(SecretLength + 1)};
        if (IsSecretText(seat.game) && IsSecretText(seat.token)) seats.push_back(seat);
    }
    return seats;
}

// A write may take only part of the text, so the loop resumes after the bytes already taken.
bool WriteAll(int descriptor, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// The folder of a file name, for its fsync once the file has a new entry there.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    // "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

bool KeepSeatInFile(const std::string& file, std::string_view game, std::string_view token) {
    std::vector<KeptSeat> seats = ReadSeats(file);
    for (const KeptSeat& seat : seats)
        if (seat.game == game && seat.token == token) return true;
    seats.push_back({std::string(game), std::string(token)});
    std::string text;
    for (const KeptSeat& seat : seats) text += seat.game + " " + seat.token + "\n";

    // Beside the target, because rename cannot cross file systems; mkstemp puts the real name into
    // this string.
    std::string temporary = file + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());  // mode 0600
    if (descriptor < 0) return false;
    const bool written = WriteAll(descriptor, text) && fsync(descriptor) == 0;
    // Closing comes first so the descriptor is released even after a failed write; rename runs
    // only if everything before it succeeded.
    if (close(descriptor) != 0 || !written || rename(temporary.c_str(), file.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    const int folder = open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// The caller's array needs room for `most` tokens; later matches are dropped.
int SeatsInFile(const std::string& file, std::string_view game, std::string tokens[], int most) {
    int count = 0;
    for (const KeptSeat& seat : ReadSeats(file))
        if (seat.game == game && count < most) tokens[count++] = seat.token;
    return count;
}
