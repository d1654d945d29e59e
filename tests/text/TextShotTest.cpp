// A headless run of the real program: a game font and a Windows face name both draw glyphs on screen.
#include "HeadlessShot.h"

#include <filesystem>

namespace orvinta {
namespace {

namespace fs = std::filesystem;

TEST(TextShot, GameFontAndWindowsFaceBothDrawGlyphs) {
    const fs::path game = shot::CopyGame("text_fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", game / "sans.ttf");
    int status = -1;
    const std::string log = shot::RunShots(game, 10, {5}, &status);
    ASSERT_EQ(status, 0) << log;
    const shot::TImage image = shot::ReadPng(shot::ShotFile(game, 5));
    ASSERT_EQ(image.width, 160) << log;
    // "Hi" in white at 32 px starts at x = 4 and ends before x = 40; the red "あ" with its blue outline follows.
    int white = 0, red = 0, blue = 0, other = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            // The compositor may round full channels to 254.
            if (shot::Near(p, 0xFFFFFF, 2))
                ++(x < 40 ? white : other);
            else if (shot::Near(p, 0xFF0000, 2))
                ++(x >= 36 ? red : other);
            else if (shot::Near(p, 0x0000FF, 2))
                ++(x >= 34 ? blue : other);
            else if (shot::Near(p, 0x00FF00, 2))
                ++other; // the unknown face drew nothing
        }
    EXPECT_GT(white, 60) << log; // the stems of H and i
    EXPECT_GT(red, 60) << log;
    EXPECT_GT(blue, 50) << log;
    EXPECT_EQ(other, 0);
}

} // namespace
} // namespace orvinta
