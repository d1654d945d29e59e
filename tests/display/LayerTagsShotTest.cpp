// Image layers in frames drawn by the real executable: the game folder tests/scenarios/layer_images is copied, its
// images are written (loose files and a pack), it runs headless with -shot, and the frames are decoded by Python's
// png module, independent of the engine's encoder.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/CPackWriter.h"
#include "media/CPng.h"
#include "render/CSurface.h"

namespace orvinta {

namespace {

namespace shot = orvinta::shot;
using shot::Count;

namespace fs = std::filesystem;

using SImage = shot::TImage;
using shot::Near;
using shot::ReadPng;

// A surface whose left and right halves hold two colours (0xAARRGGBB).
CSurface Halves(int width, int height, int format, uint32_t left, uint32_t right) {
    CSurface surface;
    EXPECT_FALSE(surface.Create(width, height, format, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t v = x < width / 2 ? left : right;
            for (int i = 0; i < 4; ++i)
                surface.GetRow(y)[x * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    return surface;
}

// `top` with alpha a/255 over `bottom`, per channel.
uint32_t Over(uint32_t top, uint32_t bottom, int a) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int t = static_cast<int>(top >> shift & 0xFF), b = static_cast<int>(bottom >> shift & 0xFF);
        out |= static_cast<uint32_t>(b + (t - b) * a / 255) << shift;
    }
    return out;
}

TEST(LayerTagsShot, ImageLayersFromFilesAndPacksInHeadlessFrames) {
    const fs::path game = shot::CopyGame("layer_images");
    const uint32_t left = 0x203040, right = 0x405060, grey = 0x808080, blue = 0x0000FF;
    ASSERT_FALSE(CPng::SavePng(Halves(64, 48, kFormatBgrx, left, right), (game / "bg.png").string(), Utf8));
    ASSERT_FALSE(CPng::SavePng(Halves(64, 48, kFormatBgrx, grey, grey), (game / "bg2.png").string(), Utf8));
    ASSERT_FALSE(CPng::SavePng(Halves(8, 8, kFormatBgra, 0xFFFF0000, 0xFFFF0000), (game / "pic.png").string(), Utf8));
    std::vector<uint8_t> packed;
    ASSERT_FALSE(CPng::EncodePng(Halves(6, 6, kFormatBgrx, blue, blue), packed));
    std::string error;
    ASSERT_TRUE(CPackWriter::WriteFile((game / "root.pfs").string(), {{"pk.png", "", packed}}, {}, error)) << error;

    int status = -1;
    const std::string log = shot::RunShots(game, 14, {1, 12}, &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(Count(log, "指定されたファイルは見つからないか、非対応形式です。"), 2) << log; // no fallback; RGB mask
    EXPECT_EQ(Count(log, "info 20,20,8,8\n"), 1) << log;
    EXPECT_EQ(Count(log, "second"), 1) << log;

    struct SCase {
        int x, y;
        uint32_t rgb;
        const char* what;
    };
    const SImage f1 = ReadPng(shot::ShotFile(game, 1));
    ASSERT_EQ(f1.width, 64);
    const SCase first[] = {
        {2, 2, left, "left half of bg.png"},
        {60, 44, right, "right half: the failed lyc with an RGB mask kept the old layer"},
        {23, 23, Over(0xFF0000, left, 128), "renamed red image under a container of alpha 128"},
        {51, 7, 0x00FF00, "colour fallback of a missing file"},
        {6, 32, blue, "image from the pack"},
    };
    for (const SCase& c : first)
        EXPECT_TRUE(Near(f1.At(c.x, c.y), c.rgb, 2)) << c.what;

    const SImage f12 = ReadPng(shot::ShotFile(game, 12));
    ASSERT_EQ(f12.width, 64);
    const SCase second[] = {
        {6, 32, grey, "the pack image deleted, bg replaced by bg2.png"},
        {60, 44, grey, "bg2.png"},
        {23, 23, Over(0xFF0000, grey, 128), "red image over the new background"},
    };
    for (const SCase& c : second)
        EXPECT_TRUE(Near(f12.At(c.x, c.y), c.rgb, 2)) << c.what;
}

} // namespace

} // namespace orvinta
