/*
 * Exercises the animation layer, which shows one of several frame layers chosen by a timeline read
 * from an injected clock. TTimeline drives one animation with a clock the test sets and names each
 * frame by a letter. Each check then reads which frame Advance chose at a given elapsed time. The
 * tests cover loop counts, jumps across many runs, degenerate timelines, a clock at zero or
 * wrapping, the appearance dirty bit and restart, drawing inside a scene through the software
 * renderer, and Clone.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DisplayTestUtil.h"
#include "display/tree/CAnimationLayer.h"
#include "display/tree/CScene.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

using test::MakeSurface;

// An animation on a clock the test sets, with frames named by the colour they show.
struct TTimeline {
    // The clock value the animation reads through its lambda; the tests set it before each
    // Advance.
    uint32_t now = 0;
    // The lambda holds this, so a TTimeline must stay where it was built while its animation runs;
    // the tests only use it as a local and never copy it.
    std::shared_ptr<CAnimationLayer> animation = std::make_shared<CAnimationLayer>([this] { return now; });
    // Maps each frame layer's address to its letter, so At can turn GetCurrentFrame back into a
    // name.
    std::map<const ILayer*, char> names;

    std::shared_ptr<ILayer> Frame(char name) {
        auto layer = std::make_shared<CLayer>(nullptr);
        // The letter's code doubles as the fill value, so each frame also differs in its pixels.
        layer->SetSurface(MakeSurface(4, 4, kFormatBgrx, static_cast<uint32_t>(name)));
        names[layer.get()] = name;
        return layer;
    }
    // Frames a (0 ms), b (100 ms), c (200 ms), end marker at 300 ms.
    void BuildAbc(std::optional<int> loops) {
        animation->SetFirstFrame(Frame('a'));
        animation->SetFrame(Frame('b'), 100);
        animation->SetFrame(Frame('c'), 200);
        // A null layer at 300 ms ends the timeline, which makes each run 300 ms long.
        animation->SetFrame(nullptr, 300);
        // With nullopt no loop count is set, which the cases below treat as looping forever.
        if (loops)
            animation->SetLoopCount(*loops);
    }
    // The frame shown at time t (the animation started at time 1000).
    char At(uint32_t t) {
        // The first call, At(0), sets the clock to 1000 and starts the timeline there; later
        // values of t are elapsed time since that start.
        now = 1000 + t;
        animation->Advance();
        std::shared_ptr<ILayer> frame = animation->GetCurrentFrame();
        // '-' means there is no current frame, as when an end marker holds the first slot.
        return frame ? names[frame.get()] : '-';
    }
};

TEST(AnimationAdvance, LoopCountsDecideHowOftenTheTimelinePlays) {
    struct TCase {
        std::optional<int> loops;
        std::vector<std::pair<uint32_t, char>> frames; // elapsed ms since the first Advance -> frame shown
        const char* what;
    };
    // A time t falls at t mod 300 within its run. With loop 2, 450 is 150 ms into the second run
    // and shows 'b'; from 900 the third run has ended and the last real frame 'c' stays. With no
    // count, 3100 = 10 * 300 + 100 shows 'b'.
    const TCase cases[] = {
        {0,
         {{0, 'a'}, {99, 'a'}, {100, 'b'}, {199, 'b'}, {200, 'c'}, {299, 'c'}, {300, 'c'}, {5000, 'c'}},
         "loop 0 plays once and stays on the last frame"},
        {2,
         {{0, 'a'},
          {150, 'b'},
          {300, 'a'},
          {450, 'b'},
          {600, 'a'},
          {750, 'b'},
          {899, 'c'},
          {900, 'c'},
          {901, 'c'},
          {100000, 'c'}},
         "loop 2 plays three times in all and stops on the last frame"},
        {std::nullopt,
         {{0, 'a'}, {250, 'c'}, {300, 'a'}, {3000, 'a'}, {3100, 'b'}, {299999, 'c'}, {300000, 'a'}},
         "no loop count loops forever"},
        {-5, {{0, 'a'}, {400, 'b'}, {3750, 'b'}}, "any negative count loops forever"},
    };
    // A fresh TTimeline per case, so loops used up in one case never reach the next.
    for (const TCase& c : cases) {
        TTimeline t;
        t.BuildAbc(c.loops);
        for (auto [elapsed, expected] : c.frames)
            EXPECT_EQ(t.At(elapsed), expected) << c.what << " at " << elapsed << " ms";
    }
}

TEST(AnimationAdvance, JumpsOverManyRunsCountLoopsLikeSingleSteps) {
    // Reaching 650 ms in one step must leave the same state as walking there frame by frame.
    TTimeline stepped, jumped;
    stepped.BuildAbc(5);
    jumped.BuildAbc(5);
    for (uint32_t t = 0; t <= 650; t += 16)
        stepped.At(t);
    // The stepped loop stops at 640, so this call brings it to exactly 650 like the jump.
    stepped.At(650);
    // Starts the jumped timeline at 1000, so its next call covers 650 ms in a single Advance.
    jumped.At(0);
    EXPECT_EQ(jumped.At(650), stepped.At(650));
    // 650 = 2 * 300 + 50: starting from 5, the restarts at 300 and 600 leave 3, whether they
    // happen one by one or in one step.
    EXPECT_EQ(jumped.animation->GetLoopCount(), 3);
    EXPECT_EQ(stepped.animation->GetLoopCount(), 3);
}

TEST(AnimationAdvance, TimelineEdgesStopInsteadOfSpinning) {
    {
        TTimeline t; // no end marker: the last frame stays
        t.animation->SetFirstFrame(t.Frame('a'));
        t.animation->SetFrame(t.Frame('b'), 50);
        EXPECT_EQ(t.At(0), 'a');
        EXPECT_EQ(t.At(60), 'b');
        EXPECT_EQ(t.At(1000000), 'b');
        // No frame lies after 'b', so there is nothing left for Advance to wait for.
        EXPECT_FALSE(t.animation->HasNextFrame());
    }
    {
        TTimeline t; // end markers at 0 ms (replacing the first frame) and 100 ms, looping forever
        t.animation->SetFirstFrame(t.Frame('a'));
        t.animation->SetFrame(t.Frame('b'), 50);
        // A null at 0 ms replaces the first frame, so the timeline begins on an end marker.
        t.animation->SetFrame(nullptr, 0);
        EXPECT_EQ(t.At(0), '-');
        EXPECT_EQ(t.At(60), 'b');
        t.animation->SetFrame(nullptr, 100);
        EXPECT_EQ(t.At(4000000000u), '-') << "restarts onto the end marker at 0, which cannot restart again";
    }
    {
        TTimeline t; // a 1 ms timeline and a clock billions of ms later
        t.animation->SetFirstFrame(t.Frame('a'));
        // With a 1 ms run, 4000000000 ms later is a whole number of runs, so 'a' shows; the call
        // must return rather than spin through the gap.
        t.animation->SetFrame(nullptr, 1);
        EXPECT_EQ(t.At(0), 'a');
        EXPECT_EQ(t.At(4000000000u), 'a');
    }
    {
        TTimeline t; // the end marker before a frame hides that frame
        t.BuildAbc(0);
        // 'd' at 400 ms lies after the end marker at 300, so with loop 0 the animation stops on
        // 'c' and never reaches 'd'.
        t.animation->SetFrame(t.Frame('d'), 400);
        EXPECT_EQ(t.At(0), 'a');
        EXPECT_EQ(t.At(450), 'c');
    }
}

TEST(AnimationAdvance, ClockReadingZeroAndWrappingClockStillStartTheTimeline) {
    TTimeline t;
    t.BuildAbc(std::nullopt);
    // A clock reading of 0 at the first Advance still counts as the start, so 120 ms later shows
    // 'b'.
    t.now = 0;
    t.animation->Advance();
    t.now = 120;
    t.animation->Advance();
    EXPECT_EQ(t.names[t.animation->GetCurrentFrame().get()], 'b');

    TTimeline w; // started just before the 32-bit clock wraps
    w.BuildAbc(std::nullopt);
    w.now = 0xFFFFFFF0u;
    w.animation->Advance();
    // The unsigned sum wraps to 194, but the elapsed time of 210 ms is measured across the wrap
    // and lands on 'c'.
    w.now = 0xFFFFFFF0u + 210; // wrapped
    w.animation->Advance();
    EXPECT_EQ(w.names[w.animation->GetCurrentFrame().get()], 'c');
}

TEST(AnimationAdvance, FrameChangesMarkAppearanceDirtyAndRestartResets) {
    TTimeline t;
    t.BuildAbc(std::nullopt);
    t.At(0);
    t.animation->CommitDirty();
    t.animation->Render(CMatrix2D(), 1.0f, true); // consumes the initial bits
    // Committing and MarkDrawn make the current state the drawn one, so IsChangedSinceDraw reports
    // only later changes.
    t.animation->CommitDirty();
    t.animation->MarkDrawn();
    EXPECT_FALSE(t.animation->IsChangedSinceDraw());
    t.At(50);
    EXPECT_FALSE(t.animation->IsChangedSinceDraw()) << "no frame change, nothing to redraw";
    // At 150 ms the frame switches from 'a' to 'b', which sets kDirtyAppearance.
    t.At(150);
    EXPECT_TRUE(t.animation->GetDirty() & kDirtyAppearance);
    EXPECT_TRUE(t.animation->IsChangedSinceDraw());

    // SetFirstFrame after SetLoopCount(0) leaves only 'z' in the timeline and the loop count at
    // -1, so 'z' shows at any later time.
    t.animation->SetLoopCount(0);
    t.animation->SetFirstFrame(t.Frame('z'));
    EXPECT_EQ(t.animation->GetLoopCount(), -1);
    EXPECT_EQ(t.animation->GetTimeline().size(), 1u);
    EXPECT_EQ(t.At(5000), 'z');
}

// An animation wrapped in a layer of the tree draws its current frame, and the frame changes with the clock.
TEST(AnimationDraw, SceneShowsTheCurrentFrameAtTheAnimationsPosition) {
    CMemoryWindow window{32, 16};
    auto renderer = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(renderer->Initialize(&window));
    CScene::InstallLayerFactory(*renderer, nullptr);
    auto root = std::make_shared<COrvintaLayer>(renderer, Sjis);
    CScene scene(renderer, root);

    uint32_t now = 500;
    auto animation = std::make_shared<CAnimationLayer>([&now] { return now; });
    auto frame = [&](uint32_t colour) {
        std::shared_ptr<ILayer> layer = renderer->CreateLayer();
        layer->SetSurface(MakeSurface(8, 8, kFormatBgrx, colour));
        return layer;
    };
    animation->SetFirstFrame(frame(0xFF0000));
    animation->SetFrame(frame(0x00FF00), 100);
    animation->SetFrame(nullptr, 200);
    // Left 10 puts the 8-pixel frame at x 10..17: pixel 12 lies inside it and pixel 4 lies left of
    // it.
    animation->SetLeft(10);
    auto wrapper = std::make_shared<COrvintaLayer>(renderer, Sjis);
    wrapper->SetObjectContent(animation);
    ASSERT_TRUE(root->SetChild("anim", wrapper));
    root->Commit();

    auto pixel = [&](int x, int y) { return *window.GetImage()->GetPixel({x, y}) & 0xFFFFFF; };
    struct TStep {
        uint32_t now;
        uint32_t colour;
    };
    // Against the 200 ms run started at 500, these give red at 0 and 99 ms, green at 100, red
    // again at the restart at 200, and green at 316 (316 mod 200 = 116).
    for (TStep step : {TStep{500, 0xFF0000}, TStep{599, 0xFF0000}, TStep{600, 0x00FF00}, TStep{700, 0xFF0000},
                       TStep{816, 0x00FF00}}) {
        now = step.now;
        scene.Frame(true);
        EXPECT_EQ(pixel(12, 4), step.colour) << "at " << step.now;
        EXPECT_EQ(pixel(4, 4), 0u) << "left of the animation at " << step.now;
    }
    // The wrapper's width matches the 8-pixel frame surfaces.
    EXPECT_EQ(wrapper->GetWidth(), 8);
}

TEST(AnimationDraw, CloneSharesFramesAndPlayingPosition) {
    TTimeline t;
    t.BuildAbc(1);
    t.At(0);
    t.At(350);
    // At 350 ms with loop 1, the restart at 300 has used the one loop, so the copy must show loop
    // count 0 and hold the same frame object.
    auto copy = std::dynamic_pointer_cast<CAnimationLayer>(t.animation->Clone(true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetCurrentFrame(), t.animation->GetCurrentFrame());
    EXPECT_EQ(copy->GetLoopCount(), 0);
    EXPECT_EQ(copy->GetTimeline().size(), 4u);
    // Clone(false) gives an animation with an empty timeline.
    auto fresh = std::dynamic_pointer_cast<CAnimationLayer>(t.animation->Clone(false));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->GetTimeline().empty());
}

} // namespace
} // namespace orvinta
