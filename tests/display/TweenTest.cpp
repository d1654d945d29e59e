/*
 * Tests the tween core on a hand-driven millisecond clock. TTween writes values through a setter
 * and runs its completion at most once; its first Step fixes the start time. CTweenQueue runs its
 * tweens one after another. CTweenRegistry hands out increasing ids and steps every active tween
 * in StepAll; tweens registered during a pass wait in a pending set until the pass ends. TProbe
 * records each write and completion, so the tests can check both the values and how many times the
 * completion ran.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "display/tween/CTweenQueue.h"
#include "display/tween/CTweenRegistry.h"
#include "display/tween/TTween.h"

namespace orvinta {
namespace {

// A property that remembers every value written to it, and how often the completion ran.
struct TProbe {
    // Every value the setter received, in order, so tests can check both the latest value and the
    // number of writes.
    std::vector<float> values;
    int completions = 0;

    // The lambdas capture this, so the probe must outlive the tween it makes.
    std::unique_ptr<TTween<float>> Make(const TTweenParams& params) {
        return std::make_unique<TTween<float>>(
            params, [this](float v) { values.push_back(v); }, [this] { ++completions; });
    }
    // -999 is a sentinel that no tween here writes, so a check of Last can tell a tween that never
    // wrote anything, such as a queued tween dropped by Stop.
    float Last() const { return values.empty() ? -999.0f : values.back(); }
};

// Only from, to and duration are set; the tests rely on the other defaults meaning one linear run
// with no delay.
TTweenParams Linear(double from, double to, int duration) {
    TTweenParams p;
    p.from = from;
    p.to = to;
    p.duration = duration;
    return p;
}

// 255.0 / 255 runs 0 to 1 over 1000 ms from a start at 1000, so 1500 gives 0.5 and 2000 ends it; a
// later Step writes nothing, and Finish on an ended tween does not run the completion again.
TEST(TTween, LinearAlphaFadeAndCompletionOnce) {
    TProbe probe;
    auto tween = probe.Make(Linear(0, 255.0 / 255, 1000));
    EXPECT_FALSE(tween->Step(1000)); // first step fixes the start
    EXPECT_EQ(probe.Last(), 0.0f);
    EXPECT_FALSE(tween->Step(1500));
    EXPECT_EQ(probe.Last(), 0.5f);
    EXPECT_TRUE(tween->Step(2000));
    EXPECT_EQ(probe.Last(), 1.0f);
    EXPECT_TRUE(tween->Step(2100));
    tween->Finish();
    EXPECT_EQ(probe.completions, 1);
    EXPECT_EQ(probe.values.size(), 3u) << "a finished tween no longer writes";
}

// Frames at the times in the first column; the second is the value written (from, eased, or the end), with the
// tween's params in the fixture row. Covers delay, repeat, yoyo, loop delay and jumps past the end.
TEST(TTween, TimelineTable) {
    struct TRow {
        const char* what;
        TTweenParams params;
        std::vector<std::pair<uint32_t, float>> frames;
        bool finishedAtEnd;
    };
    // Overrides the four timing fields on a copy, so each row starts from the same base.
    auto with = [](TTweenParams p, int delay, int repeat, int yoyo, int loopDelay) {
        p.delay = delay;
        p.repeat = repeat;
        p.yoyo = yoyo;
        p.loopDelay = loopDelay;
        return p;
    };
    const TTweenParams base = Linear(0, 100, 1000);
    // Worked numbers: with repeat 1, the first run starts at 10 and ends at 1010, where 0 is the
    // second run's from, and 1260 is 250 ms into that run, giving 25. In the jump row, 5000 is
    // more than a run past the end, so the second run starts at 5000 + 200 and holds 0 until then;
    // 5700 is then half-way.
    const std::vector<TRow> rows = {
        {"delay holds from", with(base, 500, 0, 0, 0), {{10, 0}, {400, 0}, {510, 0}, {1010, 50}, {1510, 100}}, true},
        {"repeat 1 runs twice", with(base, 0, 1, 0, 0), {{10, 0}, {510, 50}, {1010, 0}, {1510, 50}, {2010, 100}}, true},
        {"overshoot kept within one run",
         with(base, 0, 1, 0, 0),
         {{10, 0}, {1260, 25}, {2009, 99.9f}, {2010, 100}},
         true},
        {"yoyo 1 goes there and back, ends at from",
         with(base, 0, 0, 1, 0),
         {{10, 0}, {510, 50}, {1010, 100}, {1510, 50}, {2010, 0}},
         true},
        {"loop delay pauses at the new run's from",
         with(base, 0, 1, 0, 300),
         {{10, 0}, {1010, 0}, {1310, 0}, {1810, 50}, {2310, 100}},
         true},
        {"jump past more than a run restarts at now + loop delay",
         with(base, 0, 1, 0, 200),
         {{10, 0}, {5000, 0}, {5200, 0}, {5700, 50}, {6200, 100}},
         true},
        {"endless yoyo keeps swinging",
         with(base, 0, 0, -1, 0),
         {{10, 0}, {1010, 100}, {1510, 50}, {2010, 0}, {2510, 50}, {50010, 100}},
         false},
        {"zero duration ends the frame after the start", Linear(3, 7, 0), {{10, 3}, {11, 7}}, true},
        {"negative delay counts as none", with(base, -5000, 0, 0, 0), {{0, 0}, {500, 50}}, false},
    };
    // Each row gets a fresh probe, and finished keeps only the return of the row's last Step.
    for (const TRow& row : rows) {
        TProbe probe;
        auto tween = probe.Make(row.params);
        bool finished = false;
        for (auto [now, value] : row.frames) {
            finished = tween->Step(now);
            EXPECT_NEAR(probe.Last(), value, 1e-4) << row.what << " at " << now;
        }
        EXPECT_EQ(finished, row.finishedAtEnd) << row.what;
        // The completion has run once exactly when Step reported the end, and never otherwise.
        EXPECT_EQ(probe.completions, finished ? 1 : 0) << row.what;
    }
}

// A start fixed at time 0 must still count as a start: the step at 50 is half of 100 ms, not a
// fresh start.
TEST(TTween, ClockAtZeroStartsOnce) {
    TProbe probe;
    auto tween = probe.Make(Linear(0, 100, 100));
    tween->Step(0);
    tween->Step(50);
    EXPECT_EQ(probe.Last(), 50.0f) << "a start at time 0 is still a start";
}

// The end value Finish writes depends on the reversals still to come. If an odd number of swings
// is left, the run ends at from (yoyo 1 gives 0, yoyo 3 after one swing gives 0). If an even
// number is left, it ends at to (yoyo 2 gives 100). An endless yoyo finishes at to.
TEST(TTween, FinishEndValue) {
    struct TCase {
        int repeat, yoyo, swingsDone;
        float expected;
    };
    // swingsDone: completed reversals before Finish (each at a frame after one full run).
    for (TCase c : {TCase{0, 0, 0, 100}, TCase{0, 1, 0, 0}, TCase{0, 2, 0, 100}, TCase{0, 3, 1, 0}, TCase{0, 2, 1, 100},
                    TCase{0, -1, 0, 100}, TCase{2, 1, 0, 0}}) {
        TProbe probe;
        TTweenParams p = Linear(0, 100, 1000);
        p.repeat = c.repeat;
        p.yoyo = c.yoyo;
        auto tween = probe.Make(p);
        tween->Step(1);
        // Each step lands exactly on a run boundary, 1001, 2001 and so on, so each one completes
        // one swing.
        for (int i = 0; i < c.swingsDone; ++i)
            tween->Step(1 + 1000 * uint32_t(i + 1));
        tween->Finish();
        EXPECT_EQ(probe.Last(), c.expected) << c.repeat << "/" << c.yoyo << "/" << c.swingsDone;
        EXPECT_EQ(probe.completions, 1);
        // After Finish, any later Step reports done.
        EXPECT_TRUE(tween->Step(100000));
    }
}

// Stop after the write at 501 keeps 50 as the last value; the Finish that follows neither writes
// nor completes, so only 0 and 50 were written.
TEST(TTween, StopLeavesPropertyAndSkipsCompletion) {
    TProbe probe;
    auto tween = probe.Make(Linear(0, 100, 1000));
    tween->Step(1);
    tween->Step(501);
    tween->Stop();
    tween->Finish();
    EXPECT_TRUE(tween->Step(2000));
    EXPECT_EQ(probe.values.size(), 2u);
    EXPECT_EQ(probe.completions, 0);
}

// Three tweens write into one vector in this order: 0 then -2 for -2.5, 0 then 2 for 2.5, and 0
// then INT_MAX for 1e30, which is past the int range.
TEST(TTween, IntTargetsTruncateTowardZeroAndClamp) {
    std::vector<int> got;
    auto make = [&](double from, double to) {
        return TTween<int>(Linear(from, to, 1000), [&](int v) { got.push_back(v); });
    };
    auto down = make(0, -10);
    down.Step(1);
    down.Step(251); // -2.5
    auto up = make(0, 10);
    up.Step(1);
    up.Step(251); // 2.5
    auto huge = make(0, 1e30);
    huge.Step(1);
    huge.Step(1001);
    EXPECT_EQ(got, (std::vector<int>{0, -2, 0, 2, 0, INT_MAX}));
}

// The first tween starts at 100 and ends at 600. In that same Step the second writes its from of
// 200 and takes 600 as its start, so 850 gives 250 and 1100 ends the queue.
TEST(CTweenQueue, NextTweenStartsInTheFrameThePreviousEnds) {
    TProbe first, second;
    CTweenQueue queue;
    queue.Append(first.Make(Linear(0, 100, 500)));
    queue.Append(second.Make(Linear(200, 300, 500)));
    EXPECT_FALSE(queue.Step(100));
    EXPECT_TRUE(second.values.empty());
    EXPECT_FALSE(queue.Step(600));
    EXPECT_EQ(first.Last(), 100.0f);
    EXPECT_EQ(first.completions, 1);
    EXPECT_EQ(second.Last(), 200.0f) << "second starts in the same frame";
    EXPECT_FALSE(queue.Step(850));
    EXPECT_EQ(second.Last(), 250.0f);
    EXPECT_TRUE(queue.Step(1100));
    EXPECT_EQ(second.completions, 1);
    EXPECT_TRUE(queue.Step(1200));
}

// Finish runs every remaining completion in append order and empties the queue. Stop empties it
// with no completions, even for tweens not yet started.
TEST(CTweenQueue, FinishAndStopReachEveryQueuedTweenInOrder) {
    std::vector<int> order;
    auto make = [&](int tag) {
        return std::make_unique<TTween<float>>(
            Linear(0, 1, 100), [](float) {}, [&order, tag] { order.push_back(tag); });
    };
    CTweenQueue queue;
    for (int tag : {1, 2, 3})
        queue.Append(make(tag));
    queue.Step(10);
    queue.Finish();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_TRUE(queue.Step(20));

    order.clear();
    for (int tag : {1, 2})
        queue.Append(make(tag));
    queue.Stop();
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(queue.IsEmpty());
}

// A completion of the running tween that ends its own group (an event handler or Lua stopping the tweenset it
// belongs to): the rest of the group is stopped or finished, the queue reports itself done, and nothing touches the
// tween whose completion is still running.
TEST(CTweenQueue, ACompletionMayStopOrFinishItsOwnQueue) {
    // Runs the same scenario once with the completion stopping the queue and once with it
    // finishing the queue.
    for (bool finish : {false, true}) {
        TProbe second, third;
        CTweenQueue queue;
        int firstCompletions = 0;
        queue.Append(std::make_unique<TTween<float>>(Linear(0, 1, 100), [](float) {}, [&] {
            ++firstCompletions;
            if (finish)
                queue.Finish();
            else
                queue.Stop();
        }));
        queue.Append(second.Make(Linear(10, 20, 100)));
        queue.Append(third.Make(Linear(30, 40, 100)));
        EXPECT_FALSE(queue.Step(1)) << finish;
        // The first tween ends at 101, and its own completion empties the queue during that Step,
        // so this Step already reports the queue done.
        EXPECT_TRUE(queue.Step(101)) << finish;
        EXPECT_EQ(firstCompletions, 1) << finish;
        EXPECT_TRUE(queue.IsEmpty()) << finish;
        EXPECT_EQ(second.completions, finish ? 1 : 0) << finish;
        EXPECT_EQ(third.completions, finish ? 1 : 0) << finish;
        EXPECT_EQ(third.Last(), finish ? 40.0f : -999.0f) << finish;
        EXPECT_TRUE(queue.Step(201)) << finish;
    }
}

// Ids are assigned 0, 1, 2 in order of registration, including the one registered from inside a
// completion.
TEST(CTweenRegistry, StepAllDestroysFinishedAndDefersRegistrationsFromCompletions) {
    CTweenRegistry registry;
    TProbe a, late;
    int lateId = -1;
    auto first = std::make_unique<TTween<float>>(
        Linear(0, 10, 100), [&a](float v) { a.values.push_back(v); },
        [&] { lateId = registry.RegisterTween(late.Make(Linear(5, 6, 100))); });
    EXPECT_EQ(registry.RegisterTween(std::move(first)), 0);
    EXPECT_EQ(registry.RegisterTween(a.Make(Linear(0, 1, 1000))), 1);
    registry.StepAll(10);
    // Tween 0 is removed after this pass, and the pending tween 2 moves to the active set, which
    // leaves two active.
    registry.StepAll(110); // tween 0 ends; its completion registers a tween mid-pass
    EXPECT_EQ(lateId, 2);
    EXPECT_TRUE(late.values.empty()) << "registered during the pass: not stepped in it";
    EXPECT_EQ(registry.GetActiveCount(), 2u);
    EXPECT_EQ(registry.GetPendingCount(), 0u);
    EXPECT_EQ(registry.Find(0), nullptr);
    registry.StepAll(120);
    EXPECT_EQ(late.Last(), 5.0f);
}

// Ids here are a = 0, self = 1 and a + 2 = 2. The completion of 1 finishes 0, already stepped in
// the pass, and 2, still ahead in it.
TEST(CTweenRegistry, ACompletionMayFinishTweensOnEitherSideOfItInThePass) {
    CTweenRegistry registry;
    TProbe before, after;
    const int a = registry.RegisterTween(before.Make(Linear(0, 10, 1000)));
    int self = -1;
    self = registry.RegisterTween(std::make_unique<TTween<float>>(
        Linear(0, 1, 10), [](float) {},
        [&] {
            registry.FinishTween(self);  // already done in this pass: not found, nothing happens
            registry.FinishTween(a);     // stepped earlier in the pass
            registry.FinishTween(a + 2); // not yet stepped in the pass
        }));
    registry.RegisterTween(after.Make(Linear(0, 20, 1000)));
    registry.StepAll(1);
    registry.StepAll(11);
    EXPECT_EQ(before.Last(), 10.0f);
    EXPECT_EQ(after.Last(), 20.0f);
    EXPECT_EQ(before.completions + after.completions, 2);
    // Tween 2 was finished before its turn and leaves in this pass. Tween 0 had already been
    // stepped, so it stays until the next pass.
    EXPECT_EQ(registry.GetActiveCount(), 1u); // `a` was stepped before it finished: it leaves in the next pass
    registry.StepAll(12);
    EXPECT_EQ(registry.GetActiveCount(), 0u);
    EXPECT_EQ(registry.Find(a), nullptr);
}

// FinishTween and StopTween must also reach tweens that are still pending. A StepAll called from
// inside a completion must do nothing.
TEST(CTweenRegistry, FinishAndStopFindPendingTweens) {
    CTweenRegistry registry;
    TProbe pendingProbe, stoppedProbe;
    int pending = -1, stopped = -1;
    registry.RegisterTween(std::make_unique<TTween<float>>(
        Linear(0, 1, 0), [](float) {},
        [&] {
            pending = registry.RegisterTween(pendingProbe.Make(Linear(0, 40, 1000)));
            stopped = registry.RegisterTween(stoppedProbe.Make(Linear(0, 40, 1000)));
            registry.FinishTween(pending); // lives in the pending map right now
            registry.StopTween(stopped);
            registry.StepAll(999); // re-entrant pass is ignored
        }));
    registry.StepAll(1);
    // The zero-length tween ends here, and its completion registers, finishes and stops the two
    // new tweens.
    registry.StepAll(2);
    EXPECT_EQ(pendingProbe.Last(), 40.0f);
    EXPECT_EQ(pendingProbe.completions, 1);
    EXPECT_TRUE(stoppedProbe.values.empty());
    EXPECT_EQ(stoppedProbe.completions, 0);
    registry.StepAll(3);
    EXPECT_EQ(registry.GetActiveCount(), 0u);
    // An id that was never handed out is ignored.
    registry.FinishTween(12345); // unknown ids are ignored
}

} // namespace
} // namespace orvinta
