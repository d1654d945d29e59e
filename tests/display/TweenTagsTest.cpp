// The tween tags run by the engine over in-memory scenarios, with the registry stepped after each engine step as
// the frame loop does. Expected values come from the linear equation b + c * t / d at chosen instants.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/tree/CScene.h"
#include "display/tags/TweenTags.h"
#include "engine/EngineFixture.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

constexpr char kLayerNotFound[] = "指定されたレイヤーが見つかりません。";

class TweenTags : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetTextMode(Utf8); // log lines arrive as UTF-8
        m_renderer = std::make_shared<CSoftwareRenderer>();
        CScene::InstallLayerFactory(*m_renderer, std::make_shared<CPointerState>());
        m_registry = std::make_shared<CTweenRegistry>();
        auto services = std::make_shared<TLayerServices>();
        services->tweens = m_registry;
        m_root = std::make_shared<COrvintaLayer>(m_renderer, Utf8, services);
        // The scene holds the named display objects ("~key" ids), as in the program.
        m_scene = std::make_unique<CScene>(m_renderer, m_root);
        m_layers = std::make_unique<CLayerTags>(*m_engine, m_renderer, m_root, m_scene.get(), services);
        RegisterLayerTags(m_engine->GetTagTable(), *m_layers);
        m_tweens = std::make_unique<CTweenTags>(*m_engine, *m_layers, m_registry);
        RegisterTweenTags(m_engine->GetTagTable(), *m_tweens);
        m_tweens->SetEventSink([this](const CScriptBlock& block) { m_events.push_back(block); });
    }

    void TearDown() override {
        m_tweens.reset();
        m_layers.reset();
        m_scene.reset();
        m_root.reset();
        EngineFixture::TearDown();
    }

    // Boots the script at `now` (one frame). The first script is main.iet; later ones get new names, since the
    // engine keeps every script it loaded.
    void Start(const std::string& script, uint32_t now = 1000) {
        const std::string name = m_starts++ == 0 ? "main.iet" : "s" + std::to_string(m_starts) + ".iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", name);
        m_files[name] = script;
        ASSERT_FALSE(m_engine->Reset(false));
        FrameAt(now);
    }
    // One frame at `now`: the engine step, then the tween registry, as the scene frame does.
    void FrameAt(uint32_t now) {
        m_engine->Step(now);
        m_tweens->Step();
    }

    std::shared_ptr<ILayer> Layer(const std::string& id) { return m_root->Find(id); }
    const std::vector<CScriptBlock>& Record(const std::string& id) { return m_layers->GetRecords()[id]; }

    std::shared_ptr<CSoftwareRenderer> m_renderer;
    std::shared_ptr<CTweenRegistry> m_registry;
    std::shared_ptr<COrvintaLayer> m_root;
    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<CLayerTags> m_layers;
    std::unique_ptr<CTweenTags> m_tweens;
    std::vector<CScriptBlock> m_events;
    int m_starts = 0;
};

TEST_F(TweenTags, EachPropertyScalesItsValuesAndFollowsTheClock) {
    struct TCase {
        const char* param;
        float (IDisplayObject::*get)() const;
        float atStart, atHalf, atEnd; // at the tag, 500 ms later, 1000 ms later
    };
    // from=40 to=240 time=1000 delay=200: the value holds 40 for the delay, then runs linearly.
    const TCase cases[] = {
        {"left", &IDisplayObject::GetLeft, 40, 40 + 200 * 0.3f, 240},
        {"top", &IDisplayObject::GetTop, 40, 40 + 200 * 0.3f, 240},
        {"alpha", &IDisplayObject::GetAlpha, 40 / 255.0f, (40 + 200 * 0.3f) / 255.0f, 240 / 255.0f},
        {"xscale", &IDisplayObject::GetXScale, 0.4f, (40 + 200 * 0.3f) / 100.0f, 2.4f},
        {"yscale", &IDisplayObject::GetYScale, 0.4f, (40 + 200 * 0.3f) / 100.0f, 2.4f},
        {"rotate", &IDisplayObject::GetRotate, 40, 40 + 200 * 0.3f, 240},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.param);
        Start(std::string("[lyc id=a width=4 height=4 color=ffffff][lytween id=a param=") + c.param +
              " from=40 to=240 time=1000 delay=200][stop]");
        std::shared_ptr<ILayer> a = Layer("a");
        ASSERT_TRUE(a);
        EXPECT_FLOAT_EQ((*a.*c.get)(), c.atStart);
        FrameAt(1200); // end of the delay
        EXPECT_FLOAT_EQ((*a.*c.get)(), c.atStart);
        FrameAt(1500);
        EXPECT_FLOAT_EQ((*a.*c.get)(), c.atHalf);
        FrameAt(2200);
        EXPECT_FLOAT_EQ((*a.*c.get)(), c.atEnd);
        EXPECT_EQ(m_registry->GetActiveCount(), 0u);
    }
}

