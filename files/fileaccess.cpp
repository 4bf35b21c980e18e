// The operating system side of the game files. Names are matched without regard to
// letter case, as the game has always treated them, so "zirvan2.ind" opens
// ZIRVAN2.IND and a save under SAVE.IND replaces an existing save.ind. The game's
// names are code page 437 and go to disk in UTF-8: "PARTI\x82.IND" is the PARTIé.IND
// that a file manager shows, and it opens a PARTIÉ.IND as well.
#include "files/fileaccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "screen/keymap.h"

FileFaults InjectedFileFaults;

namespace {

// The capital of a letter, in Unicode, for the letters of the code page: a to z, the
// accented Latin letters (é and É, ÿ and Ÿ) and the Greek ones.
uint32_t CapitalOf(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    return c;
}

// Two UTF-8 names, letter case aside. A malformed sequence matches nothing: the game's
// own names are always well formed.
bool SameIgnoringCase(const char* a, const char* b) {
    while (*a != '\0' && *b != '\0') {
        const uint32_t ca = keymap::NextCharacter(a), cb = keymap::NextCharacter(b);
        if (ca == 0 || cb == 0 || CapitalOf(ca) != CapitalOf(cb)) return false;
    }
    return *a == '\0' && *b == '\0';
}

// The game's name as the file system spells it, each character of the code page in
// UTF-8; false when it does not fit in size bytes with its NUL.
bool SpellInUtf8(std::string_view name, char* out, size_t size) {
    size_t used = 0;
    for (const char byte : name) {
        const uint32_t c = keymap::FromCodePage(static_cast<uint8_t>(byte));
        const size_t count = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + count >= size) return false;
        if (count == 1) {
            out[used] = static_cast<char>(c);
        } else if (count == 2) {
            out[used] = static_cast<char>(0xC0 | (c >> 6));
            out[used + 1] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[used] = static_cast<char>(0xE0 | (c >> 12));
            out[used + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[used + 2] = static_cast<char>(0x80 | (c & 0x3F));
        }
        used += count;
    }
    out[used] = '\0';
    return true;
}

bool IsKind(const char* path, bool wantFolder) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    return wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// Looks in the folder path[0..length) for an entry named like component ignoring case,
// of the wanted kind; an exact match wins, otherwise the first in byte order, so the
// same name always leads to the same file. The entry's name is appended when one is
// found, the component itself otherwise.
bool AppendMatchingEntry(char* path, int length, const char* component, bool wantFolder) {
    const size_t room = GamePathLength - static_cast<size_t>(length);
    std::memcpy(path + length, component, std::strlen(component) + 1);
    if (IsKind(path, wantFolder)) return true;

    path[length] = '\0';
    DIR* folder = opendir(length == 0 ? "." : path);
    if (folder == nullptr) {
        std::memcpy(path + length, component, std::strlen(component) + 1);
        return false;
    }
    char best[NAME_MAX + 1] = {};
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (!SameIgnoringCase(entry->d_name, component)) continue;
        if (found && std::strcmp(entry->d_name, best) >= 0) continue;
        const size_t entryLength = std::strlen(entry->d_name);
        if (entryLength >= room) continue;
        std::memcpy(path + length, entry->d_name, entryLength + 1);
        if (!IsKind(path, wantFolder)) continue;
        std::memcpy(best, entry->d_name, entryLength + 1);
        found = true;
    }
    closedir(folder);
    const char* appended = found ? best : component;
    std::memcpy(path + length, appended, std::strlen(appended) + 1);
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

// One pwrite, or the failure the tests have set in its place.
ssize_t WriteSome(int fd, const uint8_t* bytes, size_t count, off_t at) {
    int64_t& left = InjectedFileFaults.writeFailsAfter;
    if (left == 0) {
        left = -1;
        errno = ENOSPC;
        return -1;
    }
    if (left > 0) {
        if (static_cast<int64_t>(count) > left) count = static_cast<size_t>(left);
        left -= static_cast<int64_t>(count);
    }
    return pwrite(fd, bytes, count, at);
}

bool WriteAllAt(int fd, const uint8_t* bytes, int count, off_t at) {
    while (count > 0) {
        const ssize_t written = WriteSome(fd, bytes, static_cast<size_t>(count), at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        at += written;
        count -= static_cast<int>(written);
    }
    return true;
}

bool ReadAllAt(int fd, uint8_t* bytes, int count, off_t at) {
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, static_cast<size_t>(count), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        at += got;
        count -= static_cast<int>(got);
    }
    return true;
}

bool SyncFile(int fd) { return !InjectedFileFaults.syncFails && fsync(fd) == 0; }

// Takes the disk's room for a file of size bytes before a byte of it is written.
bool ReserveRoom(int fd, off_t size) { return !InjectedFileFaults.reserveFails && posix_fallocate(fd, 0, size) == 0; }

void CutTo(int fd, int size) {
    if (ftruncate(fd, size) != 0) {
        // The bytes before size are whole all the same.
    }
}

// The earlier file's bytes, kept while a save writes over it.
uint8_t earlierBytes[GameFileSizeLimit];

// Writes the new game over the earlier file, which stays whole should that fail: its
// bytes are kept aside first, the room a longer game needs is reserved before anything
// is written, and after a failed write the earlier bytes go back.
bool WriteInPlace(int fd, const uint8_t* bytes, int count) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size > GameFileSizeLimit) return false;
    const int earlier = static_cast<int>(info.st_size);
    if (!ReadAllAt(fd, earlierBytes, earlier, 0)) return false;
    if (count > earlier && !ReserveRoom(fd, count)) {
        CutTo(fd, earlier);  // any room that was taken lies beyond the earlier bytes
        return false;
    }
    if (WriteAllAt(fd, bytes, count, 0) && ftruncate(fd, count) == 0 && SyncFile(fd)) return true;
    if (WriteAllAt(fd, earlierBytes, earlier, 0)) {
        CutTo(fd, earlier);
        SyncFile(fd);
    }
    return false;
}

