// Frame animations through the real executable: a game folder runs headless on the fixed clock and writes frames
// with -shot; the images of the game are written and the shots decoded by Python's png module, independent of the
// engine's PNG code.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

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

// Writes a width x height PNG of one colour (0xAARRGGBB): RGB when opaque, else RGBA.
void WritePng(const fs::path& file, int width, int height, uint32_t argb) {
    char pixel[64];
    const bool opaque = argb >> 24 == 0xFF;
    std::snprintf(pixel, sizeof pixel, opaque ? "[%u,%u,%u]" : "[%u,%u,%u,%u]", argb >> 16 & 0xFF, argb >> 8 & 0xFF,
                  argb & 0xFF, argb >> 24);
    const std::string script = "import png,sys\n"
                               "w,h=int(sys.argv[2]),int(sys.argv[3])\n"
                               "png.from_array([" +
                               std::string(pixel) + "*w]*h,'" + (opaque ? "RGB" : "RGBA") + "').save(sys.argv[1])\n";
    Capture("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' " + std::to_string(width) + " " +
            std::to_string(height));
}

TEST(AnimeScenario, FramesFollowTheFixedClockLoopAndStop) {
    const fs::path game = shot::CopyGame("anime_frames");
    WritePng(game / "f1.png", 16, 16, 0xFFFF0000);
    WritePng(game / "f2.png", 16, 16, 0xFF00FF00);
    WritePng(game / "f3.png", 16, 16, 0xFF0000FF);
    WritePng(game / "dot.png", 4, 4, 0x80FFFFFF);

    // Frame n runs at 1 + (n - 1) * 1000 / 60 ms; both animations start in frame 1.
    int status = -1;
    const std::string log = shot::RunShots(game, 62, {1, 4, 6, 7, 10, 13, 19, 31, 37, 61}, &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Count(log, "main.iet(18): [anime id=\"1\" mode=\"pause\"] modeパラメータが不正です。"), 1) << log;
    EXPECT_EQ(Count(log, "指定されたアニメーションが見つかりません。"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet("), 2) << log;

    constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct TCase {
        int frame;
        uint32_t first;  // animation 1 (one loop)
        uint32_t second; // animation 2 (endless)
    };
    const TCase cases[] = {
        {1, red, red},   {4, red, green}, {6, red, green}, {7, green, red}, {10, green, green},
        {13, blue, red}, {19, red, red},  {31, blue, red}, {37, blue, red}, {61, blue, red},
    };
    for (const TCase& c : cases) {
        const shot::TImage shot = shot::ReadPng(shot::ShotFile(game, c.frame));
        ASSERT_EQ(shot.width, 64) << "frame " << c.frame;
        EXPECT_EQ(shot.At(13, 13), c.first) << "animation 1, frame " << c.frame;
        EXPECT_EQ(shot.At(45, 13), c.second) << "animation 2, frame " << c.frame;
        EXPECT_EQ(shot.At(4, 4), 0u) << "background, frame " << c.frame;
        EXPECT_EQ(shot.At(29, 33), 0x7F7FFFu) << "dot blended onto the layer, frame " << c.frame;
        EXPECT_EQ(shot.At(26, 30), blue) << "the layer around the dot, frame " << c.frame;
    }
}

} // namespace
