// The side picture (ini.SidePicture) in the bars of a letterboxed or pillarboxed game, drawn through the
// headless path (a window in memory). The picture is written by Python's png module, not by our encoder.
#include "config/CDynamicVariables.h"
#include "app/CMainWindowScene.h"
#include "engine/COrvinta.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvinta {
namespace {

namespace fs = std::filesystem;

// The 3x2 picture, 0xRRGGBB.
constexpr uint32_t kPicture[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0xFF00FF}};

class SidePicture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = fs::current_path();
        // One folder per test: CTest runs the tests of this suite in parallel, and SetUp empties the folder.
        m_folder = fs::path(ORVINTA_BIN_DIR) / ".." / "tests" / "side-picture" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        const std::string script = "import png,sys\n"
                                   "rows=[[255,0,0, 0,255,0, 0,0,255],[255,255,0, 0,255,255, 255,0,255]]\n"
                                   "png.from_array(rows,'RGB').save(sys.argv[1])\n";
        const std::string command =
            "/usr/bin/python3 -c \"" + script + "\" '" + (m_folder / "side.png").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ofstream(m_folder / "broken.png") << "\x89PNG\r\n\x1a\n not really";
        fs::current_path(m_folder); // game files are found relative to the game folder
    }
    void TearDown() override { fs::current_path(m_previous); }

    // Draws one frame of an empty 64x48 game in a window of the given size; returns the window image.
    std::vector<uint32_t> Frame(int width, int height, bool sideCut, const char* picture) {
        CDynamicVariables::Instance().SetValue("ini.SidePicture", picture);
        COrvinta engine;
        CMemoryWindow window(width, height);
        CMainWindowScene scene(engine, window, 64, 48, sideCut);
        EXPECT_FALSE(scene.Resize());
        EXPECT_TRUE(scene.Frame(true));
        std::vector<uint32_t> pixels;
        const CSurface* image = window.GetImage();
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                pixels.push_back(image->GetPixel({x, y}).value_or(0xDEADBEEF) & 0xFFFFFF);
        }
        return pixels;
    }

    fs::path m_previous;
    fs::path m_folder;
};

TEST_F(SidePicture, IsTiledIntoEachBarFromItsCorner) {
    struct TCase {
        const char* what;
        int width, height;
        TRect<int> bars[2]; // left, top, width, height
    };
    // 64x48 in 120x48: scale 1, game at x 28..91, bars 28 wide. In 64x100: game at y 26..73, bars 26 high.
    // In 128x72: scale 1.5, game 96 wide at x 16..111, bars 16 wide.
    const TCase cases[] = {
        {"pillarbox", 120, 48, {TRect<int>(0, 0, 28, 48), TRect<int>(92, 0, 28, 48)}},
        {"letterbox", 64, 100, {TRect<int>(0, 0, 64, 26), TRect<int>(0, 74, 64, 26)}},
        {"scaled pillarbox", 128, 72, {TRect<int>(0, 0, 16, 72), TRect<int>(112, 0, 16, 72)}},
    };
    for (const TCase& c : cases) {
        const std::vector<uint32_t> pixels = Frame(c.width, c.height, false, "side.png");
        ASSERT_EQ(pixels.size(), static_cast<size_t>(c.width * c.height)) << c.what;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                uint32_t expected = 0; // the empty game area is cleared
                for (const TRect<int>& bar : c.bars) {
                    if (bar.Contains(x, y))
                        expected = kPicture[(y - bar.GetTop()) % 2][(x - bar.GetLeft()) % 3];
                }
                ASSERT_EQ(pixels[static_cast<size_t>(y * c.width + x)], expected) << c.what << " " << x << "," << y;
            }
        }
    }
}

TEST_F(SidePicture, IsNotShownWithSideCutOrWithoutAPicture) {
    struct TCase {
        const char* what;
        bool sideCut;
        const char* picture;
    };
    const TCase cases[] = {
        {"side cut", true, "side.png"},
        {"no picture", false, ""},
        {"missing file", false, "nothing.png"},
        {"undecodable file", false, "broken.png"},
    };
    for (const TCase& c : cases) {
        const std::vector<uint32_t> pixels = Frame(120, 48, c.sideCut, c.picture);
        ASSERT_EQ(pixels.size(), 120u * 48u) << c.what;
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], 0u) << c.what << " pixel " << i;
    }
}

} // namespace
} // namespace orvinta
