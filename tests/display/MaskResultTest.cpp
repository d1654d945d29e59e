#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DisplayTestUtil.h"
#include "render/soft/MaskResult.h"

namespace orvinta {
namespace {

using test::MakeSurface;

// The mask equation written out again with floating point, independent of the library's integer forms.
int Expected(int r, int vague, int step) {
    const double a = vague, b = step;
    if (r <= b - a)
        return 255;
    if (r < b + a)
        return static_cast<int>(std::floor((b + a - r) * 256.0 / (2.0 * a)));
    return 0;
}

TEST(MaskResult, WorkedExamples) {
    struct TCase {
        int r, vague, step, alpha;
    };
    const TCase cases[] = {
        {128, 0, 128, 255},
        {129, 0, 128, 0},
        {0, 0, 128, 255},
        {255, 0, 255, 255},
        {0, 0, -1, 0},
        {64, 64, 128, 255},
        {100, 64, 128, 184},
        {192, 64, 128, 0},
        {65, 64, 128, 254},
        {191, 64, 128, 2},
        // Start and end of a transition: all transparent at step = -vague, all opaque at 255 + vague.
        {0, 32, -32, 0},
        {255, 32, 287, 255},
        {0, 0, 0, 255},
        {1, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MaskAlpha(c.r, c.vague, c.step), c.alpha) << c.r << " " << c.vague << " " << c.step;
        uint8_t rule = static_cast<uint8_t>(c.r), out = 0x5A;
        BuildMaskRow(&out, &rule, 1, c.vague, c.step);
        EXPECT_EQ(out, c.alpha) << c.r << " " << c.vague << " " << c.step;
    }
}

// Every rule value, every vague up to beyond the multiply form's limit and every step that makes a difference
// (plus a few beyond), for each kernel, against the floating-point equation. Rows have a ragged length so the
// SIMD tails run too.
TEST(MaskResult, EveryKernelMatchesTheEquationExhaustively) {
    std::vector<uint8_t> rule(256 + 37);
    for (size_t i = 0; i < rule.size(); ++i)
        rule[i] = static_cast<uint8_t>(i * 7 + 3); // every value once in the first 256, then more
    std::vector<uint8_t> out(rule.size());
    std::vector<int> expected(256);
    for (ESimdLevel level : {ESimdLevel::Scalar, ESimdLevel::Sse2, ESimdLevel::Avx2}) {
        for (int vague = 0; vague <= 300; vague += vague < 260 ? 1 : 20) {
            for (int step = -vague - 3; step <= 258 + vague; ++step) {
                for (int r = 0; r < 256; ++r)
                    expected[r] = Expected(r, vague, step);
                BuildMaskRow(out.data(), rule.data(), out.size(), vague, step, level);
                for (size_t i = 0; i < out.size(); ++i) {
                    if (out[i] != expected[rule[i]]) {
                        FAIL() << "level " << int(level) << " vague " << vague << " step " << step << " r "
                               << int(rule[i]) << ": " << int(out[i]) << " != " << expected[rule[i]];
                    }
                }
            }
        }
    }
}

TEST(MaskResult, ExtremeParametersNeitherOverflowNorWrap) {
    const int steps[] = {INT32_MIN, -1000000, -1, 0, 127, 1000000, INT32_MAX};
    const int vagues[] = {-7, 0, 1, 255, 256, 100000, INT32_MAX / 2};
    uint8_t rule[3] = {0, 128, 255};
    for (int vague : vagues) {
        for (int step : steps) {
            uint8_t out[3];
            BuildMaskRow(out, rule, 3, vague, step);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(out[i], Expected(rule[i], std::max(vague, 0), step)) << vague << " " << step;
        }
    }
}

TEST(MaskResult, SurfacesOfFormat0And2AndMismatchesRefused) {
    auto rule = MakeSurface(5, 2, kFormatGrey8, 0);
    for (int x = 0; x < 5; ++x)
        rule->GetRow(1)[x] = static_cast<uint8_t>(x * 50); // 0, 50, 100, 150, 200
    auto grey = MakeSurface(5, 2, kFormatGrey8, 0x77);
    ASSERT_TRUE(ComputeMaskResult(*grey, *rule, 64, 128));
    const uint8_t row1[5] = {255, 255, 184, 84, 0};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(grey->GetRow(0)[x], 255);
        EXPECT_EQ(grey->GetRow(1)[x], row1[x]) << x;
    }
    auto bgra = MakeSurface(5, 2, kFormatBgra, 0x11223344);
    ASSERT_TRUE(ComputeMaskResult(*bgra, *rule, 64, 128));
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(*bgra->GetPixel({x, 1}), (uint32_t{row1[x]} << 24) | 0x223344u) << x;

    auto other = MakeSurface(4, 2, kFormatGrey8, 0x77);
    EXPECT_FALSE(ComputeMaskResult(*other, *rule, 64, 128));
    EXPECT_EQ(*other->GetPixel({0, 0}), 0x77u);
    auto opaque = MakeSurface(5, 2, kFormatBgrx, 0);
    EXPECT_FALSE(ComputeMaskResult(*opaque, *rule, 64, 128));
    EXPECT_FALSE(ComputeMaskResult(*grey, *bgra, 64, 128));
}

} // namespace
} // namespace orvinta
