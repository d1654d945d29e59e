#include "render/soft/BlendKernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvinta {
namespace {

using Pixel = std::array<uint8_t, 4>; // B, G, R, A

Pixel BlendOne(int targetFormat, int sourceFormat, int mode, int f, Pixel dst, Pixel src, uint32_t key = 0,
               ESimdLevel level = ESimdLevel::Scalar) {
    GetBlendRow(targetFormat, sourceFormat, mode, f, level)(dst.data(), src.data(), 1, f, key);
    return dst;
}

struct TOpaqueCase {
    int mode, format, f;
    std::array<int, 3> bgr;
};

// Source (200, 30, 255) with alpha 160 over destination (100, 220, 0). Expected values were computed from the
// equations with Python integer arithmetic (whose >> floors negative values like the engine's shift).
TEST(Blend, OpaqueTargetFollowsEveryEquation) {
    const TOpaqueCase cases[] = {
        {0, 1, 255, {200, 30, 255}},  {0, 1, 128, {150, 125, 127}}, {0, 2, 255, {162, 101, 159}},
        {0, 2, 128, {131, 160, 79}},  {1, 1, 255, {255, 250, 255}}, {1, 1, 128, {200, 235, 127}},
        {1, 2, 255, {225, 238, 159}}, {1, 2, 128, {162, 229, 79}},  {2, 1, 255, {78, 25, 0}},
        {2, 1, 128, {89, 122, 0}},    {2, 2, 255, {86, 98, 0}},     {2, 2, 128, {93, 158, 0}},
        {3, 1, 255, {200, 30, 255}},  {3, 1, 128, {150, 125, 127}}, {3, 2, 255, {200, 30, 255}},
        {3, 2, 128, {150, 125, 127}}, {4, 1, 255, {222, 225, 255}}, {4, 1, 128, {161, 223, 127}},
        {4, 2, 255, {177, 223, 159}}, {4, 2, 128, {138, 222, 79}},
    };
    const Pixel src = {200, 30, 255, 160};
    const Pixel dst = {100, 220, 0, 77};
    for (const auto& c : cases) {
        for (ESimdLevel level : {ESimdLevel::Scalar, ESimdLevel::Sse2, ESimdLevel::Avx2}) {
            const Pixel out = BlendOne(1, c.format, c.mode, c.f, dst, src, 0x123456, level);
            EXPECT_EQ(out[0], c.bgr[0]) << "mode " << c.mode << " format " << c.format << " F " << c.f;
            EXPECT_EQ(out[1], c.bgr[1]) << "mode " << c.mode << " format " << c.format << " F " << c.f;
            EXPECT_EQ(out[2], c.bgr[2]) << "mode " << c.mode << " format " << c.format << " F " << c.f;
        }
    }
}

TEST(Blend, OpaqueTargetEdgeCases) {
    // Half opacity: white over black is 128 * 255 >> 8 = 127, not 128.
    EXPECT_EQ(BlendOne(1, 1, kLayerModeNormal, 128, {0, 0, 0, 0}, {255, 255, 255, 0})[0], 127);
    // Multiply with white darkens by 1/256.
    EXPECT_EQ(BlendOne(1, 1, kLayerModeMultiply, 255, {200, 100, 1, 0}, {255, 255, 255, 0}), (Pixel{199, 99, 0, 0}));
    // A transparent pixel leaves the destination alone even in multiply mode (where the formula would not).
    EXPECT_EQ(BlendOne(1, 2, kLayerModeMultiply, 255, {200, 100, 1, 9}, {0, 0, 0, 0}), (Pixel{200, 100, 1, 9}));
    // Colour key: RGB equal to the key is skipped whatever the alpha byte; other pixels are copied whole.
    EXPECT_EQ(BlendOne(1, 2, kLayerModeColorKey, 255, {1, 2, 3, 4}, {0x56, 0x34, 0x12, 0x99}, 0x123456),
              (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(BlendOne(1, 2, kLayerModeColorKey, 255, {1, 2, 3, 4}, {0x57, 0x34, 0x12, 0x00}, 0x123456),
              (Pixel{0x57, 0x34, 0x12, 0x00}));
}

// Every SIMD level must give the scalar bits for every source/destination channel pair, alpha and opacity.
TEST(Blend, SimdLevelsMatchTheScalarReferenceBitForBit) {
    constexpr int kCount = 65536 + 5; // not a multiple of the vector width: tails are covered too
    std::vector<uint8_t> src(4 * kCount);
    std::vector<uint8_t> dst(4 * kCount);
    const int alphas[] = {-1, 0, 1, 127, 128, 254, 255};
    for (int alpha : alphas) {
        for (int i = 0; i < kCount; ++i) {
            const uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
            src[4 * i + 0] = static_cast<uint8_t>(i);
            src[4 * i + 1] = static_cast<uint8_t>(i >> 8);
            src[4 * i + 2] = static_cast<uint8_t>(h >> 24);
            src[4 * i + 3] = static_cast<uint8_t>(alpha < 0 ? (h >> 16) & (i % 3 == 0 ? 0 : 255) : alpha);
            dst[4 * i + 0] = static_cast<uint8_t>(i >> 8);
            dst[4 * i + 1] = static_cast<uint8_t>(i);
            dst[4 * i + 2] = static_cast<uint8_t>(h >> 8);
            dst[4 * i + 3] = static_cast<uint8_t>(h);
            if (i % 7 == 3) { // the colour key 0x0000FF, whatever the fourth byte
                src[4 * i + 0] = 0xFF;
                src[4 * i + 1] = 0;
                src[4 * i + 2] = 0;
            }
        }
        for (int target : {1, 2}) {
            for (int mode = 0; mode < kLayerModeCount; ++mode) {
                for (int format : {1, 2}) {
                    for (int f : {0, 1, 127, 128, 200, 254, 255}) {
                        std::vector<uint8_t> expected = dst;
                        GetBlendRow(target, format, mode, f, ESimdLevel::Scalar)(expected.data(), src.data(), kCount, f,
                                                                                 0x0000FF);
                        for (ESimdLevel level : {ESimdLevel::Sse2, ESimdLevel::Avx2}) {
                            std::vector<uint8_t> got = dst;
                            GetBlendRow(target, format, mode, f, level)(got.data(), src.data(), kCount, f, 0x0000FF);
                            ASSERT_EQ(got, expected)
                                << "target " << target << " mode " << mode << " format " << format << " F " << f
                                << " alpha " << alpha << " level " << static_cast<int>(level);
                        }
                    }
                }
            }
        }
    }
}

struct TAlphaCase {
    int mode, format, f;
    Pixel dst, src, expected;
};

TEST(Blend, AlphaTargetNormalAndAddFollowTheEquations) {
    // Expected values from the equations, evaluated with Python (numpy float32 for the float forms).
    const TAlphaCase cases[] = {
        // Opaque source at full opacity replaces colour and alpha.
        {kLayerModeNormal, 1, 255, {10, 20, 30, 40}, {200, 30, 255, 0}, {200, 30, 255, 255}},
        // Straight-alpha "over" in float: source alpha 160 over destination alpha 100.
        {kLayerModeNormal, 2, 255, {100, 220, 0, 100}, {200, 30, 255, 160}, {181, 65, 206, 197}},
        // Into a transparent destination the source keeps its alpha; the float division loses 255 -> 254.
        {kLayerModeNormal, 2, 255, {100, 220, 0, 0}, {200, 30, 255, 160}, {200, 30, 254, 160}},
        // Integer form for reduced opacity.
        {kLayerModeNormal, 2, 128, {100, 220, 0, 100}, {200, 30, 255, 160}, {151, 115, 136, 148}},
        // Transparent source pixels are skipped.
        {kLayerModeNormal, 2, 128, {1, 2, 3, 4}, {200, 30, 255, 0}, {1, 2, 3, 4}},
        // Add into alpha 128: the opaque result weighted by the destination alpha, then opaque.
        {kLayerModeAdd, 1, 255, {100, 220, 0, 128}, {200, 30, 255, 0}, {226, 139, 253, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlendOne(2, c.format, c.mode, c.f, c.dst, c.src), c.expected)
            << "mode " << c.mode << " format " << c.format << " F " << c.f;
    }
}

TEST(Blend, CopyRowGivesOpaqueAlphaToFormat1SourcesOnly) {
    Pixel dst = {0, 0, 0, 0};
    const Pixel src = {1, 2, 3, 0};
    CopyRow(dst.data(), src.data(), 1, 2, 1);
    EXPECT_EQ(dst, (Pixel{1, 2, 3, 255}));
    CopyRow(dst.data(), src.data(), 1, 2, 2);
    EXPECT_EQ(dst, (Pixel{1, 2, 3, 0}));
}

} // namespace
} // namespace orvinta
