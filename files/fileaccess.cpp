// The operating system side of the game files. Names are matched without regard to
// letter case, as the game has always treated them, so "zirvan2.ind" opens
// ZIRVAN2.IND and a save under SAVE.IND replaces an existing save.ind.
#include "files/fileaccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool SameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 'a' + 'A');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

bool IsKind(const char* path, bool wantFolder) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    return wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// Looks in the folder path[0..length) for an entry named like component ignoring case,
// of the wanted kind; an exact match wins, otherwise the first in byte order, so the
// same name always leads to the same file. On success the entry's name is appended.
bool AppendMatchingEntry(char* path, int length, const char* component, bool wantFolder) {
    const size_t componentLength = std::strlen(component);
    std::memcpy(path + length, component, componentLength + 1);
    if (IsKind(path, wantFolder)) return true;

    path[length] = '\0';
    DIR* folder = opendir(length == 0 ? "." : path);
    if (folder == nullptr) return false;
    char best[NAME_MAX + 1] = {};
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (!SameIgnoringCase(entry->d_name, component)) continue;
        if (found && std::strcmp(entry->d_name, best) >= 0) continue;
        std::memcpy(path + length, entry->d_name, componentLength + 1);
        if (!IsKind(path, wantFolder)) continue;
        std::memcpy(best, entry->d_name, componentLength + 1);
        found = true;
    }
    closedir(folder);
    std::memcpy(path + length, found ? best : component, componentLength + 1);
    return found;
}

int ErrorOfOpening(int error) {
    switch (error) {
        case ENOENT: return FileNotFound;
        case ENOTDIR: return PathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return AccessDenied;
        case EMFILE:
        case ENFILE: return TooManyOpenFiles;
        default: return DiskReadError;
    }
}

bool WriteAll(int fd, const uint8_t* bytes, int count) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, static_cast<size_t>(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        count -= static_cast<int>(written);
    }
    return true;
}

void FlushSink(GameFileSink& sink) {
    if (!sink.failed && !WriteAll(sink.fd, sink.buffer, sink.used)) sink.failed = true;
    sink.written += sink.used;
    sink.used = 0;
}

constexpr char TemporaryPattern[] = ".zirvanel-XXXXXX";
constexpr int TemporaryPrefixLength = 10;  // ".zirvanel-"
constexpr int LeftoverSeconds = 60;

// A name mkostemp could have made from the pattern.
bool IsTemporaryName(const char* name) {
    if (std::strncmp(name, TemporaryPattern, TemporaryPrefixLength) != 0) return false;
    const char* tail = name + TemporaryPrefixLength;
    int length = 0;
    for (; tail[length] != '\0'; ++length) {
        const char c = tail[length];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return length == static_cast<int>(sizeof TemporaryPattern) - 1 - TemporaryPrefixLength;
}

// A save killed half way leaves its temporary file behind. The game's own leftovers
// in the folder (its name pattern, plain files of this user, untouched for a minute,
// so that no save under way is disturbed) are removed when it next saves there.
void RemoveLeftovers(const char* folderPath) {
    DIR* folder = opendir(folderPath[0] == '\0' ? "." : folderPath);
    if (folder == nullptr) return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat info;
        if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || now - info.st_mtime < LeftoverSeconds) continue;
        unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}

void AbandonSink(GameFileSink& sink) {
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    if (sink.temporary[0] != '\0') unlink(sink.temporary);
}

}  // namespace

