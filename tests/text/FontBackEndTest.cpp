// Font back ends against outside oracles: glyph bitmaps and placement against FreeType used directly, installed
// faces against fc-match, broken font files against a clean failure.
#include "TextTestSupport.h"

#include "encoding/Encoding.h"
#include "platform/SystemFonts.h"
#include "text/font/CFreeTypeFont.h"
#include "text/font/CSystemFont.h"

#include <cstdio>
#include <fstream>

namespace orvinta {
namespace {

using test::CFreeTypeOracle;
using test::CMemoryFiles;

// Builds an in-memory file source that holds one file under the given name, so each font reads its
// data from memory rather than from the disk.
std::shared_ptr<CMemoryFiles> FilesWith(const std::string& name, std::vector<uint8_t> bytes) {
    auto files = std::make_shared<CMemoryFiles>();
    files->m_files[name] = std::move(bytes);
    return files;
}

// Checks a CFreeTypeFont glyph against the oracle's rendering of the same character. Size and
// bearings must match. The cell must be wide enough for both the advance and the ink's right edge:
// advance 14 with left 1 and width 15 gives 16. It must be at least the size tall and grow when
// top + rows passes it.
void ExpectSameGlyph(const SGlyph& ours, const test::SOracleGlyph& oracle, int size, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(ours.pixelMode, kGlyphCoverage);
    ASSERT_EQ(ours.width, oracle.width);
    ASSERT_EQ(ours.rows, oracle.rows);
    EXPECT_EQ(ours.left, oracle.left);
    EXPECT_EQ(ours.top, oracle.top);
    EXPECT_EQ(ours.cellWidth, std::max(oracle.advance, oracle.left + oracle.width));
    EXPECT_EQ(ours.cellHeight, std::max(size, oracle.top + oracle.rows));
    // Only the first width bytes of each row are taken, so any padding the pitch adds is dropped
    // and the vector can be compared directly with oracle.pixels.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < ours.rows; ++y)
        pixels.insert(pixels.end(), ours.bitmap + y * ours.pitch, ours.bitmap + y * ours.pitch + ours.width);
    EXPECT_EQ(pixels, oracle.pixels);
}

TEST(CFreeTypeFont, GlyphsMatchFreeTypeRenderingInEveryEncoding) {
    // Each case selects a font in one text mode, reads the character code from the encoded text
    // and checks the glyph and ascent against FreeType rendering the Unicode code point directly.
    // The pairs of Shift_JIS and EUC-JP cases for one character check that both encodings reach
    // the same glyph.
    struct TCase {
        const char* fontPath;
        ETextMode mode;
        const char* text; // one character in the mode's encoding
        uint32_t unicode;
        int size;
    };
    // The multibyte strings are converted from UTF-8 at run time, so each case's text holds its
    // character in that mode's encoding.
    const std::string a = "A", g = "g", aUtf8 = "\xE3\x81\x82", aSjis = Utf8ToSjis(aUtf8);
    const std::string kanjiUtf8 = "\xE6\xBC\xA2", kanjiSjis = Utf8ToSjis(kanjiUtf8);
    const std::string kanjiEuc = TranslateEncoding(kanjiUtf8, EncodingUtf8, EncodingEucJp);
    const std::string halfKana = Utf8ToSjis("\xEF\xBD\xB1"); // half-width katakana A, one byte in Shift_JIS
    const TCase cases[] = {
        {test::kDejaVuSans, Utf8, a.c_str(), 'A', 24},
        {test::kDejaVuSans, Sjis, g.c_str(), 'g', 13}, // descender: the cell grows below the size
        {test::kIpaGothic, Utf8, aUtf8.c_str(), 0x3042, 28},
        {test::kIpaGothic, Sjis, aSjis.c_str(), 0x3042, 28},
        {test::kIpaGothic, Sjis, kanjiSjis.c_str(), 0x6F22, 40},
        {test::kIpaGothic, EucJp, kanjiEuc.c_str(), 0x6F22, 40},
        {test::kIpaGothic, Sjis, halfKana.c_str(), 0xFF71, 20},
    };
    for (const TCase& c : cases) {
        // Opened files are shared by face name, so each font file gets its own name.
        const std::string name = std::string("font\\") + (c.fontPath == test::kDejaVuSans ? "sans.ttf" : "gothic.ttf");
        auto files = FilesWith(name, test::ReadHostFile(c.fontPath));
        CFreeTypeFont font(c.mode, files);
        // Select and GetGlyph return false on success in these tests, so ASSERT_FALSE requires
        // both to succeed.
        ASSERT_FALSE(font.Select(name, CFont::kShiftJisCharset, c.size, false, false, false));
        // GetGlyph gets the engine's encoded character code, not the Unicode value, so the font
        // has to map it back to c.unicode itself.
        const uint16_t code = CharCodeAt(c.mode, c.text, 0);
        SGlyph glyph;
        ASSERT_FALSE(font.GetGlyph(code, glyph));
        CFreeTypeOracle oracle(c.fontPath, c.size);
        EXPECT_EQ(font.GetAscent(), oracle.GetAscent());
        ExpectSameGlyph(glyph, oracle.Render(c.unicode), c.size,
                        std::string(c.fontPath) + " U+" + std::to_string(c.unicode));
    }
}

// Italic comes from the fifth Select argument. It must match an oracle loading the outline with a
// 0.375 shear, checked on H, i and l.
TEST(CFreeTypeFont, ItalicIsTheOutlineShearedByThreeEighths) {
    auto files = FilesWith("a.ttf", test::ReadHostFile(test::kDejaVuSans));
    CFreeTypeFont font(Utf8, files);
    ASSERT_FALSE(font.Select("a.ttf", 128, 32, false, true, false));
    CFreeTypeOracle oracle(test::kDejaVuSans, 32, 0.375); // FreeType applies the shear while loading
    for (char c : std::string("Hil")) {
        SGlyph glyph;
        // The char is cast through uint8_t so the code is never sign-extended. In Utf8 mode an
        // ASCII letter passes its own code.
        ASSERT_FALSE(font.GetGlyph(static_cast<uint8_t>(c), glyph));
        ExpectSameGlyph(glyph, oracle.Render(static_cast<uint8_t>(c)), 32, std::string(1, c));
    }
}

// Only relative claims are made for bold: the emboldened 'l' must be strictly wider than the
// regular one from the same file, both in ink width and in cell width.
TEST(CFreeTypeFont, BoldWidensTheGlyphAndAdvance) {
    auto files = FilesWith("a.ttf", test::ReadHostFile(test::kDejaVuSans));
    CFreeTypeFont regular(Utf8, files), bold(Utf8, files);
    ASSERT_FALSE(regular.Select("a.ttf", 128, 32, false, false, false));
    ASSERT_FALSE(bold.Select("a.ttf", 128, 32, true, false, false));
    SGlyph r, b;
    ASSERT_FALSE(regular.GetGlyph('l', r));
    const int regularWidth = r.width, regularAdvance = r.cellWidth;
    ASSERT_FALSE(bold.GetGlyph('l', b));
    EXPECT_GT(b.width, regularWidth);
    EXPECT_GT(b.cellWidth, regularAdvance);
}

// Expected metrics come from the face tables, scaled from font units to 40 pixels per em with
// integer division. Thickness is at least 1 pixel. The underline position runs from the ascender
// down to the underline's top edge; with ascender 1901, thickness 90, position -130 and 2048
// units: 40 * (1901 - 45 + 130) / 2048 = 38. Strikeout sits at 70% of the ascent.
TEST(CFreeTypeFont, LineMetricsFollowTheFaceTables) {
    auto files = FilesWith("a.ttf", test::ReadHostFile(test::kDejaVuSans));
    CFreeTypeFont font(Utf8, files);
    ASSERT_FALSE(font.Select("a.ttf", 128, 40, false, false, false));
    CFreeTypeOracle oracle(test::kDejaVuSans, 40);
    const FT_Face face = oracle.GetFace();
    const int64_t upem = face->units_per_EM, ppem = 40;
    const int thickness = std::max<int>(1, static_cast<int>(face->underline_thickness * ppem / upem));
    EXPECT_EQ(font.GetUnderlineThickness(), thickness);
    EXPECT_EQ(
        font.GetUnderlinePosition(),
        static_cast<int>(ppem * (face->ascender - face->underline_thickness / 2 - face->underline_position) / upem));
    EXPECT_EQ(font.GetStrikeoutThickness(), thickness);
    EXPECT_EQ(font.GetStrikeoutPosition(), oracle.GetAscent() * 7 / 10);
}

// Two fonts on one face name must read the file only once (m_opens stays 1), yet each renders at
// its own pixel size. Asking small again after large checks that the shared face is set back to
// 12. ClearSharedFonts on both sides keeps faces from other tests out of the count.
TEST(CFreeTypeFont, TwoFontsOfOneFaceShareTheFileAndKeepTheirOwnSizes) {
    auto files = FilesWith("shared.ttf", test::ReadHostFile(test::kDejaVuSans));
    CFreeTypeFont::ClearSharedFonts();
    CFreeTypeFont small(Utf8, files), large(Utf8, files);
    ASSERT_FALSE(small.Select("shared.ttf", 128, 12, false, false, false));
    ASSERT_FALSE(large.Select("shared.ttf", 128, 48, false, false, false));
    EXPECT_EQ(files->m_opens, 1);
    SGlyph g;
    ASSERT_FALSE(small.GetGlyph('M', g));
    EXPECT_LE(g.rows, 12);
    ASSERT_FALSE(large.GetGlyph('M', g));
    EXPECT_GT(g.rows, 30);
    ASSERT_FALSE(small.GetGlyph('M', g));
    EXPECT_LE(g.rows, 12);
    CFreeTypeFont::ClearSharedFonts();
}

// Four damaged byte sets, then a missing file. When Select fails it must give a reason and
// GetGlyph must fail too. When Select accepts damaged data, the glyph request only has to return.
TEST(CFreeTypeFont, BrokenOrMissingFilesFailSelectionWithAReason) {
    std::vector<uint8_t> whole = test::ReadHostFile(test::kDejaVuSans);
    ASSERT_GT(whole.size(), 1000u);
    std::vector<uint8_t> garbage(4096, 0xA5);
    std::vector<uint8_t> header(whole.begin(), whole.begin() + 300); // tables promised beyond the end
    std::vector<uint8_t> corruptDirectory = whole;
    // Flips bytes 12 to 139: the first eight 16-byte directory entries after the 12-byte header,
    // stopping at the end of the file.
    for (size_t i = 12; i < 12 + 16 * 8 && i < corruptDirectory.size(); ++i)
        corruptDirectory[i] ^= 0xFF; // table offsets and lengths point anywhere
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"empty", {}}, {"garbage", garbage}, {"header only", header}, {"corrupt directory", corruptDirectory}};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The shared-font cache is cleared each round because every case reuses the name bad.ttf
        // and would otherwise get the previous case's face.
        CFreeTypeFont::ClearSharedFonts();
        auto files = FilesWith("bad.ttf", bytes);
        CFreeTypeFont font(Utf8, files);
        if (font.Select("bad.ttf", 128, 24, false, false, false)) {
            EXPECT_FALSE(font.GetLastError().empty());
            SGlyph g;
            EXPECT_TRUE(font.GetGlyph('A', g));
        } else {
            SGlyph g; // FreeType accepted a damaged file lazily: glyphs may fail, but never crash
            (void)font.GetGlyph('A', g);
        }
    }
    // A file source with no files at all: selecting any name must fail and leave an error text.
    CFreeTypeFont font(Utf8, std::make_shared<CMemoryFiles>());
    EXPECT_TRUE(font.Select("missing.ttf", 128, 24, false, false, false));
    EXPECT_FALSE(font.GetLastError().empty());
    CFreeTypeFont::ClearSharedFonts();
}

