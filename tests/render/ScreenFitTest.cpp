/*
 * Checks FitScreen, which places a game resolution inside a window. Without side cut it uses the
 * smaller of the two axis scales and centres the game, filling the leftover strips with bars; with
 * side cut it uses the larger scale, fills the window and crops the game's sides. pointerOffset
 * and pointerScale carry window coordinates back to game pixels.
 */
#include "render/CScreenFit.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(ScreenFit, LetterboxCentresTheGameWithBarsAboveAndBelow) {
    // Scale is min(1920 / 1280, 1200 / 720) = 1.5; the game is 1080 high, leaving 120 rows split
    // as 60 above and 60 below.
    const TScreenFit fit = FitScreen(1920, 1200, 1280, 720, false);
    EXPECT_FLOAT_EQ(fit.scale, 1.5f);
    EXPECT_FLOAT_EQ(fit.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(fit.offsetY, 60.0f);
    EXPECT_EQ(fit.matrix.Transform({0, 0}), (TPoint<float>{0, 60}));
    EXPECT_EQ(fit.matrix.Transform({1280, 720}), (TPoint<float>{1920, 1140}));
    ASSERT_TRUE(fit.showSides);
    EXPECT_EQ(fit.sides[0], TRect<int>(0, 0, 1920, 60));
    EXPECT_EQ(fit.sides[1], TRect<int>(0, 1140, 1920, 60));
    // The pointer maps back to game pixels on both axes, bars included.
    EXPECT_FLOAT_EQ((1140.0f - fit.pointerOffset.y) * fit.pointerScale, 720.0f);
    EXPECT_FLOAT_EQ((1920.0f - fit.pointerOffset.x) * fit.pointerScale, 1280.0f);
}

TEST(ScreenFit, SideCutFillsTheWindowAndCutsTheSides) {
    // Side cut takes max(1.5, 1.667); the game becomes 2133.3 wide, so offsetX is -(2133.3 - 1920)
    // / 2 = -106.67, which is 64 game pixels.
    const TScreenFit fit = FitScreen(1920, 1200, 1280, 720, true);
    EXPECT_NEAR(fit.scale, 1.6666666, 1e-5);
    EXPECT_NEAR(fit.offsetX, -106.6667, 1e-3);
    EXPECT_FLOAT_EQ(fit.offsetY, 0.0f);
    EXPECT_FALSE(fit.showSides);
    // 64 game pixels are cut on each side.
    const TPoint<float> left = fit.matrix.Transform({64, 0});
    EXPECT_NEAR(left.x, 0.0, 1e-3);
    EXPECT_NEAR(fit.matrix.Transform({1280 - 64, 720}).x, 1920.0, 1e-3);
    EXPECT_NEAR(fit.matrix.Transform({1280 - 64, 720}).y, 1200.0, 1e-3);
    // The window's centre column 960 maps to the game's centre column 640.
    EXPECT_NEAR((960.0f - fit.pointerOffset.x) * fit.pointerScale, 640.0, 1e-3);
}

TEST(ScreenFit, EqualScalesNeedNoBarsAndZeroGameSizeMeansTheWindow) {
    // A zero game size is taken as the window size, so the scale is 1 and the matrix is the
    // identity.
    const TScreenFit same = FitScreen(1280, 720, 0, 0, false);
    EXPECT_TRUE(same.matrix.IsIdentity());
    EXPECT_FALSE(same.showSides);
    EXPECT_FLOAT_EQ(same.pointerScale, 1.0f);
    const TScreenFit doubled = FitScreen(2560, 1440, 1280, 720, false);
    EXPECT_FLOAT_EQ(doubled.scale, 2.0f);
    EXPECT_FALSE(doubled.showSides);
    // Pillarbox: bars left and right, rounded to whole pixels.
    const TScreenFit pillar = FitScreen(1001, 600, 800, 600, false);
    ASSERT_TRUE(pillar.showSides);
    EXPECT_EQ(pillar.sides[0], TRect<int>(0, 0, 101, 600)); // offset 100.5 rounds to 101
    EXPECT_EQ(pillar.sides[1], TRect<int>(900, 0, 101, 600));
}

} // namespace
} // namespace orvinta
