// What the game's tests share: a fresh folder to play in, holding the template, and
// the whole program run over a key script.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "flow/mainloop.h"
#include "screen/font.h"
#include "screen/graphics.h"
#include "fresh_run.h"
#include "screen/script/script_backend.h"

// Where the tests' folders go: TMPDIR, or else a memory-backed folder where the system
// has one. The game makes each save, and the game it keeps after every move, durable
// with fsync, which costs a disk far more than the rest of a test of many moves.
inline std::filesystem::path TestFoldersPlace() {
    if (const char* place = std::getenv("TMPDIR"); place != nullptr && *place != '\0') return place;
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return "/tmp";
}

// Each test plays in a folder of its own, the current directory while it runs.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string pattern = (TestFoldersPlace() / "zirvanel-test-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        std::filesystem::current_path(folder_);
        std::filesystem::copy_file(std::filesystem::path(ZIRVANEL_SOURCE_DIR) / "data" / "ZIRVAN2.IND",
                                   folder_ / "ZIRVAN2.IND");
        StartFreshRun();
    }
    void TearDown() override {
        // A failed test leaves a picture of the screen beside the tests; so does every
        // test when ZIRVANEL_SCREENSHOTS names a folder.
        const char* shots = std::getenv("ZIRVANEL_SCREENSHOTS");
        if (HasFailure() || shots != nullptr) {
            std::string png = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::filesystem::path where = shots != nullptr ? std::filesystem::path(shots) : previous_;
            WriteScreenPng((where / (png + ".png")).string());
        }
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    static ProgramEnded RunGame() {
        return ScriptRun([] { RunZirvanel(); });
    }
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

// True when the text stands at (x, y) in the colour: every set pixel of its glyphs.
inline bool TextShown(int x, int y, std::string_view text, int colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = FontGlyphs[static_cast<uint8_t>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((glyph[row] >> (7 - col)) & 1)
                    if (ScreenPixel(x + 8 * static_cast<int>(i) + col, y + row) != colour) return false;
    }
    return true;
}