TEST_F(TweenTags, AlphaFadeIsHalfWayAtHalfTimeAndParameterFallbacksApply) {
    // msec stands in for time, repeat for loop; ease picks the curve (out_quad at half time: 3/4 of the way).
    Start("[lyc id=a width=4 height=4 color=ffffff][lyc id=b width=4 height=4 color=ffffff]"
          "[lyc id=c width=4 height=4 color=ffffff]"
          "[lytween id=a param=alpha from=0 to=255 time=1000]"
          "[lytween id=b param=left to=100 msec=200 repeat=1]"
          "[lytween id=c param=top from=0 to=100 time=1000 ease=easeout_quad][stop]");
    FrameAt(1100);
    EXPECT_FLOAT_EQ(Layer("b")->GetLeft(), 50.0f); // a missing from counts as 0
    FrameAt(1500);
    EXPECT_FLOAT_EQ(Layer("a")->GetAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(Layer("c")->GetTop(), 75.0f);
    // b's first run ended at 1200; a frame more than one run past it starts the repeat afresh.
    EXPECT_FLOAT_EQ(Layer("b")->GetLeft(), 0.0f);
    FrameAt(1600);
    EXPECT_FLOAT_EQ(Layer("b")->GetLeft(), 50.0f);
    FrameAt(1700);
    EXPECT_FLOAT_EQ(Layer("b")->GetLeft(), 100.0f);
    EXPECT_EQ(m_registry->GetActiveCount(), 2u); // a and c still run
}

TEST_F(TweenTags, SyncWaitsForTheTweenAndResumesTheFrameAfterItEnds) {
    // A linear move of 600 ms: 100 px per 100 ms.
    Start("[lyc id=a width=4 height=4 color=ffffff]\n"
          "[lytween id=a param=left from=0 to=600 time=600 sync=1]\n"
          "[debugprint level=1 data=after]\n"
          "[stop]\n");
    EXPECT_EQ(Status(), EStatus::Waiting);
    for (uint32_t now = 1100; now < 1600; now += 100) {
        FrameAt(now);
        EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), float(now - 1000)) << now;
        EXPECT_EQ(LogCount("after"), 0) << now;
    }
    FrameAt(1600); // the tween ends in the update pass of this frame
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 600.0f);
    EXPECT_EQ(LogCount("after"), 0);
    FrameAt(1617);
    EXPECT_EQ(LogCount("main.iet(3): after\n"), 1) << m_log;
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(TweenTags, SyncOnAnEndlessTweenDoesNotFreezeTheScenario) {
    Start("[lyc id=a width=4 height=4 color=ffffff]\n"
          "[lytween id=a param=left from=0 to=10 time=100 loop=-1 sync=1]\n"
          "[debugprint level=1 data=after]\n"
          "[stop]\n");
    EXPECT_EQ(LogCount("main.iet(3): after\n"), 1) << m_log;
    EXPECT_EQ(LogCount("sync is ignored for an endless tween"), 1) << m_log;
}

TEST_F(TweenTags, ASyncWaitEndsWhenItsTweenIsStoppedInstead) {
    Start("[lyc id=a width=4 height=4 color=ffffff]\n"
          "[lytween id=a param=left from=0 to=600 time=600 sync=1]\n"
          "[debugprint level=1 data=after]\n"
          "[stop]\n");
    FrameAt(1100);
    dynamic_cast<COrvintaLayer&>(*Layer("a")).StopTweens();
    FrameAt(1117); // the stopped tween leaves the registry in this frame's pass
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 100.0f);
    FrameAt(1133);
    EXPECT_EQ(LogCount("main.iet(3): after\n"), 1) << m_log;
}

TEST_F(TweenTags, TweensetRunsItsTweensOneAfterAnotherAsOneRegisteredTween) {
    Start("[lyc id=a width=4 height=4 color=ffffff][lyc id=b width=4 height=4 color=ffffff]\n"
          "[lyprop id=b top=7]\n"
          "[tweenset]\n"
          "[lytween id=a param=left from=0 to=500 time=500]\n"
          "[lytween id=b param=top from=0 to=50 time=500 sync=1]\n"
          "[/tweenset]\n"
          "[debugprint level=1 data=after]\n"
          "[stop]\n");
    // Inside a group nothing is set at once, and the group's sync waits from /tweenset on.
    EXPECT_FLOAT_EQ(Layer("b")->GetTop(), 7.0f);
    EXPECT_EQ(Status(), EStatus::Waiting);
    ASSERT_EQ(m_registry->GetActiveCount(), 1u);
    const auto* a = dynamic_cast<COrvintaLayer*>(Layer("a").get());
    const auto* b = dynamic_cast<COrvintaLayer*>(Layer("b").get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetTweens(), b->GetTweens());
    EXPECT_EQ(a->GetTweens().size(), 1u);

    FrameAt(1250);
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 250.0f);
    EXPECT_FLOAT_EQ(Layer("b")->GetTop(), 7.0f);
    FrameAt(1500); // the first ends and the second starts in the same frame
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 500.0f);
    EXPECT_FLOAT_EQ(Layer("b")->GetTop(), 0.0f);
    FrameAt(1750);
    EXPECT_FLOAT_EQ(Layer("b")->GetTop(), 25.0f);
    EXPECT_EQ(LogCount("after"), 0);
    FrameAt(2000);
    FrameAt(2017);
    EXPECT_FLOAT_EQ(Layer("b")->GetTop(), 50.0f);
    EXPECT_EQ(LogCount("main.iet(7): after\n"), 1) << m_log;
}

