/*
 * Tests layer hit testing, pointer events, dragging, removal of a layer during a pass, and when a
 * mask is accepted. Each layer is built without a renderer and shares a CPointerState with the
 * test. The test sets the pointer's position and its pressed, held and released flags, then calls
 * Update, which runs the hit test and fires the handlers against that state. Dragging changes the
 * layer's position during Update, and CommitDirty is called after it.
 */
#include <gtest/gtest.h>

#include "DisplayTestUtil.h"
#include "display/tree/COrvintaLayer.h"

namespace orvinta {
namespace {

using test::MakeSurface;
using test::SetPixel;

// Hit runs Update with the identity matrix before asking HitTest, so the answer reflects the
// current pointer position and transform.
struct TFixture {
    std::shared_ptr<CPointerState> pointer = std::make_shared<CPointerState>();
    std::shared_ptr<CLayer> layer = std::make_shared<CLayer>(nullptr, pointer);

    void At(float x, float y) { pointer->position = {x, y}; }
    bool Hit() {
        layer->Update(CMatrix2D(), 1.0f);
        return layer->HitTest();
    }
};

// A pixel is hit when its alpha is at least the threshold: alpha 127 misses at 128 and hits at
// 127, and alpha 0 hits only at threshold 0. Position 9.5 becomes local -0.5 and lands in column
// 0, while 9.4 stays left of the layer. Column 4 and row 2 equal the width and height, so they
// miss even at threshold 0.
TEST(LayerHitTest, AlphaThresholdAndEdges) {
    TFixture f;
    auto s = MakeSurface(4, 2, kFormatBgra, 0xFF000000);
    SetPixel(*s, 1, 0, 0x7F112233); // alpha 127
    SetPixel(*s, 2, 0, 0x80112233); // alpha 128
    SetPixel(*s, 3, 0, 0x00112233); // alpha 0
    f.layer->SetSurface(s);
    f.layer->SetLeft(10);
    f.layer->SetTop(20);
    struct TCase {
        float x, y;
        int threshold;
        bool hit;
    } cases[] = {
        {11, 20, 128, false}, {12, 20, 128, true}, {11, 20, 127, true}, {13, 20, 0, true},
        {13, 20, 1, false},   {10, 21, 255, true}, {14, 20, 0, false},  // the pixel right of the last column (lx =
                                                                        // width)
        {9.4f, 20, 0, false}, {10, 22, 0, false},  {9.5f, 20, 0, true}, // (x + 0.5) maps to the pixel
    };
    for (const TCase& c : cases) {
        f.At(c.x, c.y);
        f.layer->SetClickableThreshold(c.threshold);
        EXPECT_EQ(f.Hit(), c.hit) << c.x << "," << c.y << " threshold " << c.threshold;
    }
}

// Local (1, 2) under the clip is surface (5, 6), the only opaque pixel; local (2, 2) lies outside
// the 2-pixel width.
TEST(LayerHitTest, ClipScaleAndOpaqueSurfaces) {
    TFixture f;
    auto s = MakeSurface(8, 8, kFormatBgra, 0x00000000);
    SetPixel(*s, 5, 6, 0xFF0000FF);
    f.layer->SetSurface(s);
    f.layer->SetClickableThreshold(1);
    // Clip: local (0, 0) is surface (4, 4); the layer is 2 x 3 pixels.
    f.layer->SetClip(TRect<float>(4, 4, 2, 3));
    EXPECT_FLOAT_EQ(f.layer->GetWidth(), 2);
    f.At(1, 2);
    EXPECT_TRUE(f.Hit());
    f.At(2, 2);
    EXPECT_FALSE(f.Hit());
    // Scaled by 3: screen (3..5, 6..8) is local (1, 2).
    f.layer->SetXScale(3);
    f.layer->SetYScale(3);
    f.At(5, 8);
    EXPECT_TRUE(f.Hit());
    // At scale 3, x = 2 maps to local column 0, which is surface column 4, a transparent pixel.
    f.At(2, 8);
    EXPECT_FALSE(f.Hit());

    // The fourth byte of an opaque surface is not alpha.
    auto opaque = MakeSurface(2, 2, kFormatBgrx, 0x00FFFFFF);
    f.layer->SetSurface(opaque);
    f.layer->SetClip(TRect<float>());
    f.layer->SetXScale(1);
    f.layer->SetYScale(1);
    f.layer->SetClickableThreshold(255);
    f.At(1, 1);
    EXPECT_TRUE(f.Hit());
    // No surface: nothing to hit.
    f.layer->SetSurface(nullptr);
    EXPECT_FALSE(f.Hit());
}

TEST(LayerEvents, ClickRolloverRolloutFireOnTransitions) {
    TFixture f;
    f.layer->SetSurface(MakeSurface(4, 4, kFormatBgra, 0xFF000000));
    std::vector<std::string> log;
    f.layer->SetEventHandler(kEventClick, [&] { log.push_back("click"); });
    f.layer->SetEventHandler(kEventRollover, [&] { log.push_back("over"); });
    f.layer->SetRolloutHandler([&] { log.push_back("out"); });
    auto frame = [&](float x, bool released) {
        f.At(x, 1);
        f.pointer->released = released;
        f.layer->Update(CMatrix2D(), 1.0f);
    };
    // Outside (x = 8 on a 4-wide layer) nothing fires; moving inside fires rollover, a release
    // inside fires click, and a release outside fires only rollout. So click needs the release to
    // happen over the layer.
    frame(8, false);
    frame(1, false);
    frame(2, true);
    frame(2, false);
    frame(9, true);
    EXPECT_EQ(log, (std::vector<std::string>{"over", "click", "out"}));
    log.clear();
    // With click disabled, the release inside gives only the rollover from re-entering.
    f.layer->SetEventEnabled(kEventClick, 0);
    frame(1, true);
    EXPECT_EQ(log, std::vector<std::string>{"over"});
}

TEST(LayerEvents, DraggingFollowsThePointerInsideTheAreaAndEndsOnRelease) {
    TFixture f;
    f.layer->SetSurface(MakeSurface(10, 10, kFormatBgra, 0xFF000000));
    f.layer->SetDraggable(true);
    // The area bounds the layer's left and top, not the pointer: left may run from 0 to 50 and top
    // from 0 to 5.
    f.layer->SetDragArea(TRect<float>::FromEdges(0, 0, 50, 5));
    std::vector<std::string> log;
    for (int kind : {kEventDragIn, kEventDrag, kEventDragOut})
        f.layer->SetEventHandler(kind, [&log, kind] { log.push_back(std::to_string(kind)); });
    f.layer->SetEventHandler(kEventClick, [&] { log.push_back("click"); });
    auto frame = [&](float x, float y, bool pressed, bool held, bool released) {
        f.At(x, y);
        f.pointer->pressed = pressed;
        f.pointer->held = held;
        f.pointer->released = released;
        f.layer->Update(CMatrix2D(), 1.0f);
        f.layer->CommitDirty();
    };
    frame(5, 5, true, true, false);   // press inside: drag starts
    // The layer moves by the pointer's change since the press, (20, 4), so left becomes 20 and top
    // 4.
    frame(25, 9, false, true, false); // moves by (20, 4); y clamped to 5
    EXPECT_FLOAT_EQ(f.layer->GetLeft(), 20);
    EXPECT_FLOAT_EQ(f.layer->GetTop(), 4);
    // A move of 90 would put left at 90, so it is clamped to 50.
    frame(95, 9, false, true, false); // x clamped to the area's right edge
    EXPECT_FLOAT_EQ(f.layer->GetLeft(), 50);
    // The matrix drawn in this frame already shows the new position.
    EXPECT_FLOAT_EQ(f.layer->GetWorldMatrix().tx, 50);
    frame(95, 9, false, false, true); // released: dragout, no click on a draggable layer
    frame(0, 0, false, false, false);
    EXPECT_FLOAT_EQ(f.layer->GetLeft(), 50);
    // The press, the two moves and the release give four entries, the two moves logging the same
    // kind; no click is logged for the release.
    EXPECT_EQ(log, (std::vector<std::string>{"3", "4", "4", "5"}));
}

// A handler may remove its own layer (and commit) while the update pass walks the tree.
TEST(LayerEvents, AHandlerMayRemoveItsLayerDuringThePass) {
    auto pointer = std::make_shared<CPointerState>();
    auto root = std::make_shared<COrvintaLayer>(nullptr, Sjis);
    auto layer = std::make_shared<CLayer>(nullptr, pointer);
    layer->SetSurface(MakeSurface(4, 4, kFormatBgra, 0xFF000000));
    ASSERT_TRUE(root->SetChild("button", layer));
    ASSERT_TRUE(root->SetChild("other", std::make_shared<CLayer>(nullptr, pointer)));
    // Commit makes the added children current before the pass runs.
    root->Commit();
    layer->SetEventHandler(kEventClick, [&] {
        (void)root->SetChild("button", nullptr);
        (void)root->SetChild("other", nullptr);
        root->Commit();
    });
    std::weak_ptr<CLayer> weak = layer;
    // After this reset only the tree holds the layer, so weak expiring shows that the removal
    // inside the handler released it during the pass.
    layer.reset();
    pointer->position = {1, 1};
    pointer->released = true;
    root->Update(CMatrix2D(), 1.0f);
    EXPECT_TRUE(root->GetForeChildren().empty());
    EXPECT_TRUE(weak.expired());
}

// A mask is kept only when the layer already has a colour surface (BGRA or BGRX) and the mask is
// Grey8 of the same size. Any other mask is dropped.
TEST(LayerMask, AcceptedOnlyForSameSizedGreyMasksOnColourSurfaces) {
    struct TCase {
        int surfaceFormat, maskFormat, maskWidth;
        bool accepted;
    } cases[] = {
        {kFormatBgra, kFormatGrey8, 4, true},   {kFormatBgrx, kFormatGrey8, 4, true},
        {kFormatGrey8, kFormatGrey8, 4, false}, {kFormatBgra, kFormatBgra, 4, false},
        {kFormatBgra, kFormatGrey8, 5, false},
    };
    for (const TCase& c : cases) {
        CLayer layer(nullptr);
        layer.SetSurface(MakeSurface(4, 4, c.surfaceFormat, 0));
        layer.SetMask(MakeSurface(c.maskWidth, 4, c.maskFormat, 0));
        EXPECT_EQ(layer.GetMask() != nullptr, c.accepted) << c.surfaceFormat << " " << c.maskFormat;
    }
    CLayer layer(nullptr);
    layer.SetMask(MakeSurface(4, 4, kFormatGrey8, 0)); // no surface yet
    EXPECT_EQ(layer.GetMask(), nullptr);
    layer.SetSurface(MakeSurface(4, 4, kFormatBgra, 0));
    layer.SetMask(MakeSurface(4, 4, kFormatGrey8, 0));
    ASSERT_NE(layer.GetMask(), nullptr);
    // Even a surface of the same size and format drops the mask; the mask has to be set again
    // after each SetSurface.
    layer.SetSurface(MakeSurface(4, 4, kFormatBgra, 0)); // a new surface drops the mask
    EXPECT_EQ(layer.GetMask(), nullptr);
}

} // namespace
} // namespace orvinta
