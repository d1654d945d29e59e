/*
 * Checks the PSD loader against psd-tools and against files it must refuse. ImageMagick's convert
 * makes layered and flat files, and PsdOracle runs a Python script on each and parses its text
 * output into an SOracleDocument. The merged image and every layer that CPsdLoader loads must
 * match that result byte for byte in RGBA order. HandPsd writes minimal merged-image files
 * directly, so each case can set channels, depth, mode and compression. Load and LoadLayers return
 * true for failure, and truncated or patched copies of a real RLE file must fail both.
 */
#include "media/CPsdLoader.h"
#include "media/CMemoryImageFile.h"

#include "MediaTestSupport.h"

namespace orvinta {
namespace {

// One layer as the oracle prints it: name, placement, size, opacity from 0 to 255, blend mode
// name, and pixels in R, G, B, A order.
struct SOracleLayer {
    std::string name;
    int left = 0, top = 0, width = 0, height = 0, opacity = 0;
    std::string blend;
    std::vector<uint8_t> rgba;
};
struct SOracleDocument {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> rgba;
    std::vector<SOracleLayer> layers;
};

// Turns pairs of hex digits into bytes, so "0aff" gives {10, 255}. A lone "-" stands for no bytes,
// and the i + 1 bound drops an odd trailing digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A line starting with "merged" gives the document size, channel count and pixels; any other first
// word starts a layer. If the script fails, the document keeps width 0, which the test asserts
// against.
SOracleDocument PsdOracle(const std::string& psd, const CTempFolder& folder) {
    SOracleDocument doc;
    const std::string out = folder / "oracle.txt";
    if (RunCommand("/usr/bin/python3 " + SourcePath("tests/media/psd_oracle.py") + " '" + psd + "' '" + out + "'") != 0)
        return doc;
    std::ifstream in(out);
    std::string kind, hex;
    while (in >> kind) {
        if (kind == "merged") {
            in >> doc.width >> doc.height >> doc.channels >> hex;
            doc.rgba = FromHex(hex);
        } else {
            SOracleLayer layer;
            std::string name;
            in >> name >> layer.left >> layer.top >> layer.width >> layer.height >> layer.opacity >> layer.blend >> hex;
            // Names arrive as hex so that spaces and other bytes survive the whitespace-split
            // stream.
            const auto nameBytes = FromHex(name);
            layer.name.assign(nameBytes.begin(), nameBytes.end());
            layer.rgba = FromHex(hex);
            doc.layers.push_back(std::move(layer));
        }
    }
    return doc;
}

// The surface as R, G, B, A bytes (psd-tools' order), alpha 255 for format 1.
std::vector<uint8_t> Rgba(const ISurface& surface) {
    std::vector<uint8_t> out;
    for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x) {
            // Reads four bytes per pixel, B, G, R, then alpha or padding, so it expects a 4-byte
            // surface format.
            const uint8_t* p = surface.GetRow(y) + 4 * x;
            out.insert(out.end(), {p[2], p[1], p[0], surface.GetFormat() == kFormatBgrx ? uint8_t(255) : p[3]});
        }
    return out;
}

// A merged-image PSD written by hand: 8-bit RGB, empty sections, the given compression and channel data.
std::vector<uint8_t> HandPsd(int channels, int width, int height, int compression, const std::vector<uint8_t>& data,
                             int depth = 8, int mode = 3) {
    // Signature 8BPS, version 1 and six reserved zero bytes. The fields below bring the header to
    // 26 bytes, then come three empty sections and the 2-byte compression field at byte 38.
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // Writes value big-endian in the given number of bytes, as PSD stores every field.
    auto put = [&psd](uint32_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            psd.push_back(uint8_t(value >> (8 * i)));
    };
    put(channels, 2);
    put(height, 4);
    put(width, 4);
    put(depth, 2);
    // Mode 3 is RGB in PSD; the defaults give the 8-bit RGB file that the refusal cases vary one
    // field at a time.
    put(mode, 2);
    // Zero lengths for the colour mode data, the image resources and the layer and mask section.
    put(0, 4);
    put(0, 4);
    put(0, 4);
    put(compression, 2);
    psd.insert(psd.end(), data.begin(), data.end());
    return psd;
}

TEST(CPsdLoader, ReadsImageMagickFilesLikePsdTools) {
    CTempFolder folder;
    const std::string base = folder / "base.png", l1 = folder / "l1.png", l2 = folder / "l2.png";
    // The three inputs are a 24x16 red-to-blue gradient, a 10x6 green block, and a transparent
    // 24x16 image with a 60% red rectangle.
    ASSERT_EQ(RunCommand("convert -size 24x16 gradient:red-blue '" + base +
                         "' && convert -size 10x6 'xc:rgb(0,200,50)' '" + l1 +
                         "' && convert -size 24x16 xc:none -fill 'rgba(255,0,0,0.6)' -draw 'rectangle 2,2 12,8' '" +
                         l2 + "'"),
              0);
    // Each entry gives the convert options and the format Load must choose: Bgra when the file has
    // a fourth channel, Bgrx when it has none.
    const struct {
        const char* name;
        std::string options;
        int format;
    } files[] = {
        {"layered.psd",
         "'" + base + "' \\( '" + l1 + "' -set page +3+4 -set compose Multiply \\) \\( '" + l2 +
             "' -set label top -set compose Screen \\) -type TrueColorAlpha -compress RLE",
         kFormatBgra},
        {"flat.psd", "'" + base + "' -type TrueColor -compress RLE", kFormatBgrx},
        {"raw.psd", "'" + base + "' -type TrueColor -compress None", kFormatBgrx},
        // A fourth channel that is all zero: the merged image is shown opaque.
        {"empty-alpha.psd",
         "'" + base + "' -alpha set -channel A -evaluate set 0 +channel -type TrueColorAlpha -compress RLE",
         kFormatBgra},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder / f.name;
        ASSERT_EQ(RunCommand("convert " + f.options + " '" + path + "'"), 0);
        const SOracleDocument doc = PsdOracle(path, folder);
        ASSERT_GT(doc.width, 0) << "psd-tools (python3-psd-tools) failed";

        CPsdLoader loader;
        loader.SetUnmatte(true);
        CFile file;
        ASSERT_FALSE(file.Open(path));
        CSurface merged;
        ASSERT_FALSE(loader.Load(merged, file));
        EXPECT_EQ(merged.GetFormat(), f.format);
        auto expected = doc.rgba;
        if (std::string(f.name) == "empty-alpha.psd")
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_TRUE(Rgba(merged) == expected);

        ASSERT_FALSE(file.Open(path));
        std::vector<CPsdLoader::SLayer> layers;
        int width = 0, height = 0;
        // The factory makes one surface per layer, and width and height receive the document size.
        ASSERT_FALSE(loader.LoadLayers(layers, width, height, file, [] { return std::make_shared<CSurface>(); }));
        EXPECT_EQ(width, doc.width);
        EXPECT_EQ(height, doc.height);
        ASSERT_EQ(layers.size(), doc.layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            const SOracleLayer& want = doc.layers[i];
            const CPsdLoader::SLayer& got = layers[i];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.surface->GetWidth(), want.width);
            EXPECT_EQ(got.surface->GetHeight(), want.height);
            // Opacity comes back as a fraction of 255; for example, an oracle value of 153 must
            // give 0.6.
            EXPECT_DOUBLE_EQ(got.alpha, want.opacity / 255.0);
            // Blend names map to layerMode 2 for MULTIPLY, 4 for SCREEN and 0 for anything else.
            EXPECT_EQ(got.layerMode, want.blend == "MULTIPLY" ? 2 : want.blend == "SCREEN" ? 4 : 0) << want.blend;
            EXPECT_TRUE(Rgba(*got.surface) == want.rgba) << got.name;
        }
    }
}