bool ResolveGamePath(std::string_view name, GamePath& where) {
    where.path[0] = '\0';
    where.folderEnd = 0;
    where.fileFound = false;
    where.folderFound = false;
    if (name.size() + 2 >= GamePathLength || name.find('\0') != std::string_view::npos) return false;

    int length = 0;
    bool followed = true;  // every folder so far was found
    size_t start = 0;
    if (!name.empty() && name[0] == '/') {
        where.path[length++] = '/';
        where.path[length] = '\0';
        start = 1;
    }
    for (;;) {
        const size_t slash = name.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view part = name.substr(start, last ? std::string_view::npos : slash - start);
        char component[GamePathLength];
        std::memcpy(component, part.data(), part.size());
        component[part.size()] = '\0';
        if (last) {
            where.folderEnd = length;
            where.path[length] = '\0';
            where.folderFound = followed && (length == 0 || IsKind(where.path, true));
            if (part.empty()) return true;
            if (followed)
                where.fileFound = AppendMatchingEntry(where.path, length, component, false);
            else
                std::memcpy(where.path + length, component, part.size() + 1);
            return true;
        }
        if (!part.empty()) {
            if (followed && part != "." && part != "..")
                followed = AppendMatchingEntry(where.path, length, component, true);
            else
                std::memcpy(where.path + length, component, part.size() + 1);
            length += static_cast<int>(part.size());
            where.path[length++] = '/';
            where.path[length] = '\0';
        }
        start = slash + 1;
    }
}

