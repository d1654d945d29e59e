// Tweens in the real executable: the game folder tests/scenarios/tween_move runs headless on the fixed clock and
// writes chosen frames with -shot; the PNGs are decoded by Python's png module (independent of our encoder). The
// expected positions follow from the linear equation at frame n's instant 1 + floor((n - 1) * 1000 / 60) ms.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace shot = orvinta::shot;
using shot::Count;
using shot::Near;
using shot::ReadPng;
using shot::TImage;

namespace fs = std::filesystem;

TEST(TweenScenario, MovesFadesAndBouncesOnTheFixedClock) {
    const fs::path game = shot::CopyGame("tween_move");
    int status = -1;
    const std::vector<int> frames = {4, 10, 19, 28, 31, 37, 50};
    const std::string log = shot::RunShots(game, 50, frames, &status);
    EXPECT_EQ(status, 0) << log;
    // The move ends in frame 37 (600 ms); its sync wait lets the scenario on in frame 38. The drop of 100 ms
    // starts there (616 ms) and ends in frame 44 (716 ms).
    EXPECT_EQ(Count(log, "main.iet(15): moved\n"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(17): deleted\n"), 1) << log;

    constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0;
    struct TCase {
        int frame, x, y;
        uint32_t rgb;
        const char* what;
    };
    const TCase cases[] = {
        {4, 5, 1, kRed, "50 ms: left 5"},
        {4, 8, 1, kRed, "50 ms: right edge"},
        {4, 4, 1, kBlack, "50 ms: left of the square"},
        {4, 9, 1, kBlack, "50 ms: right of the square"},
        {10, 15, 1, kRed, "150 ms: left 15"},
        {10, 14, 1, kBlack, "150 ms: left of the square"},
        {10, 41, 18, kGreen, "150 ms: bounce half-way down at top 18"},
        {10, 41, 17, kBlack, "150 ms: above the bouncing square"},
        {19, 30, 1, kRed, "300 ms: left 30"},
        {19, 29, 1, kBlack, "300 ms: left of the square"},
        {19, 41, 20, kGreen, "300 ms: bounce at the bottom, top 20"},
        {19, 41, 19, kBlack, "300 ms: above the bounce"},
        {28, 41, 18, kGreen, "450 ms: half-way back up"},
        {28, 41, 22, kBlack, "450 ms: below the bounce"},
        {31, 50, 1, kRed, "500 ms: left 50"},
        {31, 21, 9, 0x808080, "500 ms: white half faded in"},
        {37, 60, 1, kRed, "600 ms: the end of the move"},
        {37, 59, 1, kBlack, "600 ms: left of the square"},
        {37, 41, 16, kGreen, "600 ms: the bounce is back at top 16"},
        {37, 41, 20, kBlack, "600 ms: and no lower"},
        {50, 61, 21, kBlack, "the dropped square is deleted and the flip shows it gone"},
        {50, 61, 1, kBlack, "nothing left on the first row"},
        {50, 21, 9, 0xD0D0D0, "816 ms: the fade at 0.816 (208 of 255)"},
    };
    std::map<int, TImage> images;
    for (int f : frames) {
        images[f] = ReadPng(shot::ShotFile(game, f));
        ASSERT_EQ(images[f].width, 80) << f;
        ASSERT_EQ(images[f].height, 24) << f;
    }
    for (const TCase& c : cases) {
        const TImage& image = images[c.frame];
        EXPECT_TRUE(Near(image.At(c.x, c.y), c.rgb, 2))
            << "frame " << c.frame << ": " << c.what << ", got " << std::hex << image.At(c.x, c.y);
    }
}

} // namespace
