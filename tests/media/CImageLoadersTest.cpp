#include "media/CImageLoaders.h"
#include "media/CPng.h"

#include "MediaTestSupport.h"

namespace orvinta {
namespace {

// A game folder in the current directory holding PNGs of distinct sizes (so the test sees which file was read)
// and a JPEG.
class CImageLoadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        SetTextMode(Utf8);
        m_loaders = MakeDefaultImageLoaders(std::make_shared<CFileFactory>());
    }
    void TearDown() override { std::filesystem::current_path(m_previous); }

    static void WritePng(const std::string& name, int width) {
        CSurface surface;
        ASSERT_FALSE(surface.Create(width, 2, kFormatBgra, 0));
        surface.Fill(0x80402010);
        std::vector<uint8_t> bytes;
        ASSERT_FALSE(CPng::EncodePng(surface, bytes));
        WriteBytes(name, bytes);
    }
    // Width of the image LoadFile finds for `name`, or -1 when it fails.
    int LoadedWidth(const std::string& name) {
        CSurface surface;
        return m_loaders->LoadFile(surface, name) ? -1 : surface.GetWidth();
    }

    CTempFolder m_folder;
    std::filesystem::path m_previous;
    std::shared_ptr<CImageLoaders> m_loaders;
};

TEST_F(CImageLoadersTest, ResolvesNamesByExtensionOrderAndContent) {
    WritePng("bg01.png", 1);
    WritePng("bg01.PNG", 2);
    WritePng("chara.PNG", 3);
    WritePng("disguised.jpg", 4); // a PNG under a JPEG name: found by trying every loader on the content
    WritePng("noext", 5);
    WritePng("two.dots.png", 6);
    WriteBytes("photo", ReadBytes(kGoImageData + "testdata/video-001.jpeg"));
    WriteBytes("broken.png", {0x89, 'P', 'N', 'G'});

    const struct {
        const char* name;
        int width;
    } cases[] = {
        {"bg01", 1},     {"bg01.PNG", 2}, {"chara", 3},       {"disguised.jpg", 4}, {"noext", 5},
        {"two.dots", 6}, {"photo", 150},  {"broken.png", -1}, {"broken", -1},       {"missing", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadedWidth(c.name), c.width) << c.name;
}

TEST_F(CImageLoadersTest, RegistrationIgnoresEmptyAndRepeatedLoaders) {
    CImageLoaders loaders(std::make_shared<CFileFactory>());
    auto png = std::make_shared<CPng>();
    EXPECT_TRUE(loaders.Register(nullptr));
    EXPECT_FALSE(loaders.Register(png));
    EXPECT_FALSE(loaders.Register(png));
    EXPECT_EQ(loaders.GetLoaders().size(), 1u);

    std::vector<std::string> extensions = {"kept"};
    loaders.GetExtensions(extensions);
    EXPECT_EQ(extensions, std::vector<std::string>{"kept"});
}

} // namespace
} // namespace orvinta
