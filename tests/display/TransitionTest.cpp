// The `trans` tag run by the engine over in-memory scenarios, drawn by the software renderer into memory. Each
// frame is the engine step, the tween registry pass and the scene frame, as the frame loop does; the clock is set
// by the test. Expected pixels come from the blend equation of normal layers, D + floor(A * (S - D) / 256) (A =
// layer opacity byte or mask alpha), and the mask alpha from the mask equation, both written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DisplayTestUtil.h"
#include "display/tree/CScene.h"
#include "display/tween/CTweenRegistry.h"
#include "display/tags/LayerTags.h"
#include "display/tags/TransTags.h"
#include "engine/EngineFixture.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

using test::MakeSurface;

constexpr int kW = 40;
constexpr int kH = 24;
constexpr char kRuleNotLoaded[] = "エクスターナルトランジション用のルール画像が読み込めません。";
constexpr char kRuleNotGrey[] =
    "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";

// One channel of a normal-mode blend with weight a (0..255); a = 0 leaves the destination.
int Blend(int d, int s, int a) {
    return a == 0 ? d : d + static_cast<int>(std::floor(a * (s - d) / 256.0));
}
uint32_t BlendPixel(uint32_t d, uint32_t s, int a) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= uint32_t(Blend(int(d >> (8 * c) & 0xFF), int(s >> (8 * c) & 0xFF), a)) << (8 * c);
    return out;
}
int MaskEquation(int r, int vague, int step) {
    if (r <= step - vague)
        return 255;
    if (r < step + vague)
        return static_cast<int>(std::floor((step + vague - r) * 256.0 / (2.0 * vague)));
    return 0;
}

class Transition : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetTextMode(Utf8); // log lines arrive as UTF-8
        ASSERT_FALSE(m_renderer->Initialize(&m_window));
        CScene::InstallLayerFactory(*m_renderer, std::make_shared<CPointerState>());
        auto services = std::make_shared<TLayerServices>();
        services->tweens = m_registry;
        m_root = std::make_shared<COrvintaLayer>(m_renderer, Utf8, services);
        m_scene = std::make_unique<CScene>(m_renderer, m_root);
        m_layers = std::make_unique<CLayerTags>(*m_engine, m_renderer, m_root, m_scene.get(), services);
        RegisterLayerTags(m_engine->GetTagTable(), *m_layers);
        m_trans = std::make_unique<CTransTags>(*m_engine, *m_layers, m_registry, kW, kH);
        RegisterTransTags(m_engine->GetTagTable(), *m_trans);
        m_trans->SetImageLoader([this](const std::string& name) -> std::shared_ptr<ISurface> {
            auto it = m_images.find(name);
            return it == m_images.end() ? nullptr : it->second;
        });
    }
    void TearDown() override {
        m_trans.reset();
        m_layers.reset();
        m_scene.reset();
        m_root.reset();
        EngineFixture::TearDown();
    }

    // Boots the script and runs its first frame at time `now`. Each start uses a new file name, since the engine
    // keeps every script it loaded.
    void Start(const std::string& script, uint32_t now, int debugSkipTarget = 0) {
        const std::string name = "s" + std::to_string(++m_starts) + ".iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", name);
        m_files[name] = script;
        ASSERT_FALSE(m_engine->Reset(false));
        m_engine->SetDebugSkipTarget(debugSkipTarget);
        FrameAt(now);
    }
    void FrameAt(uint32_t now) {
        m_engine->Step(now);
        m_registry->StepAll(now);
        m_scene->Frame(true);
    }
    uint32_t Pixel(int x, int y) const { return *m_window.GetImage()->GetPixel({x, y}) & 0xFFFFFF; }

    // A blue page shown, a red page waiting on the back page, then the transition tag.
    static std::string Scene(const std::string& trans) {
        return "[lyc id=bg width=40 height=24 color=0000FF][flip]\n"
               "[lyc id=bg width=40 height=24 color=FF0000]\n" +
               trans + "\n[var name=t.after data=1]\n[stop]\n";
    }

    CMemoryWindow m_window{kW, kH};
    std::shared_ptr<CSoftwareRenderer> m_renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CTweenRegistry> m_registry = std::make_shared<CTweenRegistry>();
    std::shared_ptr<COrvintaLayer> m_root;
    std::unique_ptr<CScene> m_scene;
    std::unique_ptr<CLayerTags> m_layers;
    std::unique_ptr<CTransTags> m_trans;
    std::map<std::string, std::shared_ptr<ISurface>> m_images;
    int m_starts = 0;
};

