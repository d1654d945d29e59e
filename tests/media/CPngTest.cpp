/*
 * Checks the PNG decoder and encoder against an outside decoder and against broken input. Suite
 * files are decoded by CPng and by pypng through PngOracle, and the results must match byte for
 * byte in both read modes. PutChunk and ForgedPng build forged files in memory, and
 * CMemoryImageFile feeds them to the decoder. Load must return true for each of them: these tests
 * treat true as failure and false as success. Encoded output is checked three ways: by reading its
 * text chunks back, by the outside decoder, and by loading it with CPng again.
 */
#include "media/CPng.h"
#include "media/CMemoryImageFile.h"

#include "MediaTestSupport.h"

#include <sys/resource.h>
#include <zlib.h>

namespace orvinta {
namespace {

// Test data folder; the suite files sit in its pngsuite folder and the invalid-*.png files sit
// directly in it.
const std::string kPngData = kGoImageData + "png/testdata/";

// Lists the suite's .png files and sorts them, because directory_iterator gives no fixed order;
// other files in the folder are skipped.
std::vector<std::string> PngSuiteFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kPngData + "pngsuite"))
        if (entry.path().extension() == ".png")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Takes the vector by value so it can be moved into the memory file, and passes on Load's result,
// false on success.
bool LoadBytes(CPng& png, CSurface& surface, std::vector<uint8_t> bytes) {
    CMemoryImageFile file(std::move(bytes));
    return png.Load(surface, file);
}

// Appends one chunk: a big-endian data length, the four-byte type, the data and a CRC-32. The CRC
// covers type and data but not the length, so start is taken after the length bytes. For an empty
// IEND chunk the length is 0 and the CRC covers only the four type bytes.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.insert(out.end(), length, length + 4);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
    const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    out.insert(out.end(), c, c + 4);
}

// A PNG with a valid header claiming the given size and colour layout, and a little image data.
std::vector<uint8_t> ForgedPng(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
    // The eight-byte PNG signature; every byte after it belongs to a chunk.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // IHDR data is width, height, bit depth, colour type, then the compression, filter and
    // interlace methods, here all zero.
    PutChunk(png, "IHDR",
             {uint8_t(width >> 24), uint8_t(width >> 16), uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 24),
              uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height), depth, colourType, 0, 0, 0});
    // 64 zero bytes compressed with zlib give a valid IDAT stream, so whatever size the header
    // claims is backed by almost no pixel data.
    uint8_t raw[64] = {};
    uint8_t packed[128];
    // compress reads the room from packedSize and writes the compressed length back into it; 128
    // bytes is more than zlib can need for 64 input bytes.
    uLongf packedSize = sizeof packed;
    compress(packed, &packedSize, raw, sizeof raw);
    PutChunk(png, "IDAT", std::vector<uint8_t>(packed, packed + packedSize));
    PutChunk(png, "IEND", {});
    return png;
}

// Fills the surface with bytes from a seeded mt19937, so the same seed gives the same pixels on
// every run; Create returning false is success.
CSurface RandomSurface(int width, int height, int format, uint32_t seed) {
    CSurface surface;
    EXPECT_FALSE(surface.Create(width, height, format, 0));
    std::mt19937 gen(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * surface.GetBytesPerPixel(); ++x)
            surface.GetRow(y)[x] = static_cast<uint8_t>(gen());
    return surface;
}

TEST(CPng, DecodesThePngSuiteLikeASecondDecoder) {
    const auto files = PngSuiteFiles();
    // More than 30 files guards against a missing data folder, which would otherwise let the loop
    // pass on nothing.
    ASSERT_GT(files.size(), 30u) << "the PngSuite subset of golang-1.19-src is missing";
    const auto oracle = PngOracle(files);
    // PngOracle leaves out any file it has no output for, so a size mismatch means the outside
    // decoder failed.
    ASSERT_EQ(oracle.size(), files.size()) << "pypng (python3-png) failed";
    for (const auto& path : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        const SOracleImage& expected = oracle.at(name);
        for (bool whole : {false, true}) {
            SCOPED_TRACE(name + (whole ? " (read whole file)" : ""));
            CPng png;
            png.SetReadWholeFile(whole);
            CFile file;
            ASSERT_FALSE(file.Open(path));
            CSurface surface;
            ASSERT_FALSE(png.Load(surface, file));
            EXPECT_EQ(surface.GetFormat(), expected.format);
            EXPECT_EQ(surface.GetWidth(), expected.width);
            EXPECT_EQ(surface.GetHeight(), expected.height);
            EXPECT_TRUE(SurfaceBytes(surface) == expected.pixels);
        }
    }
}