bool SameGameFile(std::string_view a, std::string_view b) {
    GamePath first, second;
    if (!ResolveGamePath(a, first) || !first.fileFound || !ResolveGamePath(b, second) || !second.fileFound) return false;
    struct stat one, other;
    return stat(first.path, &one) == 0 && stat(second.path, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

int OpenGameFileSource(std::string_view name, GameFileSource& source) {
    source.fd = -1;
    source.next = source.end = 0;
    source.error = 0;
    source.tooLarge = false;
    source.size = source.taken = 0;
    GamePath where;
    if (!ResolveGamePath(name, where)) return FileNotFound;
    if (!where.folderFound) return PathNotFound;
    if (!where.fileFound) {
        if (where.path[0] == '\0') return FileNotFound;  // no name at all
        struct stat info;
        const bool somethingElse = !where.path[where.folderEnd] || stat(where.path, &info) == 0;
        return somethingElse ? AccessDenied : FileNotFound;  // a folder is no game file
    }
    int fd;
    do {
        fd = open(where.path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrorOfOpening(errno);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return AccessDenied;
    }
    source.fd = fd;
    source.size = static_cast<int64_t>(info.st_size);
    return 0;
}

int PeekGameByte(GameFileSource& source) {
    if (source.next < source.end) return source.buffer[source.next];
    if (source.fd < 0 || source.error != 0 || source.tooLarge) return -1;
    // One byte beyond the limit is asked for, to tell a file of exactly the limit from
    // a larger one.
    const int64_t room = GameFileSizeLimit + 1 - source.taken;
    const size_t wanted = room < static_cast<int64_t>(sizeof source.buffer) ? static_cast<size_t>(room)
                                                                           : sizeof source.buffer;
    ssize_t count;
    do {
        count = read(source.fd, source.buffer, wanted);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        source.error = DiskReadError;
        return -1;
    }
    source.taken += count;
    if (source.taken > GameFileSizeLimit) {
        source.tooLarge = true;
        source.next = source.end = 0;
        return -1;
    }
    source.next = 0;
    source.end = static_cast<int>(count);
    return count == 0 ? -1 : source.buffer[0];
}

void TakeGameByte(GameFileSource& source) {
    if (source.next < source.end) ++source.next;
}

void CloseGameFileSource(GameFileSource& source) {
    if (source.fd >= 0) close(source.fd);
    source.fd = -1;
    source.next = source.end = 0;
}

bool CreateGameFileSink(std::string_view name, GameFileSink& sink) {
    sink.fd = -1;
    sink.failed = false;
    sink.inPlace = false;
    sink.used = 0;
    sink.written = 0;
    sink.temporary[0] = sink.target[0] = '\0';
    GamePath where;
    if (!ResolveGamePath(name, where) || !where.folderFound || where.path[where.folderEnd] == '\0') return false;

    // An earlier file is replaced where it really lies, a link to it followed: the
    // link stays a link. The player must be allowed to write it, as the system
    // judges for him; otherwise it stays as it is.
    struct stat old;
    const bool replacing = where.fileFound && stat(where.path, &old) == 0;
    int folderEnd = where.folderEnd;
    if (replacing) {
        if (access(where.path, W_OK) != 0) return false;
        char real[PATH_MAX];
        if (realpath(where.path, real) == nullptr || std::strlen(real) >= sizeof sink.target) return false;
        std::memcpy(sink.target, real, std::strlen(real) + 1);
        folderEnd = static_cast<int>(std::strrchr(sink.target, '/') - sink.target) + 1;
    } else {
        std::memcpy(sink.target, where.path, std::strlen(where.path) + 1);
    }
    if (static_cast<size_t>(folderEnd) + sizeof TemporaryPattern > sizeof sink.temporary) return false;
    std::memcpy(sink.temporary, sink.target, static_cast<size_t>(folderEnd));
    sink.temporary[folderEnd] = '\0';
    RemoveLeftovers(sink.temporary);
    std::memcpy(sink.temporary + folderEnd, TemporaryPattern, sizeof TemporaryPattern);

    sink.fd = mkostemp(sink.temporary, O_CLOEXEC);
    if (sink.fd < 0) {
        // A folder that takes no new file, holding a file the player may write: the
        // save goes into that file itself.
        const int refused = errno;
        sink.temporary[0] = '\0';
        if (!replacing || (refused != EACCES && refused != EPERM)) return false;
        do {
            sink.fd = open(sink.target, O_WRONLY | O_CLOEXEC);
        } while (sink.fd < 0 && errno == EINTR);
        if (sink.fd < 0) return false;
        sink.inPlace = true;
        return true;
    }
    // The new file gets the rights (and, where the system lets it, the owner) of the
    // one it replaces, or those of any new file.
    mode_t mode;
    if (replacing) {
        mode = old.st_mode & 07777;
        if (fchown(sink.fd, old.st_uid, old.st_gid) != 0) {
            // Only a privileged player may give a file away: it is then his.
        }
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(sink.fd, mode);  // should it fail, only the rights differ: the save is still whole
    return true;
}

void WriteGameBytes(GameFileSink& sink, std::string_view bytes) {
    while (!bytes.empty()) {
        if (sink.used == static_cast<int>(sizeof sink.buffer)) FlushSink(sink);
        const size_t room = sizeof sink.buffer - static_cast<size_t>(sink.used);
        const size_t count = bytes.size() < room ? bytes.size() : room;
        std::memcpy(sink.buffer + sink.used, bytes.data(), count);
        sink.used += static_cast<int>(count);
        bytes.remove_prefix(count);
    }
}

bool CommitGameFileSink(GameFileSink& sink) {
    if (sink.fd < 0) return false;
    FlushSink(sink);
    if (sink.inPlace) {
        // Whatever the earlier file held beyond the new game goes.
        const bool done = !sink.failed && ftruncate(sink.fd, sink.written) == 0 && fsync(sink.fd) == 0;
        const bool closed = close(sink.fd) == 0;
        sink.fd = -1;
        return done && closed;
    }
    if (sink.failed || fsync(sink.fd) != 0) {
        AbandonSink(sink);
        return false;
    }
    const int fd = sink.fd;
    sink.fd = -1;
    if (close(fd) != 0 || rename(sink.temporary, sink.target) != 0) {
        unlink(sink.temporary);
        return false;
    }
    // The rename itself lasts only once the folder is on the disk too; a folder that
    // cannot be synced still holds the complete file.
    char folder[GamePathLength];
    const char* slash = std::strrchr(sink.target, '/');
    if (slash == nullptr) {
        std::memcpy(folder, ".", 2);
    } else {
        const size_t length = slash == sink.target ? 1 : static_cast<size_t>(slash - sink.target);
        std::memcpy(folder, sink.target, length);
        folder[length] = '\0';
    }
    const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}
