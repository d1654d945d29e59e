#include <gtest/gtest.h>

#include <vector>

#include "app/CFps.h"

namespace orvinta {
namespace {

// A virtual millisecond clock: sleeping moves it on, so does the work a frame "does".
class CVirtualTimer final : public IFpsTimer {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        m_slept += ms;
    }
    uint32_t m_now = 5000;
    uint32_t m_slept = 0;
};

// Runs frames whose work takes work[i % size] ms; returns the tick times and the drawn flags.
struct TRun {
    std::vector<uint32_t> starts;
    std::vector<bool> drawn;
};
TRun RunFrames(CVirtualTimer& timer, CFps& fps, const std::vector<uint32_t>& work, int frames) {
    TRun run;
    for (int i = 0; i < frames; ++i) {
        fps.Tick();
        run.starts.push_back(fps.GetNow());
        run.drawn.push_back(!fps.GetSkipDraw());
        timer.m_now += work[static_cast<size_t>(i) % work.size()];
    }
    return run;
}

TEST(Fps, KeepsSixtyFramesPerSecondWithFractionsCarried) {
    for (uint32_t work : {0u, 3u, 12u, 16u}) {
        CVirtualTimer timer;
        CFps fps(timer);
        TRun run = RunFrames(timer, fps, {work}, 121);
        // 120 frame intervals at 1000/60 ms are exactly two seconds; carried fractions keep the drift below 1 ms
        // (the first tick only starts the schedule).
        const int64_t span = int64_t(run.starts.back()) - run.starts.front();
        EXPECT_NEAR(span, 2000, 1) << "work " << work;
        for (size_t i = 0; i < run.drawn.size(); ++i)
            EXPECT_TRUE(run.drawn[i]) << "work " << work << " frame " << i;
    }
}

TEST(Fps, LateFramesAreNotDrawnUntilTheScheduleIsMetAgain) {
    CVirtualTimer timer;
    CFps fps(timer);
    // Frames 0-4 on time, then one frame of 50 ms work, then short frames.
    TRun run = RunFrames(timer, fps, {1, 1, 1, 1, 1, 50, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 16);
    EXPECT_TRUE(run.drawn[5]);
    // 50 ms is three frame times: the next ticks are late and skip their draw until the schedule is met.
    EXPECT_FALSE(run.drawn[6]);
    int skipped = 0;
    for (size_t i = 6; i < run.drawn.size(); ++i)
        skipped += run.drawn[i] ? 0 : 1;
    EXPECT_GE(skipped, 1);
    EXPECT_LE(skipped, 3);
    EXPECT_TRUE(run.drawn.back());
    // Skipped frames do not sleep: the catch-up frames follow each other directly.
    EXPECT_EQ(run.starts[7] - run.starts[6], 1u);
}

TEST(Fps, StallOfOneSecondRestartsTheSchedule) {
    CVirtualTimer timer;
    CFps fps(timer);
    RunFrames(timer, fps, {1}, 3);
    timer.m_now += 1500;
    fps.Tick();
    EXPECT_FALSE(fps.GetSkipDraw());
    EXPECT_EQ(fps.GetCarry(), 0.0f);
    const uint32_t restart = fps.GetNow();
    timer.m_now += 1;
    fps.Tick();
    EXPECT_FALSE(fps.GetSkipDraw());
    EXPECT_NEAR(double(fps.GetNow() - restart), 1000.0 / 60.0, 1.0);
}

TEST(Fps, UnthrottledNeverSleepsNorSkips) {
    CVirtualTimer timer;
    CFps fps(timer);
    fps.SetUnthrottled(true);
    TRun run = RunFrames(timer, fps, {40}, 10);
    EXPECT_EQ(timer.m_slept, 0u);
    for (bool drawn : run.drawn)
        EXPECT_TRUE(drawn);
}

} // namespace
} // namespace orvinta
