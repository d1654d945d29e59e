/*
 * Checks TRect's edge setters, default value and intersection, and CMatrix2D's composition order,
 * rotation direction, flushing of tiny values and inverse. A TRect keeps left, top, width and
 * height together with inclusive right and bottom edges, so right = left + width - 1, and each
 * setter must update the dependent fields. CMatrix2D calls post-multiply: the call made last is
 * the first one applied to a point.
 */
#include "render/CMatrix2D.h"
#include "render/TRect.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvinta {
namespace {

// Each case is a named change to the rectangle (10, 20, 30, 40) plus the six values expected
// afterwards; right 39 and bottom 59 come from 10 + 30 - 1 and 20 + 40 - 1.
struct TRectCase {
    const char* name;
    std::function<void(TRect<int>&)> change;
    int left, top, width, height, right, bottom;
};

TEST(TRect, SettersKeepAllSixFieldsConsistent) {
    // Start: left 10, top 20, 30 x 40, so right 39 and bottom 59 (inclusive).
    const TRectCase cases[] = {
        {"SetLeft keep width moves", [](TRect<int>& r) { r.SetLeft(0, true); }, 0, 20, 30, 40, 29, 59},
        {"SetLeft moves left edge", [](TRect<int>& r) { r.SetLeft(0); }, 0, 20, 40, 40, 39, 59},
        {"SetTop keep height moves", [](TRect<int>& r) { r.SetTop(0, true); }, 10, 0, 30, 40, 39, 39},
        {"SetTop moves top edge", [](TRect<int>& r) { r.SetTop(30); }, 10, 30, 30, 30, 39, 59},
        {"SetRight keep width moves", [](TRect<int>& r) { r.SetRight(100, true); }, 71, 20, 30, 40, 100, 59},
        {"SetRight moves right edge", [](TRect<int>& r) { r.SetRight(19); }, 10, 20, 10, 40, 19, 59},
        {"SetBottom keep height moves", [](TRect<int>& r) { r.SetBottom(39, true); }, 10, 0, 30, 40, 39, 39},
        {"SetBottom moves bottom edge", [](TRect<int>& r) { r.SetBottom(20); }, 10, 20, 30, 1, 39, 20},
        {"SetWidth", [](TRect<int>& r) { r.SetWidth(5); }, 10, 20, 5, 40, 14, 59},
        {"SetHeight", [](TRect<int>& r) { r.SetHeight(1); }, 10, 20, 30, 1, 39, 20},
    };
    for (const auto& c : cases) {
        // Every case starts from a new rectangle, so one case's change never leaks into the next.
        TRect<int> r(10, 20, 30, 40);
        c.change(r);
        // Comparing against FromEdges checks the four edges at once; for example SetRight(100,
        // true) keeps width 30, so left becomes 100 - 30 + 1 = 71.
        EXPECT_EQ(r, TRect<int>::FromEdges(c.left, c.top, c.right, c.bottom)) << c.name;
        EXPECT_EQ(r.GetWidth(), c.width) << c.name;
        EXPECT_EQ(r.GetHeight(), c.height) << c.name;
        // The area is derived from width and height, so a setter that leaves width stale also
        // fails here.
        EXPECT_EQ(r.GetArea(), c.width * c.height) << c.name;
    }
}

TEST(TRect, NewRectIsAllZeroAndIntersectionOfDisjointRectsIsEmpty) {
    TRect<float> r;
    EXPECT_TRUE(r.IsZero());
    EXPECT_EQ(r.GetRight(), 0.0f);
    const TRect<int> a(0, 0, 10, 10);
    EXPECT_EQ(a.Intersected(TRect<int>(5, 5, 10, 10)), TRect<int>::FromEdges(5, 5, 9, 9));
    // a covers columns 0..9 inclusive and the other rectangle starts at column 10.
    EXPECT_TRUE(a.Intersected(TRect<int>(10, 0, 5, 5)).IsEmpty()); // touching at the inclusive edge: no overlap
}

TEST(CMatrix2D, OperationsPostMultiplySoTheLastOneAppliesFirst) {
    CMatrix2D m;
    // (1, 1) is scaled to (2, 3) first, then translated by (100, 50).
    m.Translate(100, 50).Scale(2, 3);
    // Scale first, then translate.
    EXPECT_EQ(m.Transform({1, 1}), (TPoint<float>{102, 53}));
    CMatrix2D n;
    // Reversed order: (1, 1) is translated to (101, 51), then scaled by (2, 3).
    n.Scale(2, 3).Translate(100, 50);
    EXPECT_EQ(n.Transform({1, 1}), (TPoint<float>{202, 153}));
}

TEST(CMatrix2D, RotationTurnsClockwiseAndQuarterTurnsAreExact) {
    CMatrix2D m;
    m.Rotate(90);
    // The float cosine of pi/2 is about -4.4e-8; flushing makes the matrix exactly axis-aligned.
    EXPECT_EQ(m, CMatrix2D(0, -1, 0, 1, 0, 0));
    EXPECT_EQ(m.Transform({1, 0}), (TPoint<float>{0, 1})); // right turns to down on a y-down screen
    m.Rotate(90);
    EXPECT_EQ(m, CMatrix2D(-1, 0, 0, 0, -1, 0));
    CMatrix2D t;
    t.Translate(1e-8f, 5);
    // Translations this small are flushed to zero as well.
    EXPECT_EQ(t.tx, 0.0f);
}

TEST(CMatrix2D, InverseUndoesTheTransformAndSingularMatricesStayUnchanged) {
    CMatrix2D m;
    m.Translate(320, 200).Rotate(30).Scale(1.5f, 0.5f).Translate(-40, -10);
    const CMatrix2D inv = m.Inverse();
    for (TPoint<float> p : {TPoint<float>{0, 0}, TPoint<float>{17, -3}, TPoint<float>{640, 480}}) {
        const TPoint<float> q = inv.Transform(m.Transform(p));
        // The round trip goes through rotation and uneven scaling in float, so only nearness
        // within 1e-3 is checked.
        EXPECT_NEAR(q.x, p.x, 1e-3) << p.x;
        EXPECT_NEAR(q.y, p.y, 1e-3) << p.y;
    }
    CMatrix2D singular;
    singular.Translate(5, 6).Scale(0, 2);
    // A zero x scale gives a zero determinant; Inverse then returns the matrix unchanged.
    EXPECT_EQ(singular.Inverse(), singular);
}

} // namespace
} // namespace orvinta
