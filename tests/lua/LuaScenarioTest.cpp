// Lua through the real program: the headless runner on the fixed clock runs scenario games whose Lua code drives
// the engine, and the test reads the log and the frames the program wrote.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvinta::test {

namespace {

namespace fs = std::filesystem;
using shot::Count;

TEST(LuaScenario, HandlersFiltersTagsAndErrorsInTheProgram) {
    const fs::path game = shot::CopyGame("lua_host");
    int exit = -1;
    const std::string log = shot::RunShots(game, 30, {29}, &exit);
    EXPECT_EQ(exit, 0) << log;
    // The tag filter consumed one debugprint and let the other through.
    EXPECT_EQ(Count(log, "filtered"), 0) << log;
    EXPECT_EQ(Count(log, "main.iet(29): kept\n"), 1) << log;
    // lyprop from Lua with left = 10.7 and top = 3.2 placed the layer at 10, 3.
    EXPECT_EQ(Count(log, "left=10 top=3\n"), 1) << log;
    EXPECT_EQ(Count(log, "random in range: true\n"), 1) << log;
    EXPECT_EQ(Count(log, "restored frames="), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(34): [calllua function=\"missing\"] 指定されたfunctionが見つかりません\n"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(35): [Lua] main.iet:36: "), 1) << log;
    // The broken onEnterFrame handler reported once and was cleared.
    EXPECT_EQ(Count(log, "[Lua] onEnterFrame broken: main.iet:23: broken handler\n"), 1) << log;
    // `@` run from Lua entered the click wait (the onClickWaitIn handler ran) and the scenario waits there.
    EXPECT_EQ(Count(log, "wait-in at frame"), 1) << log;
    EXPECT_EQ(Count(log, "after-click"), 0) << log;
    const shot::TImage image = shot::ReadPng(shot::ShotFile(game, 29));
    ASSERT_EQ(image.width, 64);
    // The red box covers x 10-17, y 3-10 and nothing left of it.
    EXPECT_TRUE(shot::Near(image.At(10, 3), 0xFF0000, 2)) << std::hex << image.At(10, 3);
    EXPECT_TRUE(shot::Near(image.At(17, 10), 0xFF0000, 2)) << std::hex << image.At(17, 10);
    EXPECT_FALSE(shot::Near(image.At(9, 3), 0xFF0000, 2)) << std::hex << image.At(9, 3);
}

TEST(LuaScenario, TheDemoClockMovesItsHandEveryFrame) {
    const fs::path game = shot::CopyGame("demo", fs::path(ORVINTA_SOURCE_DIR) / "samples");
    std::ofstream(game / "main.iet", std::ios::binary) << "[call file=lua.iet]\n[stop]\n";
    int exit = -1;
    const std::string log = shot::RunShots(game, 300, {60, 150}, &exit);
    EXPECT_EQ(exit, 0) << log;
    // The hand (ffd040) is on screen in both frames, a good way round the dial apart.
    int centre[2][2] = {};
    for (int i = 0; i < 2; ++i) {
        const shot::TImage image = shot::ReadPng(shot::ShotFile(game, i == 0 ? 60 : 150));
        ASSERT_EQ(image.width, 800);
        int n = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (shot::Near(image.At(x, y), 0xFFD040, 2)) {
                    centre[i][0] += x;
                    centre[i][1] += y;
                    ++n;
                }
        ASSERT_EQ(n, 400) << "frame " << (i == 0 ? 60 : 150); // the whole 20x20 hand
        centre[i][0] /= n;
        centre[i][1] /= n;
    }
    EXPECT_GT(std::abs(centre[0][0] - centre[1][0]) + std::abs(centre[0][1] - centre[1][1]), 100);
    // Four seconds of frames at 60 per second, each moving the hand once through the filter's count.
    const std::string counted = "lua demo: the hand moved ";
    const size_t at = log.find(counted);
    ASSERT_NE(at, std::string::npos) << log;
    const int moves = std::atoi(log.c_str() + at + counted.size());
    EXPECT_GE(moves, 235) << log;
    EXPECT_LE(moves, 242) << log;
    EXPECT_EQ(Count(log, "[Lua]"), 0) << log;
}

} // namespace

} // namespace orvinta::test