// The family and file fc-match chooses for a pattern.
std::pair<std::string, std::string> FcMatch(const std::string& pattern) {
    // The format prints the first family and the file path separated by a bar, with no trailing
    // newline to strip.
    const std::string command = "fc-match -f '%{family[0]}|%{file}' '" + pattern + "'";
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    // If fc-match cannot run or prints nothing, no bar is found and both strings come back empty.
    const size_t bar = out.find('|');
    return bar == std::string::npos ? std::pair<std::string, std::string>{}
                                    : std::pair{out.substr(0, bar), out.substr(bar + 1)};
}

// Loads the alias table shipped in data/fontalias.conf. A parse failure is recorded by
// EXPECT_TRUE, but the catalog is still built and returned.
std::shared_ptr<CSystemFontCatalog> ShippedCatalog() {
    CFontAliasTable table;
    EXPECT_TRUE(table.ParseFile(std::string(ORVINTA_SOURCE_DIR) + "/data/fontalias.conf"));
    return std::make_shared<CSystemFontCatalog>(std::move(table));
}

// For each Windows face name, the catalog must choose exactly the family and file path that
// fc-match picks for the alias. A glyph is then rendered, Latin A for the Liberation aliases and a
// Japanese character converted to Shift_JIS otherwise, and its cell must be 24 pixels high.
TEST(CSystemFont, WindowsFaceNamesResolveToTheFamilyFcMatchPicksForTheAlias) {
    struct TCase {
        const char* faceUtf8;
        const char* alias; // the table's first choice, installed by tools/dev.sh
    };
    const TCase cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},       {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS UI Gothic", "IPAPGothic"},          {"メイリオ", "VL PGothic"},
        {"arial", "Liberation Sans"},   {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
        {"IPAGothic", "IPAGothic"}, // an installed family needs no alias
    };
    auto catalog = ShippedCatalog();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.faceUtf8);
        const auto [family, file] = FcMatch(c.alias);
        ASSERT_FALSE(family.empty());
        CSystemFont font(Sjis, catalog);
        // The face name is converted to Shift_JIS because this font was made in Sjis mode and
        // reads names in that encoding.
        ASSERT_FALSE(font.Select(Utf8ToSjis(c.faceUtf8), 128, 24, false, false, false)) << font.GetLastError();
        EXPECT_EQ(font.GetFamily(), family);
        EXPECT_EQ(font.GetFile().path, file);
        SGlyph glyph;
        const bool latin = std::string(c.alias).starts_with("Liberation");
        ASSERT_FALSE(font.GetGlyph(latin ? 'A' : CharCodeAt(Sjis, Utf8ToSjis("\xE3\x81\x82"), 0), glyph));
        EXPECT_EQ(glyph.cellHeight, 24);
        EXPECT_GT(glyph.width, 0);
    }
}