TEST_F(TweenTags, LayerRecordsHoldTheFinalValueOrTheTagItself) {
    struct TCase {
        const char* tween;
        const char* recorded; // the record entry the tag adds
    };
    const TCase cases[] = {
        {"param=left from=1 to=9 time=10", "[lyprop id=\"a\" left=\"9\"]"},
        {"param=alpha from=1 to=9 time=10 loop=2", "[lyprop alpha=\"9\" id=\"a\"]"},
        {"param=top from=1 to=9 time=10 yoyo=1", "[lyprop id=\"a\" top=\"1\"]"},
        {"param=top from=1 to=9 time=10 yoyo=2", "[lyprop id=\"a\" top=\"9\"]"},
        {"param=top to=9 time=10 yoyo=3", "[lyprop id=\"a\" top=\"0\"]"},
        // yoyo is read only when neither loop nor repeat is given
        {"param=top from=1 to=9 time=10 loop=0 repeat=5 yoyo=1", "[lyprop id=\"a\" top=\"9\"]"},
        {"param=left from=1 to=9 time=10 loop=-1", nullptr},
        {"param=left from=1 to=9 time=10 yoyo=-1", nullptr},
        {"param=left from=1 to=9 time=10 repeat=-3", nullptr},
        {"param=left from=1 to=9 time=10 delete=1", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tween);
        Start(std::string("[lyc id=a width=4 height=4 color=ffffff][lytween id=a ") + c.tween + "][stop]");
        const std::vector<CScriptBlock>& record = Record("a");
        ASSERT_EQ(record.size(), 2u);
        if (c.recorded) {
            EXPECT_EQ(record[1].GetTagText(), c.recorded);
        } else {
            EXPECT_EQ(record[1].GetName(), "lytween");
            EXPECT_EQ(record[1].GetParameter("param"), "left");
        }
    }

    // Replayed tags (a save being restored) leave the records alone; lytweendel drops the lytween entries.
    Start("[lyc id=a width=4 height=4 color=ffffff][lytween id=a param=left to=9 time=10 loop=-1]"
          "[lytween id=a param=top to=9 time=10][stop]");
    m_engine->ExecuteTag(true, CScriptBlock("lytween", {{"id", "a"}, {"param", "left"}, {"to", "5"}}));
    ASSERT_EQ(Record("a").size(), 3u);
    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "a"}}));
    ASSERT_EQ(Record("a").size(), 2u);
    EXPECT_EQ(Record("a")[1].GetTagText(), "[lyprop id=\"a\" top=\"9\"]");
}

TEST_F(TweenTags, LytweendelFinishesEveryTweenAndRunsItsCompletion) {
    Start("[lyc id=a width=4 height=4 color=ffffff][lyc id=b width=4 height=4 color=ffffff]\n"
          "[lytween id=a param=left from=0 to=100 time=1000 yoyo=1]\n"
          "[lytween id=a param=top from=0 to=100 time=1000 loop=-1]\n"
          "[lytween id=b param=left from=0 to=100 time=1000 delete=1]\n"
          "[lytween id=! param=top from=0 to=30 time=1000 label=*done file=next.iet]\n"
          "[stop]\n");
    FrameAt(1500);
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 50.0f);
    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "a"}}));
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 0.0f); // one reversal still to come ends where the run started
    EXPECT_FLOAT_EQ(Layer("a")->GetTop(), 100.0f);
    EXPECT_TRUE(dynamic_cast<COrvintaLayer*>(Layer("a").get())->GetTweens().empty());
    FrameAt(1600);
    EXPECT_FLOAT_EQ(Layer("a")->GetTop(), 100.0f);

    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "b"}}));
    EXPECT_FALSE(Layer("b"));
    EXPECT_EQ(m_layers->GetRecords().count("b"), 0u);

    EXPECT_TRUE(m_events.empty());
    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "!"}}));
    EXPECT_FLOAT_EQ(m_root->GetTop(), 30.0f);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].GetName(), "lytween");
    EXPECT_EQ(m_events[0].GetParameter("label"), "*done");
    EXPECT_EQ(m_events[0].GetParameter("file"), "next.iet");

    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "nosuch"}}));
    m_engine->ExecuteTag(false, CScriptBlock("lytween", {{"id", "nosuch"}, {"param", "left"}}));
    EXPECT_EQ(LogCount(kLayerNotFound), 2) << m_log;
}

