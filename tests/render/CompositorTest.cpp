#include "render/soft/BlendKernels.h"
#include "render/soft/CImageCompositor.h"
#include "render/soft/CSoftwareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

namespace orvinta {
namespace {

// Random matrices (mirrors, turns, tiny and huge scales), clips reaching outside the surface and every source
// format: drawing must stay inside both surfaces (run under AddressSanitizer) and never touch pixels outside the
// transformed image's bounding box.
TEST(CImageCompositor, RandomTransformsAndClipsStayInBounds) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 10000) / 9999.0f; };
    CSurface sources[3];
    ASSERT_FALSE(sources[0].Create(5, 3, kFormatGrey8, 0));
    ASSERT_FALSE(sources[1].Create(7, 4, kFormatBgrx, 0));
    ASSERT_FALSE(sources[2].Create(3, 6, kFormatBgra, 0));
    for (auto& s : sources) {
        s.Fill(0xFFFFFFFF);
    }
    CSurface mask;
    ASSERT_FALSE(mask.Create(3, 6, kFormatGrey8, 0));
    mask.Fill(0x80);
    CImageCompositor comp;
    for (int i = 0; i < 3000; ++i) {
        CSurface target;
        ASSERT_FALSE(target.Create(1 + next() % 24, 1 + next() % 24, next() % 2 ? kFormatBgra : kFormatBgrx, 0));
        target.Clear();
        TImageDraw draw;
        draw.surface = &sources[next() % 3];
        draw.mask = (draw.surface == &sources[2] && next() % 2) ? &mask : nullptr;
        draw.matrix.Translate(uniform(-10, 30), uniform(-10, 30));
        if (next() % 2) {
            draw.matrix.Rotate(uniform(-360, 360));
        }
        const float scales[] = {1.0f, -1.0f, 0.01f, 0.5f, 3.0f, 1e4f};
        draw.matrix.Scale(scales[next() % 6] * uniform(0.5f, 1.5f), scales[next() % 6]);
        if (next() % 2) {
            draw.clip = TRect<float>(uniform(-3, 6), uniform(-3, 6), uniform(0, 9), uniform(0, 9));
        }
        draw.layerMode = static_cast<int>(next() % 5);
        draw.alpha = uniform(0, 1);
        int fresh = static_cast<int>(next() % 2);
        comp.DrawInto(target, fresh, draw, next() % 2 == 0);

        // Everything drawn lies within the transformed frame's bounding box (one pixel of slack).
        const float w =
            draw.clip.IsZero() ? static_cast<float>(draw.surface->GetWidth()) : std::ceil(draw.clip.GetWidth());
        const float h =
            draw.clip.IsZero() ? static_cast<float>(draw.surface->GetHeight()) : std::ceil(draw.clip.GetHeight());
        float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
        for (TPoint<float> c : {TPoint<float>{-0.5f, -0.5f}, TPoint<float>{w - 0.5f, -0.5f},
                                TPoint<float>{-0.5f, h - 0.5f}, TPoint<float>{w - 0.5f, h - 0.5f}}) {
            const TPoint<float> p = draw.matrix.Transform(c);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        for (int y = 0; y < target.GetHeight(); ++y) {
            for (int x = 0; x < target.GetWidth(); ++x) {
                if ((Px(target, x, y) & 0xFFFFFF) != 0) {
                    ASSERT_TRUE(x >= minX - 1 && x <= maxX + 1 && y >= minY - 1 && y <= maxY + 1)
                        << "case " << i << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(CImageCompositor, AClipReachingOutsideTheSurfaceDoesNotShiftTheImage) {
    const CSurface src = Numbered(3, 2, kFormatBgrx);
    // The clip starts two columns left of the surface: local x 0..1 are transparent, local x 2..4 are surface
    // columns 0..2. Drawn as is, and turned half-way about the frame centre (local x -> 4 - x, y -> 1 - y).
    for (bool turned : {false, true}) {
        CSurface target;
        ASSERT_FALSE(target.Create(6, 2, kFormatBgra, 0));
        TImageDraw draw;
        draw.surface = &src;
        draw.clip = TRect<float>(-2, 0, 5, 2);
        if (turned) {
            draw.matrix.Translate(2, 0.5f).Rotate(180).Translate(-2, -0.5f);
        }
        int fresh = 1;
        CImageCompositor comp;
        comp.DrawInto(target, fresh, draw, false);
        for (int i = 0; i < 3; ++i) {
            const int x = turned ? 2 - i : 2 + i;
            const int y = turned ? 1 : 0;
            EXPECT_EQ(Px(target, x, y), Value(i, 0)) << "turned " << turned << " column " << i;
        }
        for (int x : turned ? std::vector<int>{3, 4, 5} : std::vector<int>{0, 1, 5}) {
            EXPECT_EQ(Px(target, x, 0) >> 24, 0u) << "turned " << turned << " x " << x;
        }
    }
}

} // namespace
} // namespace orvinta
