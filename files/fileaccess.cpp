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
    sink.used = 0;
}

void AbandonSink(GameFileSink& sink) {
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    unlink(sink.temporary);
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

int OpenGameFileSource(std::string_view name, GameFileSource& source) {
    source.fd = -1;
    source.next = source.end = 0;
    source.error = 0;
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
    return 0;
}

int PeekGameByte(GameFileSource& source) {
    if (source.next < source.end) return source.buffer[source.next];
    if (source.fd < 0 || source.error != 0) return -1;
    ssize_t count;
    do {
        count = read(source.fd, source.buffer, sizeof source.buffer);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        source.error = DiskReadError;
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
    sink.used = 0;
    sink.temporary[0] = sink.target[0] = '\0';
    GamePath where;
    if (!ResolveGamePath(name, where) || !where.folderFound || where.path[where.folderEnd] == '\0') return false;
    std::memcpy(sink.target, where.path, std::strlen(where.path) + 1);
    constexpr char pattern[] = ".zirvanel-XXXXXX";
    if (static_cast<size_t>(where.folderEnd) + sizeof pattern > sizeof sink.temporary) return false;
    std::memcpy(sink.temporary, where.path, static_cast<size_t>(where.folderEnd));
    std::memcpy(sink.temporary + where.folderEnd, pattern, sizeof pattern);

    sink.fd = mkostemp(sink.temporary, O_CLOEXEC);
    if (sink.fd < 0) return false;
    // The new file gets the rights of the one it replaces, or those of any new file.
    struct stat old;
    mode_t mode;
    if (where.fileFound && stat(where.path, &old) == 0) {
        mode = old.st_mode & 07777;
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
