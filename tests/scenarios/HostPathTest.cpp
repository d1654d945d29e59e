// A Shift_JIS game run from a folder whose name Shift_JIS cannot hold: host paths stay host bytes end to end, so the
// save folder, pictures saved there, file_exists and a frame shot all land where the folder really is.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <filesystem>

namespace orvinta {
namespace {

namespace fs = std::filesystem;
namespace shot = orvinta::shot;

TEST(HostPaths, ShiftJisGameInAFolderShiftJisCannotHold) {
    const fs::path copy = shot::CopyGame("host_paths", SCENARIO_GAMES);
    const fs::path game = (copy / "jeu-é" / "게임😀").lexically_normal();
    fs::create_directories(game);
    for (const char* file : {"system.ini", "main.iet"})
        fs::rename(copy / file, game / file);

    int exitStatus = -1;
    const std::string log = shot::RunShots(game, 3, {2}, &exitStatus);
    EXPECT_EQ(exitStatus, 0) << log;
    // The save folder is the game's own name (CP932 "セーブ") below the host folder, as UTF-8 on disk.
    const fs::path save = game / "セーブ";
    EXPECT_TRUE(fs::is_regular_file(save / "layer.png")) << log;
    EXPECT_TRUE(fs::is_regular_file(save / "画面.png")) << log;
    EXPECT_EQ(shot::Count(log, "main.iet(11): exists=1101\n"), 1) << log;

    const shot::TImage layer = shot::ReadPng(save / "layer.png");
    ASSERT_EQ(layer.width, 64);
    ASSERT_EQ(layer.height, 48);
    EXPECT_EQ(layer.At(10, 10), 0x336699u);
    const shot::TImage screen = shot::ReadPng(save / "画面.png");
    EXPECT_EQ(screen.width, 32);
    EXPECT_EQ(screen.height, 24);
    const shot::TImage frame = shot::ReadPng(shot::ShotFile(game, 2));
    ASSERT_EQ(frame.width, 64);
    EXPECT_EQ(frame.At(32, 24), 0x336699u);
}

// The boot failure report names such a folder as it is on disk.
TEST(HostPaths, BootFailureReportNamesTheFolder) {
    const fs::path copy = shot::CopyGame("host_paths", SCENARIO_GAMES);
    const fs::path game = (copy / "jeu-é" / "게임😀").lexically_normal();
    fs::create_directories(game);
    fs::rename(copy / "system.ini", game / "system.ini");
    int exitStatus = -1;
    const std::string log = shot::RunHeadless(game, "-frames 3", &exitStatus);
    EXPECT_NE(exitStatus, 0);
    EXPECT_EQ(shot::Count(log, "ホームディレクトリ: " + game.string() + "\n"), 1) << log;
    EXPECT_EQ(shot::Count(log, "セーブディレクトリ: " + (game / "セーブ").string() + "\n"), 1) << log;
}

} // namespace
} // namespace orvinta
