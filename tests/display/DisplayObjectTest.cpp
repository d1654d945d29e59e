#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "display/tree/CDisplayObject.h"

namespace orvinta {
namespace {

// Counts the per-object work of the passes.
class CCountingObject : public CDisplayObject {
public:
    int updates = 0;
    int draws = 0;
    void OnUpdate(const CMatrix2D&, float, int) override { ++updates; }
    void OnDraw(const CMatrix2D&, float, int) override { ++draws; }
};

int Fresh(CDisplayObject& o) {
    // Consume the initial bits so that only what a setter marks remains.
    o.Update(CMatrix2D(), 1.0f);
    o.Draw(CMatrix2D(), 1.0f);
    o.CommitDirty();
    return o.GetRawDirty();
}

TEST(DisplayObjectDirty, SettersMarkTheirBitsOnlyOnChange) {
    struct TCase {
        const char* name;
        std::function<void(CDisplayObject&)> set;
        int bits;
    } cases[] = {
        {"left", [](CDisplayObject& o) { o.SetLeft(3); }, 0x01},
        {"top", [](CDisplayObject& o) { o.SetTop(3); }, 0x01},
        {"anchorx", [](CDisplayObject& o) { o.SetAnchorX(3); }, 0x01},
        {"alpha", [](CDisplayObject& o) { o.SetAlpha(0.5f); }, 0x02},
        {"xscale", [](CDisplayObject& o) { o.SetXScale(2); }, 0x05},
        {"rotate", [](CDisplayObject& o) { o.SetRotate(45); }, 0x05},
        {"reversey", [](CDisplayObject& o) { o.SetReverseY(true); }, 0x05},
        {"clip", [](CDisplayObject& o) { o.SetClip(TRect<float>(1, 1, 4, 4)); }, 0x04},
        {"colormultiply", [](CDisplayObject& o) { o.SetColorMultiply(0x808080); }, 0x04},
        {"shader", [](CDisplayObject& o) { o.SetShader("sepia"); }, 0x04},
        {"layermode 1", [](CDisplayObject& o) { o.SetLayerMode(1); }, 0x08},
        {"layermode 3", [](CDisplayObject& o) { o.SetLayerMode(3); }, 0x18},
        {"visible", [](CDisplayObject& o) { o.SetVisible(false); }, 0x20},
    };
    for (const TCase& c : cases) {
        CDisplayObject o;
        ASSERT_EQ(Fresh(o), 0) << c.name;
        c.set(o);
        EXPECT_EQ(o.GetRawDirty(), c.bits) << c.name;
        // Setting the same value again is no change.
        Fresh(o);
        o.MarkDrawn();
        c.set(o);
        EXPECT_EQ(o.GetRawDirty(), 0) << c.name;
        EXPECT_FALSE(o.IsChangedSinceDraw()) << c.name;
    }
}

TEST(DisplayObjectDirty, RotationIsStoredModulo360TowardZero) {
    struct TCase {
        float in;
        float out;
    } cases[] = {{370, 10}, {-370, -10}, {-30, -30}, {720, 0}, {359.5f, 359.5f}, {-725, -5}};
    for (const TCase& c : cases) {
        CDisplayObject o;
        o.SetRotate(c.in);
        EXPECT_FLOAT_EQ(o.GetRotate(), c.out) << c.in;
    }
}

TEST(DisplayObjectDirty, PassesConsumeTheirBitsAndCommitRemovesThem) {
    CDisplayObject o;
    EXPECT_EQ(o.GetDirty(), 0x05);
    o.Update(CMatrix2D(), 1.0f);
    o.CommitDirty();
    // The update pass rebuilds the matrix (bit 1) but draws nothing (bit 4 stays).
    EXPECT_EQ(o.GetDirty(), 0x04);
    o.SetAlpha(0.0f);
    o.Draw(CMatrix2D(), 1.0f);
    o.CommitDirty();
    // Nothing was drawn at alpha 0: bit 4 stays pending but does not count as dirty.
    EXPECT_EQ(o.GetRawDirty(), 0x04);
    EXPECT_EQ(o.GetDirty(), 0);
    o.SetAlpha(1.0f);
    o.Draw(CMatrix2D(), 1.0f);
    o.CommitDirty();
    EXPECT_EQ(o.GetDirty(), 0);
}

TEST(DisplayObjectDirty, ABitMarkedAgainAfterItWasConsumedSurvivesTheCommit) {
    CDisplayObject o;
    Fresh(o);
    o.SetLeft(10);
    o.Update(CMatrix2D(), 1.0f); // consumes bit 1
    o.SetLeft(20);               // e.g. a click handler moved it later in the same pass
    o.CommitDirty();
    EXPECT_EQ(o.GetRawDirty() & 0x01, 0x01);
    o.Draw(CMatrix2D(), 1.0f);
    EXPECT_FLOAT_EQ(o.GetWorldMatrix().tx, 20);
}

TEST(DisplayObjectRender, ParentMatrixChangesMarkPositionAndLinearChangesAppearance) {
    CDisplayObject o;
    Fresh(o);
    o.Update(CMatrix2D(1, 0, 5, 0, 1, 0), 1.0f);
    EXPECT_EQ(o.GetRawDirty(), 0x01);
    o.CommitDirty();
    EXPECT_EQ(o.GetRawDirty(), 0);
    CMatrix2D scaled(2, 0, 5, 0, 2, 0);
    o.Update(scaled, 1.0f);
    o.CommitDirty();
    EXPECT_EQ(o.GetRawDirty(), 0x04);
    // A difference below the epsilon is no change.
    CMatrix2D nudged = scaled;
    nudged.tx += 1e-8f;
    o.Draw(nudged, 1.0f);
    o.CommitDirty();
    EXPECT_EQ(o.GetRawDirty(), 0);
}

TEST(DisplayObjectRender, NonPositiveScaleOrInvisibilitySkipTheObject) {
    CCountingObject o;
    o.SetXScale(0);
    o.Update(CMatrix2D(), 1.0f);
    o.Draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(o.updates + o.draws, 0);
    o.SetXScale(1);
    o.SetYScale(-1);
    o.Draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(o.draws, 0);
    o.SetYScale(1);
    o.SetVisible(false);
    o.Update(CMatrix2D(), 1.0f);
    o.Draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(o.updates + o.draws, 0);
    EXPECT_EQ(o.GetConsumed() & 0x20, 0x20);
    o.SetVisible(true);
    o.SetAlpha(0.5f);
    o.Draw(CMatrix2D(), 1e-7f); // combined alpha below epsilon: not drawn
    EXPECT_EQ(o.draws, 0);
    o.Draw(CMatrix2D(), 1.0f);
    EXPECT_EQ(o.draws, 1);
}

// The world matrix is parent * T(left, top) * T(anchor) * R * S * mirror * T(-anchor); checked on points.
TEST(DisplayObjectRender, LocalTransformTurnsAndMirrorsAboutTheAnchor) {
    CDisplayObject o;
    o.SetLeft(100);
    o.SetTop(50);
    o.SetAnchorX(10);
    o.SetAnchorY(20);
    o.SetRotate(90);
    o.SetXScale(2);
    o.Update(CMatrix2D(), 1.0f);
    const CMatrix2D& m = o.GetWorldMatrix();
    // The anchor stays put.
    TPoint<float> anchor = m.Transform({10, 20});
    EXPECT_FLOAT_EQ(anchor.x, 110);
    EXPECT_FLOAT_EQ(anchor.y, 70);
    // One local pixel right of the anchor: scaled by 2, then turned clockwise (y-down) to point down.
    TPoint<float> right = m.Transform({11, 20});
    EXPECT_NEAR(right.x, 110, 1e-4);
    EXPECT_NEAR(right.y, 72, 1e-4);
    o.SetRotate(0);
    o.SetXScale(1);
    o.SetReverseX(true);
    o.Update(CMatrix2D(), 1.0f);
    TPoint<float> mirrored = o.GetWorldMatrix().Transform({13, 20});
    EXPECT_FLOAT_EQ(mirrored.x, 107);
}

} // namespace
} // namespace orvinta
