// Rendered font files: files built byte by byte from the layout, files written by orvinta-rft in every version
// (their glyphs compared with FreeType's own rendering), the glyph window, and damaged files.
#include "TextTestSupport.h"

#include "encoding/Encoding.h"
#include "media/CImageLoaders.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "text/font/CFontRenderer.h"
#include "text/font/CRenderedFont.h"
#include "text/font/CRenderedFontFile.h"

#include <filesystem>

namespace orvinta {
namespace {

// A rendered font file assembled from the layout: magic, dense index, entry data appended in order.
class CRftBuilder {
public:
    // Sizes the file as the four-byte magic plus eight index bytes for every code in the version's
    // ranges, each range counted inclusively. The bytes start as zeros, so every entry reads as
    // offset 0, size 0 until Add or SetEntry fills it.
    CRftBuilder(const char* magic, int version, bool utf8Table) : m_version(version), m_utf8(utf8Table) {
        size_t count = 0;
        for (const auto& r : CRenderedFontFile::Ranges(version, utf8Table))
            count += r.end - r.start + 1u;
        // Zero-filled, so codes never added stay empty entries rather than pointing anywhere.
        m_bytes.assign(4 + 8 * count, 0);
        std::memcpy(m_bytes.data(), magic, 4);
    }
    // Index entry position of a code, by the layout's formula.
    void Add(uint16_t code, const std::vector<uint8_t>& data) {
        // The optional is dereferenced, so callers may only add codes that have an entry in this
        // version's table.
        const uint32_t at = *CRenderedFontFile::EntryPosition(m_version, m_utf8, code);
        // The data goes at the current end of the file, so entries land after the index (and after
        // any earlier entries) in the order they are added.
        SetEntry(at, static_cast<uint32_t>(m_bytes.size()), static_cast<uint32_t>(data.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    }
    // Writes offset and size as little-endian 32-bit values at at and at + 4. Tests also call it
    // directly to forge entries that Add would never produce.
    void SetEntry(uint32_t at, uint32_t offset, uint32_t size) {
        for (int i = 0; i < 4; ++i) {
            m_bytes[at + i] = static_cast<uint8_t>(offset >> (8 * i));
            m_bytes[at + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        }
    }
    // Public so tests can copy a builder and corrupt or truncate its bytes.
    std::vector<uint8_t> m_bytes;

private:
    int m_version;
    bool m_utf8;
};

// Grey images keep only the low byte of each value. Other formats copy the 32-bit value in host
// byte order, so on little-endian hosts 0xAARRGGBB lands as B, G, R, A. A false result from Create
// and EncodePng is treated as success.
std::vector<uint8_t> Png(int w, int h, int format, const std::vector<uint32_t>& pixels) {
    CSurface s;
    EXPECT_FALSE(s.Create(w, h, format, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = pixels[static_cast<size_t>(y) * w + x];
            if (format == kFormatGrey8)
                s.GetRow(y)[x] = static_cast<uint8_t>(v);
            else
                std::memcpy(s.GetRow(y) + x * 4, &v, 4);
        }
    std::vector<uint8_t> out;
    EXPECT_FALSE(CPng::EncodePng(s, out));
    return out;
}

// Lines end in CRLF; the numbers here are the ones the rft3 test later reads back as strikeout and
// underline metrics.
std::string HeaderText(bool utf8, bool color) {
    return std::string("[FONT]\r\nCHARSET=") + (utf8 ? "UTF-8" : "SJIS") +
           "\r\nSTRIKEOUT_SIZE=2\r\nSTRIKEOUT_POSITION=9\r\nUNDERSCORE_SIZE=1\r\nUNDERSCORE_POSITION=22\r\nCOLOR_32=" +
           (color ? "1" : "0") + "\r\n";
}

// Image loaders read from the same in-memory files, so PNG entries inside an rft are decoded
// without touching disk.
struct SRig {
    std::shared_ptr<test::CMemoryFiles> files = std::make_shared<test::CMemoryFiles>();
    std::shared_ptr<CImageLoaders> images = MakeDefaultImageLoaders(files);
};

TEST(CRenderedFontFile, EntryPositionsFollowTheDenseIndex) {
    struct TCase {
        int version;
        bool utf8;
        uint16_t code;
        int64_t position; // -1: no entry
    };
    // The expected values fit a dense index. Versions 0 and 1 start at 0x21 (94 codes to 0x7E),
    // then 63 half-width codes, then double-byte codes. Version 1 begins those at 0x8140 and
    // version 0 at 0x8141. Version 3 puts code 0, the header, first, shifting 0x21 from 4 to 12.
    // In the UTF-8 table, U+3042 is 4 + 8 x (1 + 94 + 0x3042 - 0x80) = 98572.
    const TCase cases[] = {
        {0, false, 0x21, 4},
        {1, false, 0x21, 4},
        {3, false, 0x21, 12},
        {3, false, 0, 4},
        {0, false, 0x8140, -1},
        {1, false, 0x8140, 4 + 8 * (94 + 63)},
        {0, false, 0x8141, 4 + 8 * (94 + 63)},
        {1, false, 0x20, -1},
        {3, true, 0x3042, 98572},
        {3, true, 0xD800, -1},
        {3, true, 0xFFFF, 4 + 8 * (1 + 94 + 55168 + 8191)},
        {1, false, 0x817F, 4 + 8 * (94 + 63 + 0x3F)}, // trail byte 0x7F has an entry although it is no character
        {1, false, 0xF9FD, -1},
        {1, false, 0xA0, -1},
    };
    for (const TCase& c : cases) {
        // The position is an optional; an empty one means the code has no entry.
        const auto position = CRenderedFontFile::EntryPosition(c.version, c.utf8, c.code);
        if (c.position < 0)
            EXPECT_FALSE(position) << std::hex << c.code;
        else
            EXPECT_EQ(position.value_or(0), c.position) << std::hex << c.code;
    }
}

TEST(CRenderedFontFile, TheWindowHoldsOnlyTheEntry) {
    SRig rig;
    CRftBuilder rft("rft1", 1, false);
    rft.Add(0x21, {1, 2, 3});
    rft.Add(0x22, {4, 5, 6, 7});
    rig.files->m_files["w_8.rft"] = rft.m_bytes;
    CRenderedFontFile file(rig.files);
    EXPECT_TRUE(file.Open("w_8.rft"));
    // OpenGlyph reports success as false. Afterwards the file behaves as a window over entry 0x22
    // alone, four bytes long.
    ASSERT_FALSE(file.OpenGlyph("w_8", 0x22)); // ".rft" appended when the plain name is missing
    EXPECT_EQ(file.Size(), 4);
    EXPECT_EQ(file.GetVersion(), 1);
    uint8_t buffer[16] = {};
    // The first read stops at the window's end (4 bytes of 16), and the next returns nothing.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    ASSERT_EQ(file.Seek(1, 0), 0);
    // Seek origins behave like set, current and end. From position 1, moving -2 would leave the
    // window, so it returns -1 and Tell stays 1.
    EXPECT_EQ(file.Seek(-2, 1), -1); // before the entry: refused, position kept
    EXPECT_EQ(file.Tell(), 1);
    EXPECT_EQ(file.Seek(4, 1), -1); // after its end
    EXPECT_EQ(file.Tell(), 1);
    // From the end, -1 lands on the last byte, so a two-byte read gets only the 7.
    ASSERT_EQ(file.Seek(-1, 2), 0);
    EXPECT_EQ(file.Read(buffer, 2), 1u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(file.Close(), -1);
}

TEST(CRenderedFontFile, DamagedFilesFail) {
    SRig rig;
    CRftBuilder good("rft1", 1, false);
    good.Add(0x41, {9, 9});
    CRftBuilder beyond = good;
    // Offset size - 1 with size 2 makes the entry end one byte past the file.
    beyond.SetEntry(4 + 8 * (0x41 - 0x21), static_cast<uint32_t>(beyond.m_bytes.size()) - 1, 2); // one byte out
    CRftBuilder huge = good;
    // Offset plus size exceeds 32 bits, so a wrapping sum would look small.
    huge.SetEntry(4 + 8 * (0x41 - 0x21), 0xFFFFFFF0u, 0xFFFFFFF0u);
    CRftBuilder wrongMagic = good;
    std::memcpy(wrongMagic.m_bytes.data(), "rft9", 4);
    // The entry for 'A' sits at 4 + 8 x 0x20 = 260, beyond the 100 bytes kept.
    std::vector<uint8_t> cut(good.m_bytes.begin(), good.m_bytes.begin() + 100); // index cut before 'A'
    CRftBuilder hugeHeader("rft3", 3, false);
    // Code 0's entry in version 3 is at 4; it claims a header of nearly 2 GB.
    hugeHeader.SetEntry(4, 12, 0x7FFFFFFF);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"entry past the end", beyond.m_bytes}, {"huge offsets", huge.m_bytes},
        {"unknown magic", wrongMagic.m_bytes},  {"index cut short", cut},
        {"huge header", hugeHeader.m_bytes},    {"empty", {}}};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        rig.files->m_files["bad_24.rft"] = bytes;
        // Cleared on every pass so each damaged file is parsed afresh rather than served from an
        // earlier case.
        CRenderedFontFile::ClearCharsetCache();
        CRenderedFontFile file(rig.files);
        // Both calls return true here, their failure result, for every damaged file.
        EXPECT_TRUE(file.OpenGlyph("bad_24.rft", 0x41));
        CRenderedFont font(Sjis, rig.images, rig.files);
        EXPECT_TRUE(font.Select("bad", 128, 24, false, false, false));
    }
}

TEST(CRenderedFont, HandBuiltFilesGiveTheirImagesSpacesAndMetrics) {
    SRig rig;
    CRenderedFontFile::ClearCharsetCache();
    // rft1: 'A' a 3 x 24 grey cell, the full-width space 0x8140 its own image.
    CRftBuilder rft1("rft1", 1, false);
    std::vector<uint32_t> a(3 * 24, 0);
    a[1] = 200;
    rft1.Add(0x41, Png(3, 24, kFormatGrey8, a));
    rft1.Add(0x8140, Png(24, 24, kFormatGrey8, std::vector<uint32_t>(24 * 24, 7)));
    rig.files->m_files["msg_24.rft"] = rft1.m_bytes;
    // The same bytes under size 25 show that the width of a missing space follows the selected
    // size.
    rig.files->m_files["msg_25.rft"] = rft1.m_bytes;
    CRftBuilder rft0("rft0", 0, false);
    rft0.Add(0x41, Png(3, 24, kFormatGrey8, a));
    rig.files->m_files["old_24.rft"] = rft0.m_bytes;

    CRenderedFont font(Sjis, rig.images, rig.files);
    ASSERT_FALSE(font.Select("msg", 128, 24, false, false, false));
    EXPECT_EQ(font.GetUnderlineThickness(), 0); // no header before rft3
    SGlyph g;
    ASSERT_FALSE(font.GetGlyph(0x41, g));
    EXPECT_EQ(g.pixelMode, kGlyphCoverage);
    EXPECT_EQ(g.cellWidth, 3);
    EXPECT_EQ(g.cellHeight, 24);
    EXPECT_EQ(g.bitmap[1], 200);
    // 0x20 has no entry in version 1 (its index starts at 0x21). The cell is half the size with no
    // bitmap: 24 / 2 = 12, and size 25 gives 13, rounded up.
    ASSERT_FALSE(font.GetGlyph(0x20, g)); // no entry: half the size
    EXPECT_EQ(g.cellWidth, 12);
    EXPECT_EQ(g.bitmap, nullptr);
    ASSERT_FALSE(font.GetGlyph(0x8140, g)); // rft1 has the full-width space's image
    EXPECT_EQ(g.cellWidth, 24);
    EXPECT_EQ(g.bitmap[0], 7);
    // An entry of size zero counts as a failure, as does a code outside every range.
    EXPECT_TRUE(font.GetGlyph(0x42, g));   // in the table but empty
    EXPECT_TRUE(font.GetGlyph(0x20AC, g)); // outside every range
    ASSERT_FALSE(font.Select("msg", 128, 25, false, false, false));
    ASSERT_FALSE(font.GetGlyph(0x20, g));
    EXPECT_EQ(g.cellWidth, 13);
    ASSERT_FALSE(font.Select("old", 128, 24, false, false, false));
    // Version 0's index starts at 0x8141, so 0x8140 gets a blank cell as wide as it is high.
    ASSERT_FALSE(font.GetGlyph(0x8140, g)); // rft0 has no entry for it: an empty square cell
    EXPECT_EQ(g.cellWidth, 24);
    EXPECT_EQ(g.cellHeight, 24);
    EXPECT_EQ(g.bitmap, nullptr);

    // rft3 with the UTF-8 table: U+3042 at 98572, metrics and colour from the header.
    CRftBuilder rft3("rft3", 3, true);
    const std::string header = HeaderText(true, true);
    // Added first, so the header's bytes directly follow the index and precede U+3042's image.
    rft3.Add(0, std::vector<uint8_t>(header.begin(), header.end()));
    rft3.Add(0x3042, Png(2, 1, kFormatBgra, {0xFF0A141E, 0x80C86432}));
    // The entry of U+3042 at 98572 points behind the index and the header.
    const uint32_t entryOffset = rft3.m_bytes[98572] | rft3.m_bytes[98573] << 8 | rft3.m_bytes[98574] << 16;
    // The last range holds 8192 entries (0xFFFF is its 8191st), so the data starts after the full
    // index and the header.
    EXPECT_EQ(entryOffset, 4 + 8 * (1 + 94 + 55168 + 8192) + header.size());
    rig.files->m_files["color_1.rft"] = rft3.m_bytes;
    CRenderedFont color(Utf8, rig.images, rig.files);
    ASSERT_FALSE(color.Select("color", 128, 1, false, false, false));
    EXPECT_TRUE(color.IsColor());
    EXPECT_EQ(color.GetStrikeoutThickness(), 2);
    EXPECT_EQ(color.GetStrikeoutPosition(), 9);
    EXPECT_EQ(color.GetUnderlineThickness(), 1);
    EXPECT_EQ(color.GetUnderlinePosition(), 22);
    ASSERT_FALSE(color.GetGlyph(0x3042, g));
    EXPECT_EQ(g.pixelMode, kGlyphColor);
    // Two colour pixels of four bytes each.
    EXPECT_EQ(g.pitch, 8);
    // A surrogate code has no entry in the UTF-8 table.
    EXPECT_TRUE(color.GetGlyph(0xD800, g));

    // The colour glyph in a cell with outline 1 (blue): the opaque pixel keeps its colour; the half-transparent
    // one (alpha 128 = c) lies beside it over an opaque outline: own colour x c + blue x (1 - c).
    CFontRenderer renderer({std::make_shared<CRenderedFont>(Utf8, rig.images, rig.files)},
                           std::make_shared<CGlyphCache>(), Utf8);
    // Size 1 picks color_1.rft by the name_size pattern.
    ASSERT_FALSE(renderer.Select("color", 1, false, false));
    renderer.SetOutline(1);
    // White text, no shadow colour, blue outline. With outline 1 the glyph sits one pixel in from
    // the cell's corner.
    const CClippedSurface cell = renderer.Render(0x3042, 0xFFFFFF, 0, 0x0000FF);
    ASSERT_TRUE(cell.surface);
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = cell.surface->GetRow(static_cast<int>(cell.rect.GetTop()) + y) +
                           (static_cast<int>(cell.rect.GetLeft()) + x) * 4;
        return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    };
    // The opaque pixel is copied unchanged, so its stored BGRA bytes read back as the original
    // value.
    EXPECT_EQ(pixel(1, 1), 0xFF0A141Eu);
    // 200 x 128/255 = 100.4, 100 x 128/255 = 50.2, 50 x 128/255 + 255 x 127/255 = 152.1
    EXPECT_EQ(pixel(2, 1), 0xFF643298u);
    // The corner lies within one pixel of the opaque glyph pixel, so it is fully opaque outline
    // blue.
    EXPECT_EQ(pixel(0, 0), 0xFF0000FFu);
}

TEST(CRenderedFont, RepeatedSelectionTouchesNoFileAndFailuresKeepTheSelection) {
    SRig rig;
    CRftBuilder rft("rft1", 1, false);
    rft.Add(0x41, Png(2, 24, kFormatGrey8, std::vector<uint32_t>(48, 1)));
    rig.files->m_files["f_24.rft"] = rft.m_bytes;
    CRenderedFont font(Sjis, rig.images, rig.files);
    ASSERT_FALSE(font.Select("f", 128, 24, false, false, false));
    // Opens are counted so the next Select can be shown to reuse the loaded file.
    const int opens = rig.files->m_opens;
    EXPECT_FALSE(font.Select("f", 128, 24, true, true, false)); // bold and italic do not matter
    EXPECT_EQ(rig.files->m_opens, opens);
    // A size with no file fails, yet the earlier file and its glyphs stay selected.
    EXPECT_TRUE(font.Select("f", 128, 30, false, false, false)); // no f_30.rft
    EXPECT_EQ(font.GetFileName(), "f_24.rft");
    SGlyph g;
    EXPECT_FALSE(font.GetGlyph(0x41, g));
}

// Files written by orvinta-rft decode to FreeType's own rendering of the font, in every version.
TEST(CRenderedFont, FilesWrittenByTheToolMatchFreeTypeInEveryVersion) {
    // The tool is looked up in the build's binary folder; without it the test is skipped instead
    // of failing.
    const std::string tool = std::string(ORVINTA_BIN_DIR) + "/orvinta-rft";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "orvinta-rft is not built";
    const std::string folder = ::testing::TempDir() + "h5-rft/";
    std::filesystem::create_directories(folder);
    struct TCase {
        const char* options;
        ETextMode mode;
        bool color;
    };
    const TCase cases[] = {{"-v 0", Sjis, false},
                           {"-v 1", Sjis, false},
                           {"-v 2 --color 336699", Sjis, true},
                           {"-v 3", Sjis, false},
                           {"-v 3 --utf8 --color 336699", Utf8, true}};
    // Reference glyphs are rendered directly by FreeType at size 20 for comparison.
    test::CFreeTypeOracle oracle(test::kIpaGothic, 20);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = folder + "gothic_20.rft";
        // --only limits the file to the three tested characters; the tool's output is discarded.
        const std::string command = tool + " render " + c.options + " --only 'Ag\xE3\x81\x82' " + test::kIpaGothic +
                                    " 20 " + out + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        SRig rig;
        rig.files->m_files["gothic_20.rft"] = test::ReadHostFile(out);
        CRenderedFontFile::ClearCharsetCache();
        CRenderedFont font(c.mode, rig.images, rig.files);
        ASSERT_FALSE(font.Select("gothic", 128, 20, false, false, false));
        EXPECT_EQ(font.IsColor(), c.color);
        for (const std::string utf8 : {"A", "g", "\xE3\x81\x82"}) {
            // In SJIS mode the code is read from the converted bytes, so the lookup uses the SJIS
            // code rather than the Unicode one.
            const std::string text = c.mode == Sjis ? Utf8ToSjis(utf8) : utf8;
            SGlyph g;
            ASSERT_FALSE(font.GetGlyph(CharCodeAt(c.mode, text, 0), g)) << utf8;
            const test::SOracleGlyph expected = oracle.Render(utf8 == "A" ? 'A' : utf8 == "g" ? 'g' : 0x3042);
            // A cell is wide enough for both the advance and the bitmap's right edge, and at least
            // the size in height.
            EXPECT_EQ(g.cellWidth, std::max(expected.advance, expected.left + expected.width));
            EXPECT_EQ(g.cellHeight, std::max(20, expected.top + expected.rows));
            for (int y = 0; y < expected.rows; ++y)
                for (int x = 0; x < expected.width; ++x) {
                    // The oracle's bitmap is placed at (left, top) inside the cell. Colour cells
                    // use four bytes per pixel with coverage in the alpha byte; grey cells use one
                    // byte.
                    const uint8_t* p = g.bitmap + (expected.top + y) * g.pitch;
                    const uint8_t coverage = c.color ? p[(expected.left + x) * 4 + 3] : p[expected.left + x];
                    ASSERT_EQ(coverage, expected.pixels[y * expected.width + x]) << utf8 << " at " << x << "," << y;
                    if (c.color && coverage) {
                        // Byte 0 is blue in BGRA order, so covered pixels carry the 99 of colour
                        // 336699.
                        ASSERT_EQ(p[(expected.left + x) * 4 + 0], 0x99);
                    }
                }
        }
    }
    // The temporary folder is removed once every version has been checked.
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orvinta