TEST_F(Transition, CrossfadeBlendsTheCapturedBackPageThenCommitsAndResumes) {
    Start(Scene("[trans type=1 time=1000]"), 1000);
    EXPECT_EQ(Status(), EStatus::TransWait);
    EXPECT_EQ(Pixel(3, 3), 0x0000FFu); // alpha 0
    struct TStep {
        uint32_t now;
        int f; // floor(alpha * 255 + 0.5)
    };
    for (TStep s : {TStep{1250, 64}, TStep{1500, 128}, TStep{1999, 255}}) {
        FrameAt(s.now);
        EXPECT_EQ(Pixel(3, 3), s.f == 255 ? 0xFF0000u : BlendPixel(0x0000FF, 0xFF0000, s.f)) << s.now;
        EXPECT_EQ(Pixel(kW - 1, kH - 1), Pixel(3, 3));
    }
    EXPECT_EQ(Var("t.after"), "");
    FrameAt(2000); // the tween ends: commit, resume in the next frame
    EXPECT_EQ(m_trans->GetTransition()->GetState(), CTransition::kNone);
    EXPECT_FALSE(m_scene->IsTransitionRunning());
    EXPECT_EQ(Pixel(3, 3), 0xFF0000u);
    EXPECT_EQ(Status(), EStatus::Running);
    FrameAt(2016);
    EXPECT_EQ(Var("t.after"), "1");
    EXPECT_EQ(Pixel(3, 3), 0xFF0000u);
}

