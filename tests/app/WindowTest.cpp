// The layer tags and the frame drawn by the real executable: headless runs write frames with -shot, which are
// decoded by Python's png module; the windowed run is read back from an X server (Xvfb) with ImageMagick.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace shot = orvinta::shot;
using shot::Capture;
using shot::Count;

namespace fs = std::filesystem;

using shot::CopyGame;
using shot::Near;
using shot::Program;
using shot::ReadPng;
using shot::TImage;

TEST(LayerTags, ColourLayersComposeAndFlipInShots) {
    const fs::path game = CopyGame("display_layers");
    int status = -1;
    const std::string log = shot::RunShots(game, 25, {1, 20}, &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Count(log, "指定されたファイルは見つからないか、非対応形式です。"), 2) << log; // bad colour, zero width
    EXPECT_EQ(Count(log, "指定されたレイヤーが見つかりません。"), 2) << log; // lyprop 99, child of a content layer
    EXPECT_EQ(Count(log, "second"), 1) << log;

    const TImage f1 = ReadPng(shot::ShotFile(game, 1));
    ASSERT_EQ(f1.width, 64);
    ASSERT_EQ(f1.height, 48);
    struct TCase {
        int x, y;
        uint32_t rgb;
        const char* what;
    };
    const TCase first[] = {
        {2, 2, 0x000080, "background"},
        {10, 10, 0xFF0000, "opaque red"},
        {30, 10, 0x008040, "half-transparent green (80 alpha) over blue"},
        {50, 10, 0x4040C0, "add mode: 404040 + 000080"},
        {6, 32, 0x333399, "white in a nested layer under a container of alpha 51/255"},
        {40, 24, 0xFFFF00, "20x4 bar rotated by 450 degrees about its centre stands upright"},
        {33, 31, 0x000080, "where the bar lay before rotating"},
        // Points a pixel inside and outside the edges, whichever sampling convention the compositor uses.
        {51, 35, 0xFF00FF, "4x4 square at 52,36 scaled 200% about its centre: near top-left"},
        {55, 39, 0xFF00FF, "scaled: near bottom-right"},
        {47, 38, 0x000080, "left of the scaled square"},
        {59, 38, 0x000080, "right of the scaled square"},
        {19, 43, 0x00FFFF, "a clip with three values is ignored"},
        {60, 46, 0x000080, "layers after the flip and deleted layers do not show"},
    };
    for (const TCase& c : first)
        EXPECT_TRUE(Near(f1.At(c.x, c.y), c.rgb, 2)) << c.what;

    const TImage f20 = ReadPng(shot::ShotFile(game, 20));
    ASSERT_EQ(f20.width, 64);
    const TCase second[] = {
        {5, 5, 0x000000, "the root moved right by 10: bare screen"},
        {12, 2, 0x000080, "moved background"},
        {20, 10, 0x000080, "deleted red layer"},
        {40, 10, 0x008040, "moved half-transparent green"},
        {60, 46, 0x000080, "the white layer deleted before its flip"},
    };
    for (const TCase& c : second)
        EXPECT_TRUE(Near(f20.At(c.x, c.y), c.rgb, 2)) << c.what;
}

TEST(LayerTags, BadShotOptionsAreRefused) {
    const fs::path game = CopyGame("display_layers");
    for (const char* option : {"-shot 0:x.png", "-shot x.png", "-shot 3:", "-shot 1:a.png,"}) {
        int status = -1;
        const std::string log = shot::RunHeadless(game, std::string("-frames 2 ") + option, &status);
        EXPECT_NE(status, 0) << option;
        EXPECT_EQ(Count(log, "-shot takes"), 1) << option << log;
    }
}

// A real X window shows what the headless run draws. The game shows one still frame and stops, so the window may
// come up as late as a loaded machine makes it.
TEST(Window, StillFrameOnXvfbEqualsTheHeadlessFrame) {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/import"))
        GTEST_SKIP() << "needs the xvfb and imagemagick packages";
    const fs::path work = fs::path(ORVINTA_BIN_DIR) / ".." / "tests" / "window-runs" / "xvfb";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path game = CopyGame("window_frame");
    const std::string env = "XDG_DATA_HOME='" + work.string() + "' ";
    int status = -1;
    const std::string log =
        Capture(env + "'" + Program() + "' -game '" + game.string() + "' -headless -clock fixed -frames 10 -shot 10:'" +
                    (work / "headless.png").string() + "' 2>&1 >/dev/null",
                &status);
    ASSERT_EQ(status, 0) << log;
    const TImage expected = ReadPng(work / "headless.png");
    ASSERT_EQ(expected.width, 160);
    ASSERT_EQ(expected.height, 120);

    // A screen exactly the game's size: the window covers it at (0, 0) without a window manager.
    const std::string display = ":" + std::to_string(90 + ::testing::UnitTest::GetInstance()->random_seed() % 9);
    const std::string screen = std::to_string(expected.width) + "x" + std::to_string(expected.height) + "x24";
    const std::string xvfbPid =
        Capture("/usr/bin/Xvfb " + display + " -screen 0 " + screen + " -nolisten tcp >/dev/null 2>&1 & echo $!");
    // Wait until the X server answers (each attempt is one client connection, no timed sleep).
    for (int attempt = 0; attempt < 200; ++attempt) {
        int ready = -1;
        Capture("DISPLAY=" + display + " /usr/bin/xwd -root -silent >/dev/null 2>&1", &ready);
        if (ready == 0)
            break;
    }
    const std::string gamePid =
        Capture(env + "DISPLAY=" + display + " SDL_VIDEODRIVER=x11 '" + Program() + "' -game '" + game.string() +
                "' >'" + (work / "window.log").string() + "' 2>&1 & echo $!");
    TImage shown;
    // The window needs real time to appear; read the screen until it shows the frame or the attempts run out (the
    // frame never changes once shown).
    for (int attempt = 0; attempt < 100 && shown.rgb != expected.rgb; ++attempt) {
        Capture("DISPLAY=" + display + " /usr/bin/import -window root '" + (work / "screen.png").string() +
                "' 2>/dev/null");
        shown = ReadPng(work / "screen.png");
    }
    for (const std::string& pid : {gamePid, xvfbPid}) {
        if (const long id = std::atol(pid.c_str()); id > 1)
            Capture("kill " + std::to_string(id) + " 2>/dev/null");
    }
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    size_t different = 0;
    for (size_t i = 0; i < shown.rgb.size(); ++i)
        different += shown.rgb[i] != expected.rgb[i] ? 1 : 0;
    EXPECT_EQ(different, 0u);
}

} // namespace
