#include "render/soft/BlendKernels.h"
#include "render/soft/CImageCompositor.h"
#include "render/soft/CSoftwareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvinta {
namespace {

// A surface whose pixel (x, y) is 0xAA000000 | y << 8 | x (alpha byte configurable).
CSurface Numbered(int w, int h, int format, uint8_t alpha = 0xFF) {
    CSurface s;
    EXPECT_FALSE(s.Create(w, h, format, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = s.GetRow(y) + 4 * x;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 0x40;
            p[3] = alpha;
        }
    }
    return s;
}

uint32_t Px(const ISurface& s, int x, int y) {
    return s.GetPixel({x, y}).value_or(0xDEADBEEF);
}
uint32_t Value(int x, int y, uint32_t alpha = 0xFF) {
    return alpha << 24 | 0x400000u | y << 8 | x;
}

TEST(CImageCompositor, TranslatedDrawIsClippedToTheTargetAndTheClipRect) {
    CSurface target;
    ASSERT_FALSE(target.Create(4, 3, kFormatBgrx, 0));
    target.Fill(0x11111111);
    const CSurface src = Numbered(5, 4, kFormatBgrx);
    TImageDraw draw;
    draw.surface = &src;
    draw.clip = TRect<float>(1, 1, 3, 2); // source pixels x 1..3, y 1..2
    draw.matrix.Translate(-1, 2);         // local (0, 0) lands at (-1, 2): only one row and two columns show
    int fresh = 0;
    CImageCompositor comp;
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(Px(target, 0, 2), Value(2, 1));
    EXPECT_EQ(Px(target, 1, 2), Value(3, 1));
    EXPECT_EQ(Px(target, 2, 2), 0x11111111u);
    EXPECT_EQ(Px(target, 0, 1), 0x11111111u);
    EXPECT_EQ(comp.GetPrepareCount(), 0); // identity transforms need no resampling
}

TEST(CImageCompositor, FreshTargetIsDefinedByTheFirstFullOpacityLayer) {
    CSurface target;
    ASSERT_FALSE(target.Create(4, 4, kFormatBgra, 0));
    target.Fill(0xABABABAB); // stale contents
    const CSurface sprite = Numbered(2, 2, kFormatBgra, 0x30);
    TImageDraw draw;
    draw.surface = &sprite;
    draw.matrix.Translate(1, 1);
    int fresh = 1;
    CImageCompositor comp;
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(Px(target, 0, 0), 0u);                // the rest of the target is cleared
    EXPECT_EQ(Px(target, 2, 2), Value(1, 1, 0x30)); // all four bytes copied, alpha included

    // An opaque (format 1) source gives opaque pixels, whatever its ignored fourth byte holds.
    const CSurface opaque = Numbered(2, 2, kFormatBgrx, 0x00);
    draw.surface = &opaque;
    fresh = 1;
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(Px(target, 1, 1), Value(0, 0, 0xFF));

    // At reduced opacity the first layer is blended over the cleared target, not copied at full strength.
    draw.alpha = 0.5f;
    target.Fill(0xABABABAB);
    fresh = 1;
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(Px(target, 0, 0), 0u);
    EXPECT_EQ(Px(target, 1, 1) >> 24, 127u); // F = 128, f = 128 * 255 >> 8 = 127 over alpha 0
}

TEST(CImageCompositor, QuarterAndHalfTurnsMovePixelsExactly) {
    const CSurface src = Numbered(3, 2, kFormatBgrx);
    CImageCompositor comp;
    // Half turn about the image centre: axis-aligned, resampled into an opaque work surface.
    CSurface target;
    ASSERT_FALSE(target.Create(3, 2, kFormatBgrx, 0));
    TImageDraw draw;
    draw.surface = &src;
    draw.matrix.Translate(1, 0.5f).Rotate(180).Translate(-1, -0.5f);
    int fresh = 0;
    comp.DrawInto(target, fresh, draw, false);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(Px(target, x, y) & 0xFFFFFF, Value(2 - x, 1 - y) & 0xFFFFFF) << x << "," << y;
        }
    }
    // Quarter turn clockwise: local (x, y) goes to (1 - y, x).
    CSurface turned;
    ASSERT_FALSE(turned.Create(2, 3, kFormatBgra, 0));
    draw.matrix = CMatrix2D();
    draw.matrix.Translate(1, 0).Rotate(90);
    fresh = 1;
    comp.DrawInto(turned, fresh, draw, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(Px(turned, x, y), Value(y, 1 - x)) << x << "," << y;
        }
    }
}

