// The operating system side of the game files: finding a file whatever the letter
// case of its name, reading it byte by byte, and replacing a file only by a complete
// new one. The game's names are code page 437; on disk they are UTF-8. Errors are the
// PC runtime's numbers, which the game reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The runtime error numbers of a failed file operation.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;
constexpr int InvalidNumber = 106;
constexpr int RangeError = 201;

constexpr int GamePathLength = 4096;
// No game file comes near this size (a saved game is under 4 KB): a larger file is
// refused before it is read.
constexpr int GameFileSizeLimit = 64 * 1024;

// No game file the writer makes comes near this size (a saved game is under 8 KB).
constexpr int GameFileWriteLimit = 16 * 1024;

// Where a game file name leads: the folders of the name matched ignoring letter case,
// then the regular file whose name matches ignoring case, or the name as given, all
// in UTF-8.
struct GamePath {
    char path[GamePathLength];  // NUL-terminated
    int folderEnd;              // path[0..folderEnd) is the folder part, "" for the current one
    bool fileFound;             // a regular file lies at path
    bool folderFound;           // the folder part leads to a folder
};
// False only when the name cannot be a path at all (NUL bytes, far too long).
bool ResolveGamePath(std::string_view name, GamePath& where);
// True when both names lead to one existing file on disk (the same device and inode).
bool SameGameFile(std::string_view a, std::string_view b);
// True when the name leads, through any links, to an existing file whose own name is
// fileName, whatever its letter case.
bool LeadsToFileNamed(std::string_view name, std::string_view fileName);
// The own name (UTF-8, NUL-terminated) of the existing file the name leads to through
// any links; false when there is no such file or its name does not fit.
bool RealOwnName(std::string_view name, char* out, size_t size);

// An advisory lock on a file of the current folder, held by this process until it
// ends: the file is made, empty, when missing and never written.
enum class FileLock { Held, HeldByAnother, Impossible };
FileLock HoldFileLock(const char* lockName);

// An open file read through a small buffer, never more than GameFileSizeLimit bytes
// of it, even when it grows while it is read.
struct GameFileSource {
    int fd = -1;
    uint8_t buffer[4096];
    int next = 0;
    int end = 0;
    int error = 0;          // set when a read failed: DiskReadError
    bool tooLarge = false;  // set when the file holds more than the limit
    int64_t size = 0;       // as the file was opened
    int64_t taken = 0;      // bytes read from it so far
};
// 0, or the runtime error number of the failed opening.
int OpenGameFileSource(std::string_view name, GameFileSource& source);
// The next byte without taking it; -1 at the end of the file or after a failed read.
int PeekGameByte(GameFileSource& source);
void TakeGameByte(GameFileSource& source);
void CloseGameFileSource(GameFileSource& source);

// A save under way: the whole new file is gathered here, then written beside the one
// it will replace (or, in a folder that takes no new file, over the earlier file
// itself, which is kept whole should that fail).
struct GameFileSink {
    int fd = -1;
    bool failed = false;  // the game did not fit in the buffer
    bool inPlace = false;
    char temporary[GamePathLength];  // "" when written in place
    char target[GamePathLength];     // where the file really lies, links followed
    uint8_t bytes[GameFileWriteLimit];
    int used = 0;
};
// False when nothing can be written under the name: no such folder, no file name, an
// earlier file that the player may not write (which is then left as it is), or a link
// to a file whose own name does not end in ".IND".
bool CreateGameFileSink(std::string_view name, GameFileSink& sink);
void WriteGameBytes(GameFileSink& sink, std::string_view bytes);
// Makes the new file durable and puts it in place of the target; true when done.
// Otherwise the temporary file is removed and the target is as it was.
bool CommitGameFileSink(GameFileSink& sink);

// Faults of the file system that the tests make a save meet; all off in the game.
struct FileFaults {
    bool noNewFile = false;        // the folder takes no new file, as if locked
    int64_t writeFailsAfter = -1;  // this many more bytes are written, then one write fails
                                   // (a full or failing disk); -1 never
    bool reserveFails = false;     // no room can be reserved on the disk
    bool syncFails = false;        // the data does not reach the disk
};
extern FileFaults InjectedFileFaults;
