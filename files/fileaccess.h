// The operating system side of the game files: finding a file whatever the letter
// case of its name, reading it byte by byte, and replacing a file only by a complete
// new one. Errors are the PC runtime's numbers, which the game reports.
#pragma once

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

// Where a game file name leads: the folders of the name matched ignoring letter case,
// then the regular file whose name matches ignoring case, or the name as given.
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

// A new file being written beside the one it will replace (or, in a folder that
// takes no new file, the earlier file itself being written over).
struct GameFileSink {
    int fd = -1;
    bool failed = false;
    bool inPlace = false;
    char temporary[GamePathLength];  // "" when written in place
    char target[GamePathLength];     // where the file really lies, links followed
    uint8_t buffer[4096];
    int used = 0;
    int64_t written = 0;
};
// False when nothing can be written under the name: no such folder, no file name,
// or an earlier file that the player may not write (which is then left as it is).
bool CreateGameFileSink(std::string_view name, GameFileSink& sink);
void WriteGameBytes(GameFileSink& sink, std::string_view bytes);
// Makes the new file durable and puts it in place of the target; true when done.
// Otherwise the temporary file is removed and the target is as it was.
bool CommitGameFileSink(GameFileSink& sink);