// With the shipped table, an unknown face takes the family fc-match gives for VL Gothic. A table
// with no '*' line makes the same name fail with an error that names the face, while a listed face
// still resolves.
TEST(CSystemFont, UnknownFacesTakeTheFallbackLineOrFail) {
    auto catalog = ShippedCatalog();
    CSystemFont withFallback(Utf8, catalog);
    ASSERT_FALSE(withFallback.Select("No Such Face 1234", 128, 20, false, false, false));
    EXPECT_EQ(withFallback.GetFamily(), FcMatch("VL Gothic").first);

    CFontAliasTable noFallback;
    noFallback.Parse("ＭＳ ゴシック = IPAGothic\n");
    CSystemFont strict(Utf8, std::make_shared<CSystemFontCatalog>(std::move(noFallback)));
    EXPECT_TRUE(strict.Select("No Such Face 1234", 128, 20, false, false, false));
    EXPECT_NE(strict.GetLastError().find("No Such Face 1234"), std::string::npos);
    EXPECT_FALSE(strict.Select("ＭＳ ゴシック", 128, 20, false, false, false));
}

// emboldenNeeded and slantNeeded say the chosen file lacks that style, so it must be made from the
// regular outline. Arial's alias has a bold file, the one fc-match returns for 'Liberation
// Sans:bold'; IPAGothic has neither bold nor italic.
TEST(CSystemFont, BoldUsesTheFamilysBoldFileOrEmboldens) {
    auto catalog = ShippedCatalog();
    CSystemFont arial(Utf8, catalog);
    ASSERT_FALSE(arial.Select("Arial", 128, 20, true, false, false));
    EXPECT_EQ(arial.GetFile().path, FcMatch("Liberation Sans:bold").second);
    EXPECT_FALSE(arial.GetFile().emboldenNeeded);
    CSystemFont gothic(Utf8, catalog);
    ASSERT_FALSE(gothic.Select("IPAGothic", 128, 20, true, true, false));
    EXPECT_TRUE(gothic.GetFile().emboldenNeeded); // IPA Gothic ships one weight and no italic
    EXPECT_TRUE(gothic.GetFile().slantNeeded);
}