TEST(CImageCompositor, FilteringNeverDarkensOrLightensAFlatColour) {
    CSurface flat;
    ASSERT_FALSE(flat.Create(7, 5, kFormatBgra, 0));
    flat.Fill(0xFF2080E0);
    CSurface target;
    ASSERT_FALSE(target.Create(40, 40, kFormatBgra, 0));
    TImageDraw draw;
    draw.surface = &flat;
    draw.matrix.Translate(20, 20).Rotate(33).Scale(2.7f, 1.3f).Translate(-3.5f, -2.5f);
    int fresh = 1;
    CImageCompositor comp;
    comp.DrawInto(target, fresh, draw, false);
    int opaque = 0, edge = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = Px(target, x, y);
            if ((p >> 24) == 0) {
                continue;
            }
            // Edge pixels fade in alpha only; the colour stays the source colour.
            ASSERT_EQ(p & 0xFFFFFF, 0x2080E0u) << x << "," << y;
            ((p >> 24) == 255 ? opaque : edge)++;
        }
    }
    EXPECT_GT(opaque, 7 * 5 * 2); // about 2.7 * 1.3 times the source area
    EXPECT_GT(edge, 0);
}

TEST(CImageCompositor, PreparedSourceIsReusedUntilMatrixOrAppearanceChanges) {
    const CSurface src = Numbered(8, 8, kFormatBgra);
    CSurface target;
    ASSERT_FALSE(target.Create(32, 32, kFormatBgrx, 0));
    TImageDraw draw;
    draw.surface = &src;
    draw.matrix.Scale(2, 2);
    int fresh = 0;
    CImageCompositor comp;
    comp.DrawInto(target, fresh, draw, false);
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(comp.GetPrepareCount(), 1);
    comp.DrawInto(target, fresh, draw, true); // content or clip changed
    EXPECT_EQ(comp.GetPrepareCount(), 2);
    draw.matrix.Translate(1, 0);
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(comp.GetPrepareCount(), 3);
    draw.alpha = 0.5f; // opacity is applied while blending, not while preparing
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(comp.GetPrepareCount(), 3);
}

TEST(CImageCompositor, MaskResultBecomesTheSourceAlpha) {
    const CSurface src = Numbered(2, 1, kFormatBgrx, 0x00);
    CSurface mask;
    ASSERT_FALSE(mask.Create(2, 1, kFormatGrey8, 0));
    mask.GetRow(0)[0] = 0;
    mask.GetRow(0)[1] = 200;
    CSurface target;
    ASSERT_FALSE(target.Create(2, 1, kFormatBgra, 0));
    TImageDraw draw;
    draw.surface = &src;
    draw.mask = &mask;
    int fresh = 1;
    CImageCompositor comp;
    comp.DrawInto(target, fresh, draw, false);
    EXPECT_EQ(Px(target, 0, 0) >> 24, 0u);
    EXPECT_EQ(Px(target, 1, 0), Value(1, 0, 200));
}

TEST(CImageCompositor, DegenerateDrawsDoNothingAndHugeScalesStayTargetSized) {
    const CSurface src = Numbered(4, 4, kFormatBgra);
    CSurface target;
    ASSERT_FALSE(target.Create(16, 16, kFormatBgrx, 0));
    target.Fill(0x01020304);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CMatrix2D singular;
    singular.Scale(0, 1);
    const CMatrix2D bad[] = {singular, CMatrix2D(nan, 0, 0, 0, 1, 0), CMatrix2D(1, 0, inf, 0, 1, 0),
                             CMatrix2D(1e-30f, 0, 0, 0, 1e-30f, 0)};
    CImageCompositor comp;
    for (const CMatrix2D& m : bad) {
        TImageDraw draw;
        draw.surface = &src;
        draw.matrix = m;
        int fresh = 0;
        comp.DrawInto(target, fresh, draw, false);
    }
    TImageDraw huge;
    huge.surface = &src;
    huge.matrix.Scale(1e7f, 1e7f);
    TSourceView view;
    TRect<int> dest;
    ASSERT_TRUE(comp.Prepare(huge, TRect<int>(0, 0, 16, 16), false, view, dest));
    EXPECT_EQ(view.width, 16);
    EXPECT_EQ(view.height, 16);
    // No surface, no pixels, unknown format: nothing drawn.
    TImageDraw none;
    int fresh = 0;
    comp.DrawInto(target, fresh, none, false);
    CSurface broken;
    EXPECT_TRUE(broken.Create(2, 2, 5, 0));
    none.surface = &broken;
    comp.DrawInto(target, fresh, none, false);
    EXPECT_EQ(Px(target, 0, 0), 0x01020304u);
}

TEST(CImageCompositor, OpacityByteRoundsAndLimits) {
    EXPECT_EQ(OpacityByte(1.0f), 255);
    EXPECT_EQ(OpacityByte(0.5f), 128);
    EXPECT_EQ(OpacityByte(2.0f), 255);
    EXPECT_EQ(OpacityByte(-1.0f), 0);
    EXPECT_EQ(OpacityByte(std::numeric_limits<float>::quiet_NaN()), 0);
}

} // namespace
} // namespace orvinta