// The last part of a path, its own file name.
const char* OwnName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

// True when the file's own name ends in ".IND", whatever its letter case.
bool HasGameExtension(const char* path) {
    const size_t length = std::strlen(path);
    return length >= 4 && SameIgnoringCase(path + length - 4, ".IND");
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
    if (name.find('\0') != std::string_view::npos) return false;
    char spelt[GamePathLength];
    if (!SpellInUtf8(name, spelt, GamePathLength - 2)) return false;
    const std::string_view path = spelt;

    int length = 0;
    bool followed = true;  // every folder so far was found
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        where.path[length++] = '/';
        where.path[length] = '\0';
        start = 1;
    }
    for (;;) {
        const size_t slash = path.find('/', start);
        const bool last = slash == std::string_view::npos;
        const std::string_view part = path.substr(start, last ? std::string_view::npos : slash - start);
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
            length = static_cast<int>(std::strlen(where.path));
            if (length + 1 >= GamePathLength) return false;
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

bool LeadsToFileNamed(std::string_view name, std::string_view fileName) {
    char wanted[GamePathLength];
    char real[NAME_MAX + 1];
    return SpellInUtf8(fileName, wanted, sizeof wanted) && RealOwnName(name, real, sizeof real) &&
           SameIgnoringCase(real, wanted);
}

bool RealOwnName(std::string_view name, char* out, size_t size) {
    GamePath where;
    char real[PATH_MAX];
    if (!ResolveGamePath(name, where) || !where.fileFound || realpath(where.path, real) == nullptr) return false;
    const char* own = OwnName(real);
    const size_t length = std::strlen(own);
    if (length >= size) return false;
    std::memcpy(out, own, length + 1);
    return true;
}

FileLock HoldFileLock(const char* lockName) {
    // Never through a link, and never anything but a plain file: the lock changes
    // nothing on disk but its own empty file.
    int fd;
    do {
        fd = open(lockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        do {
            fd = open(lockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return FileLock::Impossible;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return FileLock::Impossible;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return FileLock::Held;  // the descriptor stays open, and the lock with it
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? FileLock::HeldByAnother : FileLock::Impossible;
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
    sink.temporary[0] = sink.target[0] = '\0';
    GamePath where;
    if (!ResolveGamePath(name, where) || !where.folderFound || where.path[where.folderEnd] == '\0') return false;

    // An earlier file is replaced where it really lies, a link to it followed: the
    // link stays a link. A link is followed only to a game file, never to a file of
    // another kind that happens to bear a game's name through it. The player must be
    // allowed to write the file, as the system judges for him; otherwise it stays as
    // it is.
    struct stat old;
    const bool replacing = where.fileFound && stat(where.path, &old) == 0;
    int folderEnd = where.folderEnd;
    if (replacing) {
        if (access(where.path, W_OK) != 0) return false;
        char real[PATH_MAX];
        if (realpath(where.path, real) == nullptr || std::strlen(real) >= sizeof sink.target) return false;
        if (!HasGameExtension(OwnName(real))) return false;
        std::memcpy(sink.target, real, std::strlen(real) + 1);
        folderEnd = static_cast<int>(OwnName(sink.target) - sink.target);
    } else {
        std::memcpy(sink.target, where.path, std::strlen(where.path) + 1);
    }
    if (static_cast<size_t>(folderEnd) + sizeof TemporaryPattern > sizeof sink.temporary) return false;
    std::memcpy(sink.temporary, sink.target, static_cast<size_t>(folderEnd));
    sink.temporary[folderEnd] = '\0';
    RemoveLeftovers(sink.temporary);
    std::memcpy(sink.temporary + folderEnd, TemporaryPattern, sizeof TemporaryPattern);

    if (InjectedFileFaults.noNewFile) {
        sink.fd = -1;
        errno = EACCES;
    } else {
        sink.fd = mkostemp(sink.temporary, O_CLOEXEC);
    }
    if (sink.fd < 0) {
        // A folder that takes no new file, holding a file the player may write: the
        // save goes into that file itself, unless another name leads to it as well.
        const int refused = errno;
        sink.temporary[0] = '\0';
        if (!replacing || (refused != EACCES && refused != EPERM) || old.st_nlink > 1) return false;
        do {
            sink.fd = open(sink.target, O_RDWR | O_CLOEXEC);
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
    if (sink.failed || bytes.size() > sizeof sink.bytes - static_cast<size_t>(sink.used)) {
        sink.failed = true;
        return;
    }
    std::memcpy(sink.bytes + sink.used, bytes.data(), bytes.size());
    sink.used += static_cast<int>(bytes.size());
}

bool CommitGameFileSink(GameFileSink& sink) {
    if (sink.fd < 0) return false;
    if (sink.inPlace) {
        const bool done = !sink.failed && WriteInPlace(sink.fd, sink.bytes, sink.used);
        const bool closed = close(sink.fd) == 0;
        sink.fd = -1;
        return done && closed;
    }
    if (sink.failed || !WriteAllAt(sink.fd, sink.bytes, sink.used, 0) || !SyncFile(sink.fd)) {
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
        SyncFile(folderFd);
        close(folderFd);
    }
    return true;
}