// Names match without regard to case. Spaces around names and candidates are trimmed, and '#'
// starts a comment. The first line for a name wins, so 'face a = Later' is ignored. The first '*'
// line gives the fallback, and a line without '=' is dropped. Size counts named entries only, so
// here it is 1.
TEST(CFontAliasTable, ParsesCommentsCandidatesAndTheFirstLineForAName) {
    CFontAliasTable table;
    table.Parse(
        "# comment\n  Face A = One, Two ,Three # trailing\nface a = Later\n\n* = Fallback\n* = Other\nbad line\n");
    ASSERT_NE(table.Find("FACE A"), nullptr);
    EXPECT_EQ(*table.Find("Face A"), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(table.GetFallback(), std::vector<std::string>{"Fallback"});
    EXPECT_EQ(table.Find("bad line"), nullptr);
    EXPECT_EQ(table.Size(), 1u);
}

// LoadDefault asks the given lookup for ORVINTA_FONT_ALIASES. When that names a file, the file
// replaces the shipped table completely, fallback included. An empty answer loads the shipped
// table.
TEST(CFontAliasTable, TheEnvironmentFileReplacesTheShippedTable) {
    const std::string path = ::testing::TempDir() + "h5-aliases.conf";
    std::ofstream(path) << "Game Face = Liberation Serif\n";
    const auto env = [&](const std::string& name) { return name == "ORVINTA_FONT_ALIASES" ? path : std::string(); };
    CFontAliasTable table = CFontAliasTable::LoadDefault(env);
    ASSERT_NE(table.Find("Game Face"), nullptr);
    EXPECT_EQ(table.Find("ＭＳ ゴシック"), nullptr);
    EXPECT_TRUE(table.GetFallback().empty());
    const auto none = [](const std::string&) { return std::string(); };
    EXPECT_NE(CFontAliasTable::LoadDefault(none).Find("ＭＳ ゴシック"), nullptr); // the shipped table
    std::remove(path.c_str());
}

// ListJapaneseFamilies(false) must be sorted, have no duplicates, include the installed Japanese
// families and leave out Latin-only ones. Passing true keeps only fixed-pitch families, so the
// proportional IPAPGothic drops out.
TEST(CSystemFontCatalog, JapaneseFamiliesAreSortedUniqueAndFilteredByPitch) {
    auto catalog = ShippedCatalog();
    const std::vector<std::string> all = catalog->ListJapaneseFamilies(false);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (const char* name : {"IPAGothic", "IPAPGothic", "VL Gothic"})
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    EXPECT_EQ(std::find(all.begin(), all.end(), "Liberation Sans"), all.end()); // no Japanese coverage
    const std::vector<std::string> fixed = catalog->ListJapaneseFamilies(true);
    EXPECT_NE(std::find(fixed.begin(), fixed.end(), "IPAGothic"), fixed.end());
    EXPECT_EQ(std::find(fixed.begin(), fixed.end(), "IPAPGothic"), fixed.end());
}

} // namespace
} // namespace orvinta
