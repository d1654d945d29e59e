#include "media/CJpg.h"
#include "media/CMemoryImageFile.h"

#include "MediaTestSupport.h"

namespace orvinta {
namespace {

const std::string kJpegData = kGoImageData + "testdata/";

struct SPnm {
    int channels = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Binary PGM/PPM as djpeg writes it (maxval 255, no comments).
SPnm ReadPnm(const std::string& path) {
    const auto bytes = ReadBytes(path);
    SPnm pnm;
    std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream header(text);
    std::string magic;
    int maxval = 0;
    header >> magic >> pnm.width >> pnm.height >> maxval;
    pnm.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    pnm.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return pnm;
}

SPnm Djpeg(const std::string& jpeg, const CTempFolder& folder) {
    const std::string out = folder / "djpeg.pnm";
    std::filesystem::remove(out);
    if (RunCommand("djpeg -outfile '" + out + "' '" + jpeg + "' 2>/dev/null") != 0)
        return {};
    return ReadPnm(out);
}

// Largest difference between a decoded surface and djpeg's output (R, G, B or grey), or 256 on a layout mismatch.
int MaxDifference(const CSurface& surface, const SPnm& pnm, const std::vector<uint8_t>* alpha = nullptr) {
    if (surface.GetWidth() != pnm.width || surface.GetHeight() != pnm.height || pnm.channels == 0 ||
        size_t(pnm.width) * pnm.height * pnm.channels != pnm.pixels.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < pnm.height; ++y) {
        const uint8_t* row = surface.GetRow(y);
        for (int x = 0; x < pnm.width; ++x) {
            const uint8_t* p = &pnm.pixels[(size_t(y) * pnm.width + x) * pnm.channels];
            if (pnm.channels == 1) {
                worst = std::max(worst, std::abs(row[x] - p[0]));
                continue;
            }
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(row[4 * x + 2 - c] - p[c]));
            const int a = alpha ? (*alpha)[size_t(y) * pnm.width + x] : 255;
            worst = std::max(worst, std::abs(row[4 * x + 3] - a));
        }
    }
    return worst;
}

bool LoadJpegFile(const std::string& path, CSurface& surface) {
    CJpg jpg;
    CFile file;
    return file.Open(path) || jpg.Load(surface, file);
}

TEST(CJpg, DecodesLikeDjpeg) {
    CTempFolder folder;
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kJpegData)) {
        const std::string path = entry.path().string(), name = entry.path().filename().string();
        if (entry.path().extension() != ".jpeg" || name.find("cmyk") != std::string::npos ||
            name.find("truncated") != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        const SPnm expected = Djpeg(path, folder);
        ASSERT_GT(expected.channels, 0) << "djpeg (libjpeg-turbo-progs) failed";
        CSurface surface;
        ASSERT_FALSE(LoadJpegFile(path, surface));
        EXPECT_EQ(surface.GetFormat(), expected.channels == 1 ? kFormatGrey8 : kFormatBgrx);
        EXPECT_LE(MaxDifference(surface, expected), 1);
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(CJpg, AlphaComesFromASecondGreyJpeg) {
    CTempFolder folder;
    const std::string colour = kJpegData + "video-001.jpeg";
    const SPnm rgb = Djpeg(colour, folder);
    ASSERT_EQ(rgb.channels, 3);
    // The alpha image: the same picture re-encoded as greyscale by cjpeg, decoded by djpeg for the expectation.
    ASSERT_EQ(RunCommand("djpeg -outfile '" + (folder / "c.ppm") + "' '" + colour + "' && cjpeg -grayscale -outfile '" +
                         (folder / "a.jpg") + "' '" + (folder / "c.ppm") + "' && djpeg -scale 1/2 -outfile '" +
                         (folder / "h.ppm") + "' '" + colour + "' && cjpeg -grayscale -outfile '" + (folder / "h.jpg") +
                         "' '" + (folder / "h.ppm") + "'"),
              0);
    const auto alphaJpeg = ReadBytes(folder / "a.jpg");
    const SPnm alpha = Djpeg(folder / "a.jpg", folder);
    ASSERT_EQ(alpha.channels, 1);
    const auto colourJpeg = ReadBytes(colour);

    CJpg jpg;
    for (int round = 0; round < 2; ++round) { // the grey buffer is reused
        CSurface surface;
        ASSERT_FALSE(jpg.DecodeJpeg(surface, colourJpeg.data(), colourJpeg.size(), alphaJpeg.data(), alphaJpeg.size()));
        EXPECT_EQ(surface.GetFormat(), kFormatBgra);
        EXPECT_LE(MaxDifference(surface, rgb, &alpha.pixels), 1);
    }

    // A greyscale main image cannot take alpha, and the alpha image must match the colour image's size.
    const auto grey = ReadBytes(kJpegData + "video-005.gray.jpeg");
    const auto otherSize = ReadBytes(folder / "h.jpg");
    CSurface surface;
    EXPECT_TRUE(jpg.DecodeJpeg(surface, grey.data(), grey.size(), alphaJpeg.data(), alphaJpeg.size()));
    EXPECT_TRUE(jpg.DecodeJpeg(surface, colourJpeg.data(), colourJpeg.size(), otherSize.data(), otherSize.size()));
    EXPECT_TRUE(jpg.DecodeJpeg(surface, colourJpeg.data(), colourJpeg.size(), colourJpeg.data(), 20));
}

TEST(CJpg, RejectsCmykTruncatedAndHugeImages) {
    CSurface surface;
    EXPECT_TRUE(LoadJpegFile(kJpegData + "video-001.cmyk.jpeg", surface));

    CJpg jpg;
    for (const char* name : {"video-001.jpeg", "video-001.progressive.jpeg"}) {
        const auto bytes = ReadBytes(kJpegData + name);
        for (size_t cut = 0; cut + 2 < bytes.size(); cut += 97)
            EXPECT_TRUE(jpg.DecodeJpeg(surface, bytes.data(), cut)) << name << " cut at " << cut;

        // Forged frame sizes: the size check (or libjpeg's memory limit) fails them before any large allocation.
        for (uint16_t side : {uint16_t{60000}, uint16_t{30000}}) {
            auto forged = bytes;
            for (size_t i = 2; i + 9 < forged.size(); ++i) {
                if (forged[i] == 0xFF && (forged[i + 1] == 0xC0 || forged[i + 1] == 0xC2)) {
                    for (size_t k : {i + 5, i + 7}) {
                        forged[k] = uint8_t(side >> 8);
                        forged[k + 1] = uint8_t(side);
                    }
                    break;
                }
            }
            EXPECT_TRUE(jpg.DecodeJpeg(surface, forged.data(), forged.size())) << name << " " << side;
        }
    }
    const uint8_t notJpeg[] = {0xFF, 0xD9, 0, 0};
    EXPECT_TRUE(jpg.DecodeJpeg(surface, notJpeg, sizeof notJpeg));
    EXPECT_TRUE(jpg.DecodeJpeg(surface, notJpeg, 1));
    EXPECT_TRUE(jpg.DecodeJpeg(surface, nullptr, 0));
}

// Records the largest pixel block a decoder asks for.
class CRecordingSurface : public CSurface {
public:
    bool Create(int width, int height, int format, int option) override {
        largest = std::max(largest, int64_t{width} * height * BytesPerPixelOf(format));
        return CSurface::Create(width, height, format, option);
    }
    int64_t largest = 0;
};

// Damaged files made by inputs/malformed/make_jpegs.py: data cut inside the coded scan (with or without an end
// marker after the cut) and small images whose frame header claims 16000 x 16000 (1 GB of pixels, under the size
// limits). djpeg, the oracle, decodes each only with one of libjpeg's premature-end warnings; each must fail here,
// and no surface may be larger than the file's data could fill (a coded 8 x 8 block takes at least one bit).
TEST(CJpg, DataEndingEarlyFailsWithoutAllocatingWhatTheFileCannotFill) {
    CTempFolder folder;
    for (const char* name : {"cut-in-scan.jpg", "cut-then-end-marker.jpg", "claims-16000-ends-at-marker.jpg",
                             "progressive-claims-16000.jpg"}) {
        const std::string path = SourcePath("tests/media/inputs/malformed/") + name;
        const std::string log = folder / "djpeg.txt";
        ASSERT_EQ(RunCommand("djpeg -outfile /dev/null '" + path + "' 2>'" + log + "'"), 2 << 8) << name;
        const std::vector<uint8_t> warning = ReadBytes(log);
        EXPECT_NE(std::string(warning.begin(), warning.end()).find("remature end of"), std::string::npos) << name;

        CRecordingSurface surface;
        EXPECT_TRUE(LoadJpegFile(path, surface)) << name;
        const int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(path));
        EXPECT_LE(surface.largest, fileBytes * 8 * 64 * 4) << name;
        CJpg jpg;
        const std::vector<uint8_t> bytes = ReadBytes(path);
        CRecordingSurface alpha;
        EXPECT_TRUE(jpg.DecodeJpeg(alpha, bytes.data(), bytes.size(), bytes.data(), bytes.size())) << name;
        EXPECT_LE(alpha.largest, fileBytes * 8 * 64 * 4) << name;
    }
}

} // namespace
} // namespace orvinta