TEST_F(TweenTags, CompletionEventsArriveOnlyWithoutSyncOrDelete) {
    // Through the layer tags' sink, where fired lyevent tags go, when the tween tags have no sink of their own.
    m_tweens->SetEventSink(nullptr);
    std::vector<int> kinds;
    m_layers->SetEventSink([&](int kind, bool, const CScriptBlock& block) {
        kinds.push_back(kind);
        m_events.push_back(block);
    });
    Start("[lyc id=a width=4 height=4 color=ffffff][lyc id=b width=4 height=4 color=ffffff]\n"
          "[lyc id=c width=4 height=4 color=ffffff]\n"
          "[lytween id=a param=left to=10 time=100 handler=onmoved]\n"
          "[lytween id=b param=left to=10 time=100 label=*x delete=1]\n"
          "[lytween id=c param=left to=10 time=300 label=*y sync=1]\n"
          "[stop]\n");
    FrameAt(1099);
    EXPECT_TRUE(m_events.empty());
    FrameAt(1100);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].GetParameter("handler"), "onmoved");
    EXPECT_EQ(kinds, std::vector<int>{-1});
    EXPECT_FALSE(Layer("b"));
    FrameAt(1300);
    FrameAt(1317);
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(TweenTags, DeleteSparesALayerThatReplacedTheTweenedOne) {
    Start("[lyc id=a width=4 height=4 color=ffffff][lytween id=a param=left to=10 time=100 delete=1]\n"
          "[lyc id=a width=8 height=8 color=ff0000][lyprop id=a top=3][stop]\n");
    FrameAt(1200);
    ASSERT_TRUE(Layer("a"));
    EXPECT_FLOAT_EQ(Layer("a")->GetTop(), 3.0f);
    EXPECT_FLOAT_EQ(Layer("a")->GetLeft(), 0.0f); // the old tween's setter no longer reaches anything
    EXPECT_EQ(Record("a").size(), 2u);
}

TEST_F(TweenTags, NamedObjectTweensAreFinishedByTheirKey) {
    auto named = std::make_shared<COrvintaLayer>(m_renderer, Utf8);
    m_scene->AddObject(CScene::kMessageLayers, named, "win");
    Start("[lytween id=~win param=alpha from=0 to=255 time=1000][stop]");
    FrameAt(1250);
    EXPECT_FLOAT_EQ(named->GetAlpha(), 0.25f);
    m_engine->ExecuteTag(false, CScriptBlock("lytweendel", {{"id", "~win"}}));
    EXPECT_FLOAT_EQ(named->GetAlpha(), 1.0f);
    EXPECT_TRUE(m_tweens->GetNamedTweens().empty());
}

TEST_F(TweenTags, NamedObjectsOfTheSceneAreFoundByTheirKey) {
    // Top-level objects of either registry added with a key are "~" ids; unnamed ones and removed ones are not.
    auto message = std::make_shared<COrvintaLayer>(m_renderer, Utf8);
    auto overlay = std::make_shared<COrvintaLayer>(m_renderer, Utf8);
    auto unnamed = std::make_shared<COrvintaLayer>(m_renderer, Utf8);
    m_scene->AddObject(CScene::kMessageLayers, message, "message0");
    m_scene->AddObject(CScene::kTopLevel, overlay, "menu");
    m_scene->AddObject(CScene::kTopLevel, unnamed);
    Start("[lyprop id=~message0 left=12 alpha=128][lyprop id=~menu top=7][lyprop id=~ top=3][stop]");
    EXPECT_FLOAT_EQ(message->GetLeft(), 12.0f);
    EXPECT_NEAR(message->GetAlpha(), 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(overlay->GetTop(), 7.0f);
    EXPECT_FLOAT_EQ(unnamed->GetTop(), 0.0f);
    EXPECT_EQ(LogCount("指定されたレイヤーが見つかりません。"), 1) << m_log;
    m_scene->RemoveObject(CScene::kTopLevel, overlay.get());
    m_log.clear();
    Start("[lyprop id=~menu top=9][lytween id=~menu param=left to=5 time=100][stop]");
    EXPECT_FLOAT_EQ(overlay->GetTop(), 7.0f);
    EXPECT_EQ(LogCount("指定されたレイヤーが見つかりません。"), 2) << m_log;
}

} // namespace
} // namespace orvinta