TEST(CPng, RejectsBrokenFilesWithoutHugeAllocations) {
    for (const char* name : {"invalid-crc32.png", "invalid-noend.png", "invalid-trunc.png", "invalid-zlib.png"}) {
        SCOPED_TRACE(name);
        CPng png;
        CFile file;
        ASSERT_FALSE(file.Open(kPngData + name));
        CSurface surface;
        EXPECT_TRUE(png.Load(surface, file));
    }

    auto notIhdr = ReadBytes(kPngData + "pngsuite/basn0g08.png");
    // Bytes 12 to 15 are the type of the first chunk, after the 8-byte signature and its 4-byte
    // length.
    std::memcpy(notIhdr.data() + 12, "IHDx", 4); // the signature is intact
    // The forged sizes are all backed by 64 bytes of data: 32768 x 32768 RGBA is 32768 * 32768 * 4
    // = 4 GiB, and 40000 x 40000 grey is 1.6e9 bytes. PNG allows RGB only at depths 8 and 16, and
    // it has no colour type 5.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bytes 12-15 are not IHDR", notIhdr},
        {"100000 x 100000", ForgedPng(100000, 100000, 8, 6)},
        {"40000 x 40000 grey", ForgedPng(40000, 40000, 8, 0)},
        {"32768 x 32768 RGBA, over the byte limit", ForgedPng(32768, 32768, 8, 6)},
        {"zero width", ForgedPng(0, 4, 8, 0)},
        {"RGB at depth 4", ForgedPng(4, 4, 4, 2)},
        {"colour type 5", ForgedPng(4, 4, 8, 5)},
        {"empty", {}},
        {"text", std::vector<uint8_t>(40, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPng png;
        CSurface surface;
        EXPECT_TRUE(LoadBytes(png, surface, c.bytes));
    }
}

// Peak resident memory of this process so far, in KiB.
long PeakKib() {
    // ru_maxrss is the high-water mark of resident memory, in KiB on Linux, so it can only grow.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(CPng, ForgedChunkLengthsCostNoMemory) {
    std::vector<uint8_t> encoded;
    ASSERT_FALSE(CPng::EncodePng(RandomSurface(4, 4, kFormatGrey8, 3), encoded, {{"Title", "abc"}}));
    {
        CPng png;
        CSurface surface;
        ASSERT_FALSE(LoadBytes(png, surface, encoded)); // a text chunk of its own length is skipped
    }
    // The baseline is taken after one good load, so the decoder's normal allocations are already
    // in it.
    const long before = PeakKib();
    for (uint8_t lead : {0x10, 0x40, 0x7F}) {
        auto forged = encoded;
        // Byte 33 follows the signature (8 bytes) and the IHDR chunk (4 + 4 + 13 + 4 = 25 bytes),
        // so it is the top byte of the next chunk's length; 0x10 there means at least 0x10000000
        // bytes.
        forged[33] = lead; // the tEXt chunk claims 256 MiB to 2 GiB in a file of a hundred bytes
        for (bool whole : {false, true}) {
            CPng png;
            png.SetReadWholeFile(whole);
            CSurface surface;
            EXPECT_TRUE(LoadBytes(png, surface, forged));
        }
    }
    // A rise under 64 MiB shows that no claimed length was allocated, in either read mode.
    EXPECT_LT(PeakKib() - before, 64 * 1024) << "KiB more at the peak";
}

// Every strict prefix of the two files, from zero bytes to one byte short, must fail to load.
TEST(CPng, EveryTruncationFails) {
    for (const char* name : {"basn2c08.png", "basn3p04-31i.png"}) {
        const auto bytes = ReadBytes(kPngData + "pngsuite/" + name);
        ASSERT_FALSE(bytes.empty());
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            CPng png;
            CSurface surface;
            EXPECT_TRUE(LoadBytes(png, surface, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)))
                << name << " cut at " << cut;
        }
    }
}

