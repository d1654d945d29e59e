#include "render/CSurface.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(CSurface, CreateRejectsUnknownFormatsAndForgedSizes) {
    CSurface s;
    EXPECT_FALSE(s.Create(4, 3, kFormatBgra, 7));
    EXPECT_EQ(s.GetPitch(), 16);
    EXPECT_EQ(s.GetByteSize(), 48);
    EXPECT_EQ(s.GetCreateOption(), 7);
    ASSERT_NE(s.GetRow(2), nullptr);
    EXPECT_EQ(s.GetRow(3), nullptr);

    // Format 3 keeps the values but has no pixels.
    EXPECT_TRUE(s.Create(4, 3, 3, 0));
    EXPECT_EQ(s.GetFormat(), 3);
    EXPECT_EQ(s.GetRow(0), nullptr);
    EXPECT_FALSE(s.GetPixel({0, 0}).has_value());

    // Sizes from a forged header fail instead of allocating gigabytes.
    EXPECT_TRUE(s.Create(30000, 30000, kFormatBgra, 0));
    EXPECT_TRUE(s.Create(-1, 10, kFormatGrey8, 0));
    EXPECT_TRUE(s.Create(100000, 1, kFormatGrey8, 0));
    EXPECT_EQ(s.GetRow(0), nullptr);
}

TEST(CSurface, PixelsReadAsArgbAndFillWritesTheRightWidth) {
    CSurface grey;
    ASSERT_FALSE(grey.Create(3, 2, kFormatGrey8, 0));
    grey.Fill(0x1234);
    EXPECT_EQ(grey.GetPixel({2, 1}), 0x34u);

    CSurface colour;
    ASSERT_FALSE(colour.Create(3, 2, kFormatBgra, 0));
    colour.Clear();
    uint8_t* p = colour.GetRow(1) + 4;
    p[0] = 0x11; // B
    p[1] = 0x22; // G
    p[2] = 0x33; // R
    p[3] = 0xFF; // A
    // An opaque white-ish pixel is a valid value, not a failure marker.
    EXPECT_EQ(colour.GetPixel({1, 1}), 0xFF332211u);
    colour.Fill(0xFFFFFFFF);
    EXPECT_EQ(colour.GetPixel({2, 1}), 0xFFFFFFFFu);
    EXPECT_FALSE(colour.GetPixel({3, 0}).has_value());
    EXPECT_FALSE(colour.GetPixel({-1, 0}).has_value());
}

TEST(CSurface, TileIntoRepeatsRowsAndColumnsAndCutsTheLastCopy) {
    CSurface src;
    ASSERT_FALSE(src.Create(3, 2, kFormatGrey8, 0));
    const uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y) {
        std::copy(rows[y], rows[y] + 3, src.GetRow(y));
    }
    CSurface dst;
    ASSERT_FALSE(dst.Create(7, 3, kFormatGrey8, 0));
    ASSERT_TRUE(TileInto(dst, src));
    const uint8_t expected[3][7] = {{1, 2, 3, 1, 2, 3, 1}, {4, 5, 6, 4, 5, 6, 4}, {1, 2, 3, 1, 2, 3, 1}};
    for (int y = 0; y < 3; ++y) {
        EXPECT_TRUE(std::equal(expected[y], expected[y] + 7, dst.GetRow(y))) << "row " << y;
    }
    // A larger source is cropped; mismatched pixel sizes are refused.
    CSurface small;
    ASSERT_FALSE(small.Create(2, 1, kFormatGrey8, 0));
    ASSERT_TRUE(TileInto(small, src));
    EXPECT_EQ(small.GetPixel({1, 0}), 2u);
    CSurface colour;
    ASSERT_FALSE(colour.Create(2, 1, kFormatBgra, 0));
    EXPECT_FALSE(TileInto(colour, src));
}

} // namespace
} // namespace orvinta
