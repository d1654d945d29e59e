#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "DisplayTestUtil.h"
#include "display/tree/CScene.h"
#include "render/soft/CSoftwareRenderer.h"

namespace orvinta {
namespace {

using test::MakeSurface;
using test::SetPixel;

// A scene over the software renderer presenting into memory.
struct TSceneRig {
    CMemoryWindow window{64, 48};
    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CPointerState> pointer = std::make_shared<CPointerState>();
    std::shared_ptr<COrvintaLayer> root;
    std::unique_ptr<CScene> scene;

    TSceneRig() {
        EXPECT_FALSE(renderer->Initialize(&window));
        CScene::InstallLayerFactory(*renderer, pointer);
        root = std::make_shared<COrvintaLayer>(renderer, Sjis);
        scene = std::make_unique<CScene>(renderer, root);
    }
    std::shared_ptr<ILayer> Image(int w, int h, int format, uint32_t colour) {
        std::shared_ptr<ILayer> layer = renderer->CreateLayer();
        layer->SetSurface(MakeSurface(w, h, format, colour));
        return layer;
    }
    uint32_t Pixel(int x, int y) const { return *window.GetImage()->GetPixel({x, y}) & 0xFFFFFF; }
};

// The same scenario played on two scenes, one drawing every frame and one skipping frames in which nothing
// changed, must show identical images after every frame.
TEST(SceneIdle, SkippingUnchangedFramesIsPixelIdenticalToDrawingEveryFrame) {
    TSceneRig every;
    TSceneRig idle;
    struct TState {
        std::shared_ptr<ILayer> sprite, hidden, keyed, member;
        std::shared_ptr<CSurface> spriteSurface;
    };
    auto build = [](TSceneRig& r, TState& s) {
        (void)r.root->SetChild("0", r.Image(40, 48, kFormatBgrx, 0x204060)); // leaves part of the screen bare
        s.spriteSurface = MakeSurface(8, 8, kFormatBgra, 0x80FF8000);
        s.sprite = r.renderer->CreateLayer();
        s.sprite->SetSurface(s.spriteSurface);
        s.sprite->SetLeft(5);
        (void)r.root->SetChild("5", s.sprite);
        s.hidden = r.Image(6, 6, kFormatBgra, 0xFF00FF00);
        s.hidden->SetVisible(false);
        (void)r.root->SetChild("7", s.hidden);
        s.keyed = r.Image(6, 6, kFormatBgrx, 0x0000FF);
        s.keyed->SetTop(30);
        (void)r.root->SetChild("8", s.keyed);
        s.member = r.Image(10, 10, kFormatBgra, 0xFFFFFFFF);
        (void)r.root->SetChild("g.m", s.member);
        (void)r.root->SetChild("g.n", r.Image(10, 10, kFormatBgrx, 0x00FF00));
        auto group = std::dynamic_pointer_cast<CLayerSet>(r.root->Find("g"));
        group->Find("n")->SetLeft(5);
        group->SetLeft(30);
        group->SetTop(20);
        group->SetAlpha(0.5f);
        group->SetIntermediateRender(true);
        r.root->Commit();
    };
    std::function<void(TSceneRig&, TState&)> steps[30];
    steps[0] = build;
    steps[3] = [](TSceneRig&, TState& s) { s.sprite->SetLeft(50); };    // over the bare part
    steps[5] = [](TSceneRig&, TState& s) { s.hidden->SetAlpha(0.3f); }; // invisible: no visible change
    steps[7] = [](TSceneRig&, TState& s) { s.hidden->SetVisible(true); };
    steps[9] = [](TSceneRig&, TState& s) { s.member->SetAlpha(0.25f); }; // inside the intermediate group
    steps[11] = [](TSceneRig& r, TState&) { (void)r.root->SetChild("9", r.Image(4, 4, kFormatBgrx, 0xFFFFFF)); };
    steps[13] = [](TSceneRig& r, TState&) { r.root->Commit(); };
    steps[15] = [](TSceneRig&, TState& s) { s.sprite->SetXScale(0); };
    steps[17] = [](TSceneRig&, TState& s) { s.sprite->SetXScale(1); };
    steps[19] = [](TSceneRig&, TState& s) {
        s.keyed->SetColorKey(0x0000FF);
        s.keyed->SetLayerMode(kLayerModeColorKey);
    };
    steps[21] = [](TSceneRig&, TState& s) {
        SetPixel(*s.spriteSurface, 1, 1, 0xFF0000FF); // pixels changed in place, then announced
        s.sprite->SetSurface(s.spriteSurface);
    };
    steps[23] = [](TSceneRig&, TState& s) { s.sprite->SetClip(TRect<float>(2, 2, 4, 4)); };
    steps[25] = [](TSceneRig& r, TState&) { r.scene->SetScreenMatrix(CMatrix2D(1, 0, 3, 0, 1, 2)); };

    TState a, b;
    int changeFrames = 0;
    for (int frame = 0; frame < 30; ++frame) {
        if (steps[frame]) {
            steps[frame](every, a);
            steps[frame](idle, b);
            ++changeFrames;
        }
        every.scene->UpdatePass();
        every.scene->DrawPass();
        idle.scene->Frame(true);
        const CSurface* x = every.window.GetImage();
        const CSurface* y = idle.window.GetImage();
        ASSERT_TRUE(x && y);
        for (int row = 0; row < x->GetHeight(); ++row)
            ASSERT_EQ(0, std::memcmp(x->GetRow(row), y->GetRow(row), x->GetPitch()))
                << "frame " << frame << " row " << row;
    }
    EXPECT_EQ(every.window.GetPresentCount(), 30);
    // Warm-up frames plus at most one frame per change.
    EXPECT_LE(idle.window.GetPresentCount(), changeFrames + 2);
    EXPECT_GE(idle.window.GetPresentCount(), 8);
    // Idle now.
    EXPECT_FALSE(idle.scene->NeedsRedraw());
    idle.scene->Invalidate();
    EXPECT_TRUE(idle.scene->NeedsRedraw());
}

TEST(SceneDraw, AMovedLayerLeavesNoTrailOverUncoveredParts) {
    TSceneRig r;
    auto sprite = r.Image(4, 4, kFormatBgra, 0x80FFFFFF);
    (void)r.root->SetChild("s", sprite);
    r.root->Commit();
    r.scene->Frame(true);
    r.scene->Frame(true);
    sprite->SetLeft(10);
    r.scene->Frame(true);
    EXPECT_EQ(r.Pixel(1, 1), 0u);
    EXPECT_NE(r.Pixel(11, 1), 0u);
}

// Intermediate rendering makes alpha apply to the group as a whole: where two opaque members overlap, only the top
// one shows, blended once. Expected values follow the blend equations D += F(S - D) >> 8 (opaque source) and
// D += A(F(S - D) >> 8) >> 8 (source with alpha A), with F = 128 for alpha 0.5.
TEST(SceneDraw, IntermediateRenderingBlendsTheGroupOnce) {
    for (bool intermediate : {false, true}) {
        TSceneRig r;
        (void)r.root->SetChild("0", r.Image(64, 48, kFormatBgrx, 0x000000));
        (void)r.root->SetChild("g.a", r.Image(4, 4, kFormatBgrx, 0xFF0000));
        (void)r.root->SetChild("g.b", r.Image(4, 4, kFormatBgrx, 0x00FF00));
        auto group = std::dynamic_pointer_cast<CLayerSet>(r.root->Find("g"));
        group->Find("b")->SetLeft(2);
        group->SetLeft(10);
        group->SetAlpha(0.5f);
        group->SetIntermediateRender(intermediate);
        r.root->Commit();
        r.scene->Frame(true);
        const int once = intermediate ? (255 * ((128 * 255) >> 8)) >> 8 : (128 * 255) >> 8;
        EXPECT_EQ(r.Pixel(10, 0), static_cast<uint32_t>(once) << 16) << intermediate;
        const uint32_t overlap = r.Pixel(13, 0);
        EXPECT_EQ((overlap >> 8) & 0xFF, static_cast<uint32_t>(once)) << intermediate;
        if (intermediate)
            EXPECT_EQ(overlap >> 16, 0u); // the red member below does not show through
        else
            EXPECT_GT(overlap >> 16, 0u);
        EXPECT_EQ(r.Pixel(16, 0), 0u);
    }
}

// A group drawn through its intermediate surface shows what its children show when drawn directly, also when they
// are turned or mirrored: the surface must hold all the area they cover, first column and row included.
TEST(SceneDraw, IntermediateGroupHoldsTurnedAndMirroredChildrenWhole) {
    struct TCase {
        const char* what;
        void (*pose)(ILayer&);
        int covered; // pixels the child covers on screen
    };
    const TCase cases[] = {
        {"rotate 180", [](ILayer& l) { l.SetRotate(180); }, 24},
        {"rotate 90", [](ILayer& l) { l.SetRotate(90); }, 24},
        {"rotate -90", [](ILayer& l) { l.SetRotate(-90); }, 24},
        {"reversex", [](ILayer& l) { l.SetReverseX(true); }, 24},
        {"reversey", [](ILayer& l) { l.SetReverseY(true); }, 24},
        {"rotate 180 and doubled",
         [](ILayer& l) {
             l.SetRotate(180);
             l.SetXScale(2);
             l.SetYScale(2);
         },
         96},
    };
    for (const TCase& c : cases) {
        std::vector<uint32_t> shown[2];
        for (bool intermediate : {false, true}) {
            TSceneRig r;
            auto picture = MakeSurface(6, 4, kFormatBgrx, 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    SetPixel(*picture, x, y, 0xFF000080u | uint32_t(40 * x + 1) << 16 | uint32_t(60 * y + 1) << 8);
            std::shared_ptr<ILayer> child = r.renderer->CreateLayer();
            child->SetSurface(picture);
            child->SetAnchorX(3);
            child->SetAnchorY(2);
            c.pose(*child);
            ASSERT_TRUE(r.root->SetChild("g.a", child));
            auto group = std::dynamic_pointer_cast<CLayerSet>(r.root->Find("g"));
            group->SetLeft(20);
            group->SetTop(10);
            group->SetIntermediateRender(intermediate);
            r.root->Commit();
            r.scene->Frame(true);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x)
                    shown[intermediate].push_back(r.Pixel(x, y));
        }
        ASSERT_EQ(shown[0].size(), shown[1].size());
        // The group's surface (format 2) is blended once more on its way to the screen, which may take one off a
        // channel; a pixel drawn in one image and not in the other, or another colour, is a fault.
        int differing = 0;
        for (size_t i = 0; i < shown[0].size(); ++i) {
            bool same = (shown[0][i] == 0) == (shown[1][i] == 0);
            for (int k = 0; k < 24; k += 8)
                same = same && std::abs(int(shown[0][i] >> k & 0xFF) - int(shown[1][i] >> k & 0xFF)) <= 1;
            differing += !same;
        }
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_EQ(64 * 48 - std::count(shown[1].begin(), shown[1].end(), 0u), c.covered) << c.what;
    }
}

class CCaptureTransition : public ISceneTransition {
public:
    std::shared_ptr<CSurface> capture = MakeSurface(64, 48, kFormatBgrx, 0x123456);
    int draws = 0;
    std::shared_ptr<ISurface> GetCaptureSurface() override { return capture; }
    void DrawOver(const CMatrix2D&) override { ++draws; }
};

TEST(SceneDraw, ATransitionCapturesTheBackPageWhileTheForePageShows) {
    TSceneRig r;
    (void)r.root->SetChild("0", r.Image(64, 48, kFormatBgrx, 0x0000FF));
    r.root->Commit();
    (void)r.root->SetChild("0", r.Image(64, 48, kFormatBgrx, 0x00FF00));
    auto transition = std::make_shared<CCaptureTransition>();
    r.scene->SetTransition(transition);
    r.scene->Frame(true);
    r.scene->Frame(true);
    EXPECT_EQ(r.Pixel(5, 5), 0x0000FFu);
    EXPECT_EQ(*transition->capture->GetPixel({5, 5}) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(transition->draws, 2);
    r.scene->SetTransition(nullptr);
    r.root->Commit();
    r.scene->Frame(true);
    EXPECT_EQ(r.Pixel(5, 5), 0x00FF00u);
}

} // namespace
} // namespace orvinta
