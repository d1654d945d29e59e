// Transitions in the real executable: the game folder tests/scenarios/trans_rule runs headless on the fixed clock
// and writes chosen frames with -shot; the PNGs are decoded by Python's png module (independent of our encoder).
// Frame n runs at 1 + floor((n - 1) * 1000 / 60) ms. Expected pixels follow from the blend of a normal layer,
// D + floor(a * (S - D) / 256), with a the crossfade's opacity byte or the mask alpha of the rule equation.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace shot = orvinta::shot;
using shot::Count;
using shot::ReadPng;
using shot::TImage;

namespace fs = std::filesystem;

uint32_t BlendPixel(uint32_t d, uint32_t s, int a) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int dc = int(d >> (8 * c) & 0xFF), sc = int(s >> (8 * c) & 0xFF);
        const int v = a == 0 ? dc : dc + static_cast<int>(std::floor(a * (sc - dc) / 256.0));
        out |= uint32_t(v) << (8 * c);
    }
    return out;
}

int MaskEquation(int r, int vague, int step) {
    if (r <= step - vague)
        return 255;
    if (r < step + vague)
        return static_cast<int>(std::floor((step + vague - r) * 256.0 / (2.0 * vague)));
    return 0;
}

TEST(TransScenario, CrossfadeAndTiledRuleTransitionOnTheFixedClock) {
    const fs::path game = shot::CopyGame("trans_rule");
    int status = -1;
    const std::string log = shot::RunShots(game, 100, {1, 16, 31, 32, 47, 62, 92}, &status);
    EXPECT_EQ(status, 0) << log;
    // Each transition lets the scenario go on in the frame after it ends; the colour rule is refused.
    EXPECT_EQ(Count(log, "main.iet(9): crossfaded\n"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(12): ruled\n"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(13): [trans rule=\"colour\" time=\"100\" type=\"2\" vague=\"8\"] "
                         "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。\n"),
              1)
        << log;
    EXPECT_EQ(Count(log, "main.iet(14): after\n"), 1) << log;

    constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00;
    const int tile[3][5] = {{0, 64, 100, 127, 128}, {150, 192, 255, 32, 96}, {160, 200, 1, 126, 190}};
    // What every pixel of a frame must be.
    struct TFrame {
        int frame;
        uint32_t under, over;
        int alpha; // crossfade opacity byte, or -1 for the rule
        int step;
    };
    const TFrame expected[] = {
        {1, kBlue, kRed, 0, 0},      // crossfade at 0 ms
        {16, kBlue, kRed, 128, 0},   // 250 ms of 500: alpha 0.5
        {31, kRed, kRed, 0, 0},      // 500 ms: committed
        {32, kRed, kGreen, -1, -64}, // rule starts at 517 ms: step -64, nothing shows
        {47, kRed, kGreen, -1, 31},  // 250 ms of 1000: step trunc(-64 + 383 / 4) = 31
        {62, kRed, kGreen, -1, 127}, // 500 ms: step trunc(-64 + 383 / 2) = 127
        {92, kGreen, kGreen, 0, 0},  // 1000 ms: committed
    };
    for (const TFrame& e : expected) {
        const TImage image = ReadPng(shot::ShotFile(game, e.frame));
        ASSERT_EQ(image.width, 40) << e.frame;
        ASSERT_EQ(image.height, 24) << e.frame;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int a = e.alpha >= 0 ? e.alpha : MaskEquation(tile[y % 3][x % 5], 64, e.step);
                ASSERT_EQ(image.At(x, y), BlendPixel(e.under, e.over, a))
                    << "frame " << e.frame << " at " << x << "," << y << std::hex << " got " << image.At(x, y);
            }
        }
    }
}

} // namespace