TEST(CPsdLoader, UndoesTheWhiteMatteOfTheMergedImage) {
    // Two raw pixels: (R 200, G 100, B 255, A 128) and (10, 20, 30, 255); planes R, G, B, A.
    const auto psd = HandPsd(4, 2, 1, 0, {200, 10, 100, 20, 255, 30, 128, 255});
    // With unmatte off, the bytes come out as stored. The opaque second pixel is the same either
    // way: (10 - 255) * 256 / 255 truncates to -245, and adding 255 gives 10 back.
    for (bool unmatte : {true, false}) {
        CPsdLoader loader;
        loader.SetUnmatte(unmatte);
        CMemoryImageFile file(psd);
        CSurface surface;
        ASSERT_FALSE(loader.Load(surface, file));
        // (v - 255) * 256 / a + 255, truncated toward zero, clamped: 200 -> 145, 100 -> -55 -> 0, 255 stays.
        const std::vector<uint8_t> expected = unmatte ? std::vector<uint8_t>{145, 0, 255, 128, 10, 20, 30, 255}
                                                      : std::vector<uint8_t>{200, 100, 255, 128, 10, 20, 30, 255};
        EXPECT_EQ(Rgba(surface), expected) << unmatte;
    }
}

TEST(CPsdLoader, RejectsUnsupportedAndForgedFiles) {
    CTempFolder folder;
    const std::string path = folder / "rle.psd";
    ASSERT_EQ(RunCommand("convert -size 40x8 gradient:red-blue -type TrueColorAlpha -compress RLE '" + path + "'"), 0);
    const auto rle = ReadBytes(path);
    const std::vector<uint8_t> pixel = {1, 2, 3};

    // Where the merged image's RLE row table starts: after the header and the three sections.
    size_t at = 26;
    // Each section starts with a 4-byte big-endian length that does not count itself, so at moves
    // by 4 plus that length; after the loop, at points at the 2-byte compression field.
    for (int section = 0; section < 3; ++section)
        at += 4 + ((size_t{rle[at]} << 24) | (size_t{rle[at + 1]} << 16) | (size_t{rle[at + 2]} << 8) | rle[at + 3]);
    ASSERT_EQ(rle[at + 1], 1); // compression 1
    // The row byte counts start at at + 2, two bytes each, high byte first.
    auto longRow = rle;
    longRow[at + 2] = 0xFF; // the first row claims 65280+ bytes
    auto shortRow = rle;
    shortRow[at + 3] = 1; // the first row is one byte: too few pixels

    // Each case breaks one rule of the header or the data. A 30000 x 30000 RGB image would need
    // 2.7e9 bytes, and the raw 2 x 1 case gives 5 of the 6 bytes that three planes need.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature",
         [] {
             auto p = HandPsd(3, 1, 1, 0, {1, 2, 3});
             p[0] = 'X';
             return p;
         }()},
        {"16-bit", HandPsd(3, 1, 1, 0, pixel, 16)},
        {"greyscale mode", HandPsd(3, 1, 1, 0, pixel, 8, 1)},
        {"5 channels", HandPsd(5, 1, 1, 0, {1, 2, 3, 4, 5})},
        {"65535 channels", HandPsd(65535, 1, 1, 0, pixel)},
        {"zip compression", HandPsd(3, 1, 1, 2, pixel)},
        {"30000 x 30000 with 3 bytes", HandPsd(3, 30000, 30000, 0, pixel)},
        {"30000 x 30000 RLE", HandPsd(3, 30000, 30000, 1, std::vector<uint8_t>(64, 0))},
        {"raw plane cut short", HandPsd(3, 2, 1, 0, {1, 2, 3, 4, 5})},
        {"RLE row count past the end", longRow},
        {"RLE row too short", shortRow},
    };
    for (const auto& c : cases) {
        CPsdLoader loader;
        CMemoryImageFile file(c.bytes);
        CSurface surface;
        EXPECT_TRUE(loader.Load(surface, file)) << c.what;
    }
    // Every seventh prefix of the real file must fail Load. When the cut lies well before the
    // compression field, it must also fail LoadLayers and leave no partial layers in the vector.
    for (size_t cut = 0; cut < rle.size(); cut += 7) {
        CPsdLoader loader;
        CMemoryImageFile file(std::vector<uint8_t>(rle.begin(), rle.begin() + cut));
        CSurface surface;
        EXPECT_TRUE(loader.Load(surface, file)) << "cut at " << cut;
        CMemoryImageFile again(std::vector<uint8_t>(rle.begin(), rle.begin() + cut));
        std::vector<CPsdLoader::SLayer> layers;
        int w = 0, h = 0;
        // Cuts inside the layer records or their channel data (the last bytes before the merged image hold only the
        // global mask section, which is not read).
        if (cut + 16 < at) {
            EXPECT_TRUE(loader.LoadLayers(layers, w, h, again, [] { return std::make_shared<CSurface>(); })) << cut;
            EXPECT_TRUE(layers.empty());
        }
    }
}

} // namespace
} // namespace orvinta