TEST_F(Transition, RuleTransitionTilesTheRuleAndFollowsTheMaskEquation) {
    // A 5 x 3 rule, tiled over the 40 x 24 screen.
    const uint8_t tile[3][5] = {{0, 64, 100, 127, 128}, {150, 192, 255, 32, 96}, {160, 200, 1, 126, 190}};
    auto rule = MakeSurface(5, 3, kFormatGrey8, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            rule->GetRow(y)[x] = tile[y][x];
    m_images["rule"] = rule;
    Start(Scene("[trans type=2 rule=rule vague=64 time=1000]"), 1000);
    EXPECT_EQ(Status(), EStatus::TransWait);
    // step = trunc(-64 + 383 * t / 1000) at t = 0, 250, 500.
    for (auto [now, step] : {std::pair{1000u, -64}, std::pair{1250u, 31}, std::pair{1500u, 127}}) {
        if (now != 1000)
            FrameAt(now);
        EXPECT_EQ(m_trans->GetTransition()->GetStep(), step);
        for (int y = 0; y < kH; y += 1) {
            for (int x = 0; x < kW; x += 3) {
                const int a = MaskEquation(tile[y % 3][x % 5], 64, step);
                ASSERT_EQ(Pixel(x, y), BlendPixel(0x0000FF, 0xFF0000, a)) << now << " " << x << "," << y;
            }
        }
    }
    FrameAt(2000);
    EXPECT_EQ(Pixel(7, 5), 0xFF0000u);
    EXPECT_EQ(m_trans->GetTransition()->GetLayer()->GetMask(), nullptr);
    FrameAt(2016);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(Transition, RuleOfScreenSizeIsTakenLargerOneCroppedSmallerOneTiled) {
    for (auto [w, h] : {std::pair{kW, kH}, std::pair{kW + 9, kH + 5}, std::pair{7, 5}}) {
        auto rule = MakeSurface(w, h, kFormatGrey8, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                rule->GetRow(y)[x] = static_cast<uint8_t>(x * 3 + y * 11);
        const std::shared_ptr<CTransition>& t = m_trans->GetTransition();
        ASSERT_EQ(t->StartRule(rule, 8, 100, nullptr), CTransition::EStartError::None) << w;
        const std::shared_ptr<const ISurface>& screen = t->GetRuleSurface();
        ASSERT_EQ(screen->GetWidth(), kW);
        ASSERT_EQ(screen->GetHeight(), kH);
        EXPECT_EQ(screen == rule, w == kW && h == kH) << w;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(*screen->GetPixel({x, y}), uint32_t((x % w) * 3 + (y % h) * 11) & 0xFF) << w;
        t->Stop();
    }
}

// Rule images come from the surface cache, which hands every user the same surface. A smaller rule tiled after a
// screen-sized one goes into the transition's own surface: the screen-sized image keeps its pixels, and a later
// transition with it shows its own pattern.
TEST_F(Transition, TilingARuleNeverWritesAnEarlierRuleImage) {
    auto wide = MakeSurface(kW, kH, kFormatGrey8, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wide->GetRow(y)[x] = static_cast<uint8_t>(x * 5 + y);
    const std::vector<uint8_t> before(wide->GetRow(0), wide->GetRow(0) + kW * kH);
    auto small = MakeSurface(3, 2, kFormatGrey8, 0xC8);
    const std::shared_ptr<CTransition>& t = m_trans->GetTransition();
    for (const std::shared_ptr<CSurface>& rule : {wide, small, small, wide}) {
        ASSERT_EQ(t->StartRule(rule, 8, 100, nullptr), CTransition::EStartError::None);
        FrameAt(1000);
        EXPECT_EQ(std::vector<uint8_t>(wide->GetRow(0), wide->GetRow(0) + kW * kH), before);
        const std::shared_ptr<const ISurface>& screen = t->GetRuleSurface();
        EXPECT_EQ(*screen->GetPixel({kW - 1, kH - 1}), rule == wide ? before.back() : 0xC8u);
        t->Stop();
    }
}

TEST_F(Transition, RuleImageFailuresAreReportedAndStartNothing) {
    m_images["colour"] = MakeSurface(4, 4, kFormatBgrx, 0x808080);
    const std::pair<const char*, const char*> cases[] = {{"missing", kRuleNotLoaded}, {"colour", kRuleNotGrey}};
    for (auto [name, message] : cases) {
        m_log.clear();
        Start(Scene(std::string("[trans type=2 rule=") + name + " vague=8 time=500]"), 1000);
        EXPECT_EQ(LogCount(message), 1) << name << "\n" << m_log;
        EXPECT_FALSE(m_scene->IsTransitionRunning()) << name;
        EXPECT_EQ(Var("t.after"), "1") << name;    // the scenario went on in the same frame
        EXPECT_EQ(Pixel(0, 0), 0x0000FFu) << name; // the back page is still waiting
    }
}

TEST_F(Transition, ClickCutsTheWaitShortUnlessInputIsZero) {
    Start(Scene("[trans type=1 time=1000]"), 1000);
    FrameAt(1100);
    m_input->Trigger(0);
    FrameAt(1116);
    EXPECT_EQ(Var("s.clickskip"), "1");
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_FALSE(m_scene->IsTransitionRunning());
    FrameAt(1132);
    EXPECT_EQ(Var("t.after"), "1");

    Start(Scene("[trans type=1 time=1000 input=0]"), 1000);
    EXPECT_EQ(Status(), EStatus::Waiting);
    m_input->Trigger(0);
    FrameAt(1100);
    EXPECT_TRUE(m_scene->IsTransitionRunning());
    FrameAt(2000);
    FrameAt(2016);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(Transition, ImmediateAndZeroTimeTransitionsShowTheBackPageAndResume) {
    Start(Scene("[trans type=0]"), 1000);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(Var("t.after"), "");
    FrameAt(1016);
    EXPECT_EQ(Var("t.after"), "1");

    // time 0: the first tween step only sets the start value; the next frame completes.
    Start(Scene("[trans type=1 time=0]"), 1000);
    EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
    FrameAt(1016);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    FrameAt(1032);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(Transition, FlipStopsARunningRuleTransitionAndReleasesTheWait) {
    m_images["rule"] = MakeSurface(kW, kH, kFormatGrey8, 100);
    Start(Scene("[trans type=2 rule=rule vague=16 time=1000 input=0]"), 1000);
    FrameAt(1500);
    const std::shared_ptr<ILayer> layer = m_trans->GetTransition()->GetLayer();
    EXPECT_NE(layer->GetMask(), nullptr);
    TagFlip(*m_layers, CScriptBlock(), false);
    int vague = 0, step = 0;
    layer->GetMaskTransition(vague, step);
    EXPECT_EQ(layer->GetMask(), nullptr);
    EXPECT_EQ(vague, -1);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(m_trans->GetTransition()->GetState(), CTransition::kNone);
    FrameAt(1516);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    FrameAt(1532);
    EXPECT_EQ(Var("t.after"), "1");
    // The stopped tween never completes later.
    FrameAt(3000);
    EXPECT_EQ(m_registry->GetActiveCount(), 0u);
}

TEST_F(Transition, BackPageChangedDuringTheTransitionIsCapturedAgain) {
    Start(Scene("[trans type=1 time=1000 input=0]"), 1000);
    FrameAt(1500);
    EXPECT_EQ(Pixel(0, 0), BlendPixel(0x0000FF, 0xFF0000, 128));
    std::shared_ptr<ILayer> green = m_renderer->CreateLayer();
    green->SetSurface(MakeSurface(kW, kH, kFormatBgrx, 0x00FF00));
    ASSERT_TRUE(m_root->SetChild("top", std::make_shared<COrvintaLayer>(m_renderer, Utf8)));
    std::static_pointer_cast<COrvintaLayer>(m_root->Find("top"))->SetLayerContent(green);
    FrameAt(1500);
    EXPECT_EQ(Pixel(0, 0), BlendPixel(0x0000FF, 0x00FF00, 128));
}

TEST_F(Transition, DebugSkipLeavesTransNothingToDo) {
    Start(Scene("[trans type=1 time=1000]"), 1000, 1000);
    EXPECT_FALSE(m_scene->IsTransitionRunning());
    EXPECT_EQ(Var("t.after"), "1");
}

// An image layer with a mask draws with the mask alpha while its mask transition runs (vague >= 0), scaled or
// not, and ignores the mask otherwise.
TEST(LayerMaskTransition, AlphaOnUnscaledAndScaledDraws) {
    CMemoryWindow window{16, 8};
    auto renderer = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(renderer->Initialize(&window));
    CScene::InstallLayerFactory(*renderer, nullptr);
    auto root = std::make_shared<COrvintaLayer>(renderer, Sjis);
    CScene scene(renderer, root);
    std::shared_ptr<ILayer> back = renderer->CreateLayer();
    back->SetSurface(MakeSurface(16, 8, kFormatBgrx, 0x0000FF));
    std::shared_ptr<ILayer> image = renderer->CreateLayer();
    image->SetSurface(MakeSurface(8, 4, kFormatBgrx, 0xFF0000));
    auto mask = MakeSurface(8, 4, kFormatGrey8, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            mask->GetRow(y)[x] = static_cast<uint8_t>(x * 32 + y * 8);
    image->SetMask(mask);
    ASSERT_EQ(image->GetMask(), mask);
    for (const char* id : {"a", "b"}) {
        ASSERT_TRUE(root->SetChild(id, std::make_shared<COrvintaLayer>(renderer, Sjis)));
    }
    std::static_pointer_cast<COrvintaLayer>(root->Find("a"))->SetLayerContent(back);
    std::static_pointer_cast<COrvintaLayer>(root->Find("b"))->SetLayerContent(image);
    root->Commit();
    auto pixel = [&](int x, int y) { return *window.GetImage()->GetPixel({x, y}) & 0xFFFFFF; };

    image->SetMaskTransition(40, 100);
    scene.Frame(true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(pixel(x, y), BlendPixel(0x0000FF, 0xFF0000, MaskEquation(x * 32 + y * 8, 40, 100))) << x;
    auto* result = dynamic_cast<CLayer*>(image.get())->GetMaskResult().get();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result->GetPixel({2, 1}), uint32_t(MaskEquation(72, 40, 100)));

    // Scaled 2x about the origin: the resampler takes the mask alpha; the pixel centred on source (1, 1)
    // and one fully transparent pixel show it.
    image->SetXScale(2.0f);
    image->SetYScale(2.0f);
    image->SetMaskTransition(0, 40);
    scene.Frame(true);
    EXPECT_EQ(pixel(2, 2), BlendPixel(0x0000FF, 0xFF0000, 255)); // rule 40 <= 40
    EXPECT_EQ(pixel(14, 6), 0x0000FFu);                          // rule 224 + 24 > 40

    // No mask transition: the mask is not applied.
    image->SetMaskTransition(-1, 0);
    scene.Frame(true);
    EXPECT_EQ(pixel(14, 6), 0xFF0000u);
}

} // namespace
} // namespace orvinta
