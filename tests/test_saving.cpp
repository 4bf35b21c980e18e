// Saving over an earlier file, as an ordinary player (not root, who may write any
// file): a file he may not write stays as it is, one in a folder that takes no new
// file is written in place, a link is followed, the file keeps its rights, and the
// game's own leftover temporary files go.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "file_bytes.h"
#include "files/gamefile.h"
#include "game_test.h"
#include "template_board.h"

namespace {

namespace fs = std::filesystem;

// The account a root test run plays as.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

bool Save(const char* name) {
    BoardHoles board = LoadTemplateBoard();
    NameTable names{};
    names[1].assign("Ann");
    names[2].assign("Bob");
    PlayerFlags flags{};
    flags[1] = flags[2] = 1;
    return WriteGameFile(board, name, 1, 1, 2, flags, 0, names);
}

int failures = 0;
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "saving as an ordinary player: %s\n", what);
    ++failures;
}

// Runs in a child that has given up root, in a folder of its own.
void SaveAsPlayer() {
    const std::string old = "*Ne pas modifier*\r\nold\r\n";
    // Refused: a file he may not write.
    Spill("READONLY.IND", old);
    chmod("READONLY.IND", 0444);
    Check(!Save("readonly.ind"), "a read-only file is saved over");
    Check(Slurp("READONLY.IND") == old, "the read-only file changed");
    // The dialog tells it and the game goes on.
    StartFreshRun();
    ScriptType("N" "2\r" "Ann\r" "Bob\r" "x" "s" "readonly.ind\r");
    Check(ScriptRun([] { RunZirvanel(); }).code == ScriptExhausted, "the game ended");
    Check(TextShown(190, 355, "Sauvegarde impossible", 15), "no \"Sauvegarde impossible\"");
    Check(Slurp("READONLY.IND") == old, "the read-only file changed through the dialog");

    // Kept: the rights of the file replaced.
    Spill("MODE.IND", old);
    chmod("MODE.IND", 0640);
    Check(Save("mode.ind"), "a file of mode 640 is not saved over");
    struct stat info;
    Check(stat("MODE.IND", &info) == 0 && (info.st_mode & 07777) == 0640, "the mode changed");

    // Followed: a link, whose target is replaced.
    fs::create_directory("real");
    Spill("real/TARGET.IND", old);
    fs::create_symlink("real/TARGET.IND", "LINK.IND");
    Check(Save("link.ind"), "a link is not saved through");
    Check(fs::is_symlink("LINK.IND"), "the link became a plain file");
    Check(Slurp("real/TARGET.IND").substr(0, 22) == "*Ne pas modifier*\r\n1\r\n", "the link's target is not the game");
    Check(Entries("real") == std::set<std::string>{"TARGET.IND"}, "a file left beside the link's target");

    // In place: a writable file in a folder that takes no new file.
    fs::create_directory("locked");
    Spill("locked/GAME.IND", old + std::string(5000, 'x'));  // longer than the game
    chmod("locked", 0555);
    Check(Save("locked/game.ind"), "a writable file in a locked folder is not saved");
    Check(Slurp("locked/GAME.IND") == Slurp("MODE.IND"), "the file written in place is not the game");
    Check(!Save("locked/new.ind"), "a new file is made in a locked folder");
    Check(Entries("locked") == std::set<std::string>{"GAME.IND"}, "a file left in the locked folder");
    chmod("locked", 0755);

    // Removed: the game's own temporary files left for over a minute, and only those.
    const char* stale[] = {".zirvanel-Ab12Cd", ".zirvanel-000000"};
    const char* kept[] = {".zirvanel-fresh1", ".zirvanel-long1234", ".zirvanel-a.b-cd", "zirvanel-Ab12Cd"};
    for (const char* name : stale) Spill(name, old);
    for (const char* name : kept) Spill(name, old);
    fs::create_directory(".zirvanel-dir000");
    const timespec times[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    for (const char* name : stale) utimensat(AT_FDCWD, name, times, 0);
    for (const char* name : {".zirvanel-long1234", ".zirvanel-a.b-cd", "zirvanel-Ab12Cd", ".zirvanel-dir000"})
        utimensat(AT_FDCWD, name, times, 0);
    Check(Save("other.ind"), "a new file is not saved");
    for (const char* name : stale) Check(!fs::exists(name), "a stale temporary file is left");
    for (const char* name : kept) Check(fs::exists(name), "a file not left by a save is removed");
    Check(fs::is_directory(".zirvanel-dir000"), "a folder is removed");
}

class Saving : public GameTest {};

TEST_F(Saving, AsAnOrdinaryPlayer) {
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(folder_.c_str(), Nobody, NoGroup), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)) _exit(100);
        if (geteuid() == 0) _exit(101);  // root would pass every check it should fail
        umask(022);
        SaveAsPlayer();
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: root could not be given up, 101: still root";
    if (root) {
        EXPECT_EQ(chown(folder_.c_str(), 0, 0), 0);
    }
}

}  // namespace
