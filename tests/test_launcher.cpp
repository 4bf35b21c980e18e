// The installed launcher, run from an installed tree of its own with a stand-in for
// the game: the player's folder gets a readable new-game template whatever stood in
// its place, and a template of the player's own is left as it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "file_bytes.h"

namespace {

namespace fs = std::filesystem;

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zirvanel-launcher-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        fs::create_directories(root_ / "games");
        fs::create_directories(root_ / "lib/games/zirvanel");
        fs::create_directories(root_ / "share/games/zirvanel");
        fs::copy_file(fs::path(ZIRVANEL_BINARY_DIR) / "packaging/zirvanel", root_ / "games/zirvanel");
        // The game's stand-in ends with a code of its own, for the launcher to pass on.
        std::ofstream(root_ / "lib/games/zirvanel/zirvanel") << "#!/bin/sh\nexit 7\n";
        fs::permissions(root_ / "lib/games/zirvanel/zirvanel", fs::perms::owner_all);
        fs::copy_file(fs::path(ZIRVANEL_SOURCE_DIR) / "data/ZIRVAN2.IND", root_ / "share/games/zirvanel/ZIRVAN2.IND");
        folder_ = root_ / "data/zirvanel";
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(root_); }
    int Launch() {
        const std::string command = "env -i PATH=/usr/bin:/bin HOME=" + root_.string() + " XDG_DATA_HOME=" + (root_ / "data").string() +
                                    " /bin/sh " + (root_ / "games/zirvanel").string() + " 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path root_, folder_;
};

TEST_F(Launcher, PlayersFolderGetsAReadableTemplate) {
    const std::string shipped = Slurp(fs::path(ZIRVANEL_SOURCE_DIR) / "data/ZIRVAN2.IND");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* templateName;  // where the template is afterwards
        bool shippedCopy;          // and whether it is the installed one
        const char* putAside;      // what was in its place, kept under another name
    } cases[] = {
        {"nothing", [](const fs::path&) {}, "ZIRVAN2.IND", true, nullptr},
        {"a link to nothing", [](const fs::path& f) { fs::create_symlink("gone.ind", f / "zirvan2.ind"); },
         "ZIRVAN2.IND", true, nullptr},
        {"a link to a folder", [](const fs::path& f) { fs::create_directory_symlink("/", f / "Zirvan2.Ind"); },
         "ZIRVAN2.IND", true, nullptr},
        {"a folder",
         [](const fs::path& f) {
             fs::create_directory(f / "ZIRVAN2.IND");
             std::ofstream(f / "ZIRVAN2.IND/notes") << "kept";
         },
         "ZIRVAN2.IND", true, "ZIRVAN2.IND.dossier/notes"},
        {"the player's own", [](const fs::path& f) { std::ofstream(f / "zirvan2.ind") << "mine"; }, "zirvan2.ind",
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.make(folder_);
        EXPECT_EQ(Launch(), 7);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ / c.templateName)));
        EXPECT_EQ(Slurp(folder_ / c.templateName) == shipped, c.shippedCopy);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), c.putAside ? 2 : 1);
        if (c.putAside) {
            EXPECT_EQ(Slurp(folder_ / c.putAside), "kept");
        }
    }
}

}  // namespace
