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
    // Half turn about the image centre (1.5, 1): axis-aligned, resampled into an opaque work surface.
    CSurface target;
    ASSERT_FALSE(target.Create(3, 2, kFormatBgrx, 0));
    TImageDraw draw;
    draw.surface = &src;
    draw.matrix.Translate(1.5f, 1).Rotate(180).Translate(-1.5f, -1);
    int fresh = 0;
    comp.DrawInto(target, fresh, draw, false);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(Px(target, x, y) & 0xFFFFFF, Value(2 - x, 1 - y) & 0xFFFFFF) << x << "," << y;
        }
    }
    // Quarter turn clockwise: the local point (x, y) goes to (2 - y, x), so pixel (x, y) lands on (1 - y, x).
    CSurface turned;
    ASSERT_FALSE(turned.Create(2, 3, kFormatBgra, 0));
    draw.matrix = CMatrix2D();
    draw.matrix.Translate(2, 0).Rotate(90);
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
        for (TPoint<float> c : {TPoint<float>{0, 0}, TPoint<float>{w, 0}, TPoint<float>{0, h}, TPoint<float>{w, h}}) {
            const TPoint<float> p = draw.matrix.Transform(c);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        for (int y = 0; y < target.GetHeight(); ++y) {
            for (int x = 0; x < target.GetWidth(); ++x) {
                if ((Px(target, x, y) & 0xFFFFFF) != 0) {
                    ASSERT_TRUE(x + 0.5f >= minX - 1 && x + 0.5f <= maxX + 1 && y + 0.5f >= minY - 1 &&
                                y + 0.5f <= maxY + 1)
                        << "case " << i << " pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(CImageCompositor, AClipReachingOutsideTheSurfaceDoesNotShiftTheImage) {
    const CSurface src = Numbered(3, 2, kFormatBgrx);
    // The clip starts two columns left of the surface: local x 0..1 are transparent, local x 2..4 are surface
    // columns 0..2. Drawn as is, and turned half-way about the frame centre (2.5, 1): pixel x -> 4 - x,
    // y -> 1 - y.
    for (bool turned : {false, true}) {
        CSurface target;
        ASSERT_FALSE(target.Create(6, 2, kFormatBgra, 0));
        TImageDraw draw;
        draw.surface = &src;
        draw.clip = TRect<float>(-2, 0, 5, 2);
        if (turned) {
            draw.matrix.Translate(2.5f, 1).Rotate(180).Translate(-2.5f, -1);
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

namespace orvinta {
namespace {

// Where scaled, turned and mirrored images land, and what they sample. The layer matrix is built like a display
// object's: T(left, top) T(anchor) R(rotate) S(xscale, yscale) mirror T(-anchor). Pixel i covers [i, i + 1) in
// local and target coordinates; a target pixel is covered when its centre lies inside the transformed image, and
// it samples the local point M^-1(x + 0.5, y + 0.5) at pixel index (u - 0.5, v - 0.5), filtered bilinearly with
// the edges clamped (opaque, axis-aligned) or transparent (turned). Sources have B = 12x, G = 12y.
//
// 4x4 at 52,36, anchor 2,2, 200 %: x' = 2x + 50, y' = 2y + 34; corners (50,34)-(58,42), so x 50..57, y 34..41.
//   (51,34): u = 0.75 -> index 0.25 -> B = 12/4 = 3; v = 0.25 -> index -0.25 -> row 0, G = 0.
//   (52,35): u = 1.25 -> 0.75 -> B = 9; v = 0.75 -> 0.25 -> G = 3. (57,41): index 3.25 clamps to 3 -> 36, 36.
// 20x4 at 30,30, anchor 10,2, 90 deg clockwise ((x, y) -> (-y, x)): x' = 42 - y, y' = x + 22; x 38..41, y 22..41.
//   (38,22): v = 42 - 38.5 = 3.5 -> row 3, u = 0.5 -> column 0. (41,41): column 19, row 0. (40,30): column 8, row 1.
// 4x2 at 10,5, anchor 2,1, reversex: x' = 14 - x; x 10..13, y 5..6. (10,5): u = 3.5 -> column 3; (13,6): column 0.
// 3x2 at 4,40, anchor 1.5,1, 180 deg: x' = 7 - x, y' = 42 - y; x 4..6, y 40..41. (4,40): column 2, row 1.
// 2x2 at 0,0, anchor 0,0, 300 %: x 0..5. (1,1): u = 0.5 -> exactly pixel 0; (4,4): u = 1.5 -> pixel 1;
//   (2,1): index 1/3 -> weight 85/256 -> B = 4; (3,1): index 2/3 -> weight 170/256 -> B = 8.
// 2x2 at 8,8, anchor 1,1, 200 %, reversey: x' = 2x + 7, y' = 11 - 2y; x 7..10, y 7..10.
//   (8,7): u = 0.75 -> B = 3, v = 1.75 -> index 1.25 clamps to row 1, G = 12. (7,9): B = 0, v = 0.75 -> G = 3.
// 4x4 at 20,0, 50 %: x' = x / 2 + 20; x 20..21, y 0..1. (20,0): u = 1 -> index 0.5 -> mean of 0 and 12 = 6.
TEST(CImageCompositor, ScaledTurnedAndMirroredImagesCoverTheirOwnPixels) {
    struct TSample {
        int x, y, b, g;
    };
    struct TCase {
        const char* what;
        int w, h;
        float left, top, anchorX, anchorY, rotate, xscale, yscale;
        bool reverseX, reverseY;
        TRect<int> covered; // left, top, width, height
        std::vector<TSample> samples;
    };
    const TCase cases[] = {
        {"200% about the centre", 4, 4, 52, 36, 2, 2, 0, 2, 2, false, false, TRect<int>(50, 34, 8, 8),
         {{50, 34, 0, 0}, {51, 34, 3, 0}, {52, 35, 9, 3}, {57, 41, 36, 36}}},
        {"quarter turn about the centre", 20, 4, 30, 30, 10, 2, 90, 1, 1, false, false, TRect<int>(38, 22, 4, 20),
         {{38, 22, 0, 36}, {41, 41, 228, 0}, {40, 30, 96, 12}}},
        {"mirrored", 4, 2, 10, 5, 2, 1, 0, 1, 1, true, false, TRect<int>(10, 5, 4, 2),
         {{10, 5, 36, 0}, {13, 6, 0, 12}, {11, 5, 24, 0}}},
        {"half turn about the centre", 3, 2, 4, 40, 1.5f, 1, 180, 1, 1, false, false, TRect<int>(4, 40, 3, 2),
         {{4, 40, 24, 12}, {6, 41, 0, 0}}},
        {"300% about the corner", 2, 2, 0, 0, 0, 0, 0, 3, 3, false, false, TRect<int>(0, 0, 6, 6),
         {{1, 1, 0, 0}, {4, 4, 12, 12}, {2, 1, 4, 0}, {3, 1, 8, 0}}},
        {"200% and upside down", 2, 2, 8, 8, 1, 1, 0, 2, 2, false, true, TRect<int>(7, 7, 4, 4),
         {{8, 7, 3, 12}, {7, 9, 0, 3}, {10, 10, 12, 0}}},
        {"50%", 4, 4, 20, 0, 0, 0, 0, 0.5f, 0.5f, false, false, TRect<int>(20, 0, 2, 2),
         {{20, 0, 6, 6}, {21, 1, 30, 30}}},
    };
    for (const TCase& c : cases) {
        CSurface src;
        ASSERT_FALSE(src.Create(c.w, c.h, kFormatBgrx, 0));
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                uint8_t* p = src.GetRow(y) + 4 * x;
                p[0] = static_cast<uint8_t>(12 * x);
                p[1] = static_cast<uint8_t>(12 * y);
                p[2] = 0x40;
            }
        }
        TImageDraw draw;
        draw.surface = &src;
        draw.matrix.Translate(c.left, c.top).Translate(c.anchorX, c.anchorY).Rotate(c.rotate);
        draw.matrix.Scale(c.xscale, c.yscale).Scale(c.reverseX ? -1 : 1, c.reverseY ? -1 : 1);
        draw.matrix.Translate(-c.anchorX, -c.anchorY);
        // A fresh target with alpha takes the prepared pixels unchanged and is transparent elsewhere.
        CSurface target;
        ASSERT_FALSE(target.Create(64, 48, kFormatBgra, 0));
        int fresh = 1;
        CImageCompositor comp;
        comp.DrawInto(target, fresh, draw, false);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool inside = c.covered.Contains(x, y);
                ASSERT_EQ(Px(target, x, y) >> 24, inside ? 255u : 0u) << c.what << " at " << x << "," << y;
            }
        }
        for (const TSample& s : c.samples) {
            EXPECT_EQ(Px(target, s.x, s.y) & 0xFFFFFF, 0x400000u | s.g << 8 | s.b)
                << c.what << " at " << s.x << "," << s.y;
        }
    }
}

} // namespace
} // namespace orvinta

namespace orvinta {
namespace {

// The SIMD resampler must give the scalar bits: random sources (opaque, with alpha, partly transparent), random
// turns, scales, mirrors and sub-pixel offsets, both source formats.
TEST(CImageCompositor, SimdResamplingMatchesTheScalarBits) {
    if (DetectSimdLevel() == ESimdLevel::Scalar) {
        GTEST_SKIP() << "no SIMD on this machine";
    }
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 10000) / 9999.0f; };
    for (int i = 0; i < 400; ++i) {
        const int format = next() % 2 ? kFormatBgra : kFormatBgrx;
        CSurface src;
        ASSERT_FALSE(src.Create(1 + next() % 23, 1 + next() % 23, format, 0));
        for (int y = 0; y < src.GetHeight(); ++y) {
            for (int x = 0; x < 4 * src.GetWidth(); ++x) {
                const uint32_t r = next();
                // Alpha bytes are mostly opaque, so the opaque four-tap path and its neighbours both run.
                src.GetRow(y)[x] = static_cast<uint8_t>(x % 4 == 3 && r % 4 != 0 ? 255 : r);
            }
        }
        TImageDraw draw;
        draw.surface = &src;
        draw.matrix.Translate(uniform(-5, 40), uniform(-5, 40));
        if (next() % 3 != 0) {
            draw.matrix.Rotate(next() % 2 ? uniform(-360, 360) : 90.0f * static_cast<float>(next() % 4));
        }
        draw.matrix.Scale(uniform(0.3f, 3.0f) * (next() % 4 == 0 ? -1 : 1), uniform(0.3f, 3.0f));
        const TRect<int> targetRect(0, 0, 48, 48);
        std::vector<uint8_t> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetSimdLevel(pass == 0 ? ESimdLevel::Scalar : DetectSimdLevel());
            CImageCompositor comp;
            TSourceView view;
            TRect<int> dest;
            if (comp.Prepare(draw, targetRect, true, view, dest)) {
                for (int y = 0; y < view.height; ++y) {
                    results[pass].insert(results[pass].end(), view.pixels + static_cast<size_t>(y) * view.pitch,
                                         view.pixels + static_cast<size_t>(y) * view.pitch + 4 * view.width);
                }
            }
        }
        SetSimdLevel(DetectSimdLevel());
        ASSERT_EQ(results[1], results[0]) << "case " << i;
    }
}

} // namespace
} // namespace orvinta