TEST(CPngEncode, RoundTripsPixelsAndCommentsThroughASecondDecoder) {
    CTempFolder folder;
    const CPng::Comments comments = {
        {"Title", "shot"},
        {"Comment", "\x83\x65\x83\x58\x83\x67"}, // Shift_JIS bytes are stored as they are
        {"Empty", ""},
    };
    std::vector<std::string> files;
    std::vector<CSurface> surfaces;
    for (int format : {kFormatGrey8, kFormatBgrx, kFormatBgra}) {
        surfaces.push_back(RandomSurface(37, 23, format, 7u + format));
        std::vector<uint8_t> encoded;
        CPng::Comments withBadKeyword = comments;
        // Keywords of 0 and 80 bytes fall outside the 1 to 79 bytes PNG allows; the encoder leaves
        // both out, so reading back gives exactly comments.
        withBadKeyword[""] = "dropped";
        withBadKeyword[std::string(80, 'k')] = "dropped";
        ASSERT_FALSE(CPng::EncodePng(surfaces.back(), encoded, withBadKeyword));
        files.push_back(folder / ("f" + std::to_string(format) + ".png"));
        WriteBytes(files.back(), encoded);

        CMemoryImageFile file(encoded);
        CPng::Comments read;
        // The text chunks are read back from memory and must equal the map without the two bad
        // entries.
        ASSERT_FALSE(CPng::ReadTextChunks(file, read));
        EXPECT_EQ(read, comments);
    }
    // All three files go to pypng in one run, keyed by file name.
    const auto oracle = PngOracle(files);
    ASSERT_EQ(oracle.size(), files.size());
    for (int format : {kFormatGrey8, kFormatBgrx, kFormatBgra}) {
        SCOPED_TRACE(format);
        const SOracleImage& decoded = oracle.at("f" + std::to_string(format) + ".png");
        auto expected = SurfaceBytes(surfaces[format]);
        if (format == kFormatBgrx)
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255; // the fourth byte of an opaque surface is not stored
        EXPECT_EQ(decoded.format, format);
        EXPECT_EQ(decoded.filters, "0");
        EXPECT_TRUE(decoded.pixels == expected);

        CPng png;
        CFile file;
        ASSERT_FALSE(file.Open(files[format]));
        CSurface back;
        // CPng must load its own output back to the same bytes, with the fourth byte of the Bgrx
        // surface read as 255.
        ASSERT_FALSE(png.Load(back, file));
        EXPECT_TRUE(SurfaceBytes(back) == expected);
    }
}

TEST(CPngEncode, FailuresAreReported) {
    CSurface empty;
    std::vector<uint8_t> out;
    // A surface with no pixels cannot be encoded; EncodePng returns true for failure.
    EXPECT_TRUE(CPng::EncodePng(empty, out));

    const CSurface surface = RandomSurface(8, 8, kFormatBgra, 1);
    size_t budget = 100; // a writer that runs out of room part-way through
    // The writer accepts a block only while it fits the remaining budget. 64 random BGRA pixels
    // are 256 bytes that zlib can hardly shrink, so some write is refused and EncodePng must
    // report it.
    EXPECT_TRUE(CPng::EncodePng(surface, [&budget](const uint8_t*, size_t n) {
        if (n > budget)
            return false;
        budget -= n;
        return true;
    }));

    CTempFolder folder;
    const std::string path = folder / "shots/deep/s.png";
    // SavePng creates the missing shots/deep folders. Its file must equal EncodePng's bytes for
    // the same comments, so encoding gives the same output each time.
    ASSERT_FALSE(CPng::SavePng(surface, path, Utf8, {{"k", "v"}}));
    ASSERT_FALSE(CPng::EncodePng(surface, out, {{"k", "v"}}));
    EXPECT_EQ(ReadBytes(path), out);
    // A save that fails must leave no file behind.
    EXPECT_TRUE(CPng::SavePng(empty, folder / "none.png", Utf8));
    EXPECT_FALSE(std::filesystem::exists(folder / "none.png"));
}

TEST(CPngText, ShortOrForeignFilesFail) {
    std::vector<uint8_t> encoded;
    ASSERT_FALSE(CPng::EncodePng(RandomSurface(4, 4, kFormatGrey8, 3), encoded, {{"Title", "abc"}}));
    const size_t text = 33 + 8; // signature + IHDR, then the tEXt chunk header
    // The cuts fall at no bytes, inside the signature, just after the first chunk length, inside
    // the tEXt data, one byte before the 12-byte IEND chunk, and inside IEND; each must fail.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, text + 4, encoded.size() - 13, encoded.size() - 5}) {
        CMemoryImageFile file(std::vector<uint8_t>(encoded.begin(), encoded.begin() + cut));
        CPng::Comments comments;
        EXPECT_TRUE(CPng::ReadTextChunks(file, comments)) << "cut at " << cut;
    }
    auto forged = encoded;
    forged[33] = 0x7F; // tEXt claims nearly 2 GiB
    CMemoryImageFile file(forged);
    CPng::Comments comments;
    // A text length that runs far past the end of the file must be refused rather than read.
    EXPECT_TRUE(CPng::ReadTextChunks(file, comments));
}

} // namespace
} // namespace orvinta
