// Glyph cells: composition of glyph, outline, shadow and lines worked out by hand from the cell equations, the
// atlas's shelf packing, and the glyph cache written to a folder and read back.
#include "TextTestSupport.h"

#include "media/CPng.h"
#include "render/CSurface.h"
#include "text/font/CFontRenderer.h"
#include "text/font/CFreeTypeFont.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <limits>

namespace orvinta {
namespace {

// A back end with one hand-made glyph for every code; codes it is told to refuse fail.
class CFakeFont : public CFont {
public:
    CFakeFont() : CFont(Utf8) {}
    bool Select(const std::string& face, int, int, bool, bool, bool) override {
        ++m_selects;
        return face == "refused";
    }
    bool GetGlyph(uint16_t code, SGlyph& glyph) override {
        ++m_glyphs;
        if (code == 0xFFFF)
            return true;
        glyph = m_glyph;
        glyph.bitmap = m_bitmap.empty() ? nullptr : m_bitmap.data();
        return false;
    }
    void SetLines(int underlinePos, int underlineThick, int strikePos, int strikeThick) {
        m_underlinePosition = underlinePos;
        m_underlineThickness = underlineThick;
        m_strikeoutPosition = strikePos;
        m_strikeoutThickness = strikeThick;
    }
    SGlyph m_glyph;
    std::vector<uint8_t> m_bitmap;
    int m_selects = 0;
    int m_glyphs = 0;
};

constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;

struct SPixel {
    int x, y;
    uint32_t argb; // as the page stores it read little-endian: 0xAARRGGBB
};

uint32_t PixelAt(const CClippedSurface& cell, int x, int y) {
    const uint8_t* row = cell.surface->GetRow(static_cast<int>(cell.rect.GetTop()) + y);
    const uint8_t* p = row + (static_cast<int>(cell.rect.GetLeft()) + x) * 4;
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

TEST(CFontRenderer, CellsFollowTheCompositionEquations) {
    struct TCase {
        const char* what;
        int bitmapWidth, bitmapRows;
        std::vector<uint8_t> coverage;
        int outline, shadow;
        uint16_t code;
        bool underline, strikeout;
        int cellWidth, cellHeight; // expected cell size
        std::vector<SPixel> expected;
    };
    // The fake glyph: cell 3 x 3 (size 3), bitmap at (1, 1). Text red, outline blue, shadow green.
    const TCase cases[] = {
        {"full coverage, no effects",
         1,
         1,
         {255},
         0,
         0,
         'a',
         false,
         false,
         3,
         3,
         {{1, 1, 0xFFFF0000}, {0, 0, 0}, {2, 1, 0}}},
        // Without an outline the glyph keeps its coverage as alpha (no dark fringe on light backgrounds).
        {"half coverage, no outline", 1, 1, {128}, 0, 0, 'a', false, false, 3, 3, {{1, 1, 0x80FF0000}}},
        // Outline 1: neighbours within one pixel take the outline colour at the largest nearby coverage; a
        // half-covered pixel beside a full one is red x c + blue x (1 - c): 255 x 128/255 = 128, 255 - 128 = 127.
        {"outline 1",
         2,
         1,
         {255, 128},
         1,
         0,
         'a',
         false,
         false,
         5,
         5,
         {{2, 2, 0xFFFF0000}, {3, 2, 0xFF80007F}, {1, 1, 0xFF0000FF}, {4, 3, 0x800000FF}, {0, 0, 0}, {4, 4, 0}}},
        // Outline 2: the square of radius 2 around the glyph pixel at (3, 3).
        {"outline 2",
         1,
         1,
         {255},
         2,
         0,
         'a',
         false,
         false,
         7,
         7,
         {{3, 3, 0xFFFF0000}, {1, 1, 0xFF0000FF}, {5, 5, 0xFF0000FF}, {1, 5, 0xFF0000FF}, {0, 0, 0}, {6, 3, 0}}},
        // Outline 1 around a lone half-covered pixel: the outline there is only half opaque, so the glyph lies
        // over it: alpha c + o(1 - c) = 0.502 + 0.502 x 0.498 -> 192; red 255 c / a -> 170, blue 255 o(1-c) / a -> 85.
        {"outline under a faint pixel",
         1,
         1,
         {128},
         1,
         0,
         'a',
         false,
         false,
         5,
         5,
         {{2, 2, 0xC0AA0055}, {1, 2, 0x800000FF}}},
        // Shadow 2: the cell's alpha moved two pixels right and down, green beneath.
        {"shadow 2",
         1,
         1,
         {255},
         0,
         2,
         'a',
         false,
         false,
         5,
         5,
         {{1, 1, 0xFFFF0000}, {3, 3, 0xFF00FF00}, {2, 2, 0}, {4, 4, 0}}},
        // Shadow under a half-covered pixel (Q = 0.502) whose source is opaque: alpha s(1-Q)+Q = 1, colour
        // green x (1 - Q) + red x Q -> red 128, green 127.
        {"shadow beneath partial coverage",
         2,
         2,
         {255, 0, 0, 128},
         0,
         1,
         'a',
         false,
         false,
         4,
         4,
         {{1, 1, 0xFFFF0000}, {2, 2, 0xFF807F00}, {2, 1, 0}, {3, 3, 0x8000FF00}}},
        {"space: nothing drawn", 1, 1, {255}, 1, 1, 0x20, false, false, 6, 6, {{3, 3, 0}, {2, 2, 0}, {4, 4, 0}}},
        // Underline rows 2 (position 1 + outline 1) across the whole cell, even under a space.
        {"underline on a space",
         1,
         1,
         {0},
         1,
         0,
         0x3000,
         true,
         false,
         5,
         5,
         {{0, 2, 0xFFFF0000}, {4, 2, 0xFFFF0000}, {2, 1, 0}, {2, 3, 0}}},
        // Strikeout at row 0 over two rows, drawn over the glyph; the shadow lies beneath it.
        {"strikeout with shadow",
         1,
         1,
         {255},
         0,
         1,
         'a',
         false,
         true,
         4,
         4,
         {{0, 0, 0xFFFF0000}, {3, 1, 0xFFFF0000}, {0, 2, 0}, {1, 2, 0xFF00FF00}, {3, 2, 0xFF00FF00}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto font = std::make_shared<CFakeFont>();
        font->m_glyph = SGlyph{nullptr, 3, 3, 1, 1, c.bitmapWidth, c.bitmapRows, kGlyphCoverage, c.bitmapWidth};
        font->m_bitmap = c.coverage;
        font->SetLines(1, 1, 0, 2);
        CFontRenderer renderer({font}, std::make_shared<CGlyphCache>(), Utf8);
        ASSERT_FALSE(renderer.Select("fake", 3, false, false));
        renderer.SetOutline(c.outline);
        renderer.SetShadow(c.shadow);
        renderer.SetUnderline(c.underline);
        renderer.SetStrikeout(c.strikeout);
        const CClippedSurface cell = renderer.Render(c.code, kRed, kGreen, kBlue);
        ASSERT_TRUE(cell.surface);
        EXPECT_EQ(cell.rect.GetWidth(), c.cellWidth);
        EXPECT_EQ(cell.rect.GetHeight(), c.cellHeight);
        for (const SPixel& p : c.expected)
            EXPECT_EQ(PixelAt(cell, p.x, p.y), p.argb) << "at " << p.x << "," << p.y;
    }
}

TEST(CFontRenderer, SelectionTriesTheBackEndsInOrder) {
    auto first = std::make_shared<CFakeFont>(), second = std::make_shared<CFakeFont>();
    CFontRenderer renderer({first, second}, std::make_shared<CGlyphCache>(), Utf8);
    EXPECT_FALSE(renderer.Select("any", 10, false, false));
    EXPECT_EQ(renderer.GetSelectedFont(), first.get());
    EXPECT_EQ(second->m_selects, 0);
    CFontRenderer onlyRefusing({first}, std::make_shared<CGlyphCache>(), Utf8);
    EXPECT_TRUE(onlyRefusing.Select("refused", 10, false, false));
    EXPECT_EQ(onlyRefusing.GetSelectedFont(), nullptr);
    EXPECT_FALSE(onlyRefusing.Render('a', kRed, 0, 0).surface); // nothing selected: no glyph
    EXPECT_FALSE(renderer.Render(0, kRed, 0, 0).surface);
    EXPECT_FALSE(renderer.Render(0xFFFF, kRed, 0, 0).surface); // the back end has no glyph
}

TEST(CFontRenderer, DecodeReadsCodesInEachEncoding) {
    struct TCase {
        ETextMode mode;
        std::string text;
        uint16_t code;
    };
    const TCase cases[] = {
        {Sjis, "\x82\xA0", 0x82A0},     {Sjis, "A", 0x41},
        {Sjis, "\xB1", 0xB1},           {EucJp, "\xA4\xA2", 0xA4A2},
        {Utf8, "\xE3\x81\x82", 0x3042}, {Utf8, "\xF0\x9F\x98\x80", 0xD83D},
    };
    for (const TCase& c : cases) {
        CFontRenderer renderer({}, std::make_shared<CGlyphCache>(), c.mode);
        EXPECT_EQ(renderer.Decode(c.text), c.code) << c.text;
    }
}

TEST(CFontRenderer, CachedCellsAreSharedAndEachColourGetsItsOwn) {
    auto font = std::make_shared<CFakeFont>();
    font->m_glyph = SGlyph{nullptr, 4, 4, 0, 0, 1, 1, kGlyphCoverage, 1};
    font->m_bitmap = {255};
    auto cache = std::make_shared<CGlyphCache>();
    CFontRenderer a({font}, cache, Utf8), b({font}, cache, Utf8);
    ASSERT_FALSE(a.Select("fake", 4, false, false));
    ASSERT_FALSE(b.Select("fake", 4, false, false));
    const CClippedSurface red = a.Render('x', kRed, 0, 0);
    const CClippedSurface again = b.Render('x', kRed, 0, 0);
    EXPECT_EQ(font->m_glyphs, 1);
    EXPECT_EQ(again.surface, red.surface);
    EXPECT_EQ(again.rect, red.rect);
    const CClippedSurface blue = a.Render('x', kBlue, 0, 0);
    EXPECT_EQ(font->m_glyphs, 2);
    EXPECT_NE(blue.rect, red.rect);
    EXPECT_EQ(cache->GetEntryCount(), 2u);
    EXPECT_EQ(PixelAt(red, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(blue, 0, 0), 0xFF0000FFu);
    a.SetUnderline(true); // another style is another cell
    a.Render('x', kRed, 0, 0);
    EXPECT_EQ(cache->GetEntryCount(), 3u);
}

TEST(CGlyphCache, ShelfPackingStartsShelvesAndPagesWhereTheyOverflow) {
    struct TStep {
        int size, w, h;
        int x, y;      // expected corner
        int pageIndex; // which page of the test it lands on (by first appearance)
    };
    // Band 24 >> 3 = 3: 200-wide cells fill a shelf of two (x advances by w + 1), the third starts a shelf below
    // the tallest cell plus one; a cell that does not fit below starts a new page. Size 16 is another band.
    const TStep steps[] = {
        {24, 200, 30, 0, 0, 0}, {24, 200, 40, 201, 0, 0}, {24, 200, 10, 0, 41, 0}, {25, 110, 10, 201, 41, 0},
        {16, 10, 10, 0, 0, 1},  {24, 512, 400, 0, 52, 0}, {31, 512, 100, 0, 0, 2}, // 52 + 400 + 1 + 100 > 512: a new
                                                                                   // page (a cell as wide as the page
                                                                                   // still fits)
        {24, 600, 20, 0, 0, 3}, // wider than a page: a page of its own
    };
    CGlyphCache cache;
    std::vector<const ISurface*> pages;
    int64_t expectedBytes = 0;
    std::vector<std::shared_ptr<ISurface>> keep;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const TStep& s = steps[i];
        SCOPED_TRACE(i);
        int x = -1, y = -1;
        std::shared_ptr<ISurface> page = cache.Allocate(s.size, s.w, s.h, x, y);
        ASSERT_TRUE(page);
        keep.push_back(page);
        EXPECT_EQ(x, s.x);
        EXPECT_EQ(y, s.y);
        auto known = std::find(pages.begin(), pages.end(), page.get());
        if (known == pages.end()) {
            pages.push_back(page.get());
            expectedBytes += int64_t{page->GetWidth()} * page->GetHeight() * 4;
            known = pages.end() - 1;
        }
        EXPECT_EQ(known - pages.begin(), s.pageIndex);
    }
    // Pages by first appearance: band 3, band 2, band 3's second page, the oversized page.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(keep[7]->GetWidth(), 600);
    EXPECT_EQ(keep[7]->GetHeight(), 20);
    EXPECT_EQ(keep[0]->GetWidth(), 512);
    EXPECT_EQ(cache.GetAtlasBytes(), expectedBytes);
    EXPECT_EQ(cache.GetPageCount(), pages.size());
}

TEST(CGlyphCache, SavedCacheLoadsWithTheSameKeysRectanglesAndPixels) {
    auto files = std::make_shared<test::CMemoryFiles>();
    files->m_files["sans.ttf"] = test::ReadHostFile(test::kDejaVuSans);
    CFreeTypeFont::ClearSharedFonts();
    auto cache = std::make_shared<CGlyphCache>();
    CFontRenderer renderer({std::make_shared<CFreeTypeFont>(Utf8, files)}, cache, Utf8);
    ASSERT_FALSE(renderer.Select("sans.ttf", 20, false, false));
    renderer.SetOutline(1);
    for (char c : std::string("Hello, cache!"))
        renderer.Render(static_cast<uint8_t>(c), 0xFFFFFF, 0, 0x102030);
    ASSERT_FALSE(renderer.Select("sans.ttf", 40, true, false)); // another band: a second page
    renderer.SetShadow(2);
    for (char c : std::string("Wg"))
        renderer.Render(static_cast<uint8_t>(c), 0xFF8000, 0x404040, 0);
    const std::string folder = ::testing::TempDir() + "h5-font-cache/";
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_FALSE(cache->Save(folder, Utf8, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder + "0.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "1.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "2.png"));

    CGlyphCache loaded;
    ASSERT_FALSE(loaded.Load(folder, Utf8, error)) << error;
    ASSERT_EQ(loaded.GetEntryCount(), cache->GetEntryCount());
    for (size_t i = 0; i < cache->GetEntries().size(); ++i) {
        const auto& [key, cell] = cache->GetEntries()[i];
        const auto& [loadedKey, loadedCell] = loaded.GetEntries()[i];
        EXPECT_EQ(loaded.GetFaceName(loadedKey.face), "sans.ttf");
        CGlyphCache::SKey expect = key;
        expect.face = loadedKey.face;
        EXPECT_EQ(loadedKey, expect);
        EXPECT_EQ(loadedCell.rect, cell.rect);
        for (int y = 0; y < cell.rect.GetHeight(); ++y)
            for (int x = 0; x < cell.rect.GetWidth(); ++x)
                ASSERT_EQ(PixelAt(loadedCell, x, y), PixelAt(cell, x, y)) << i << " at " << x << "," << y;
    }
    // A renderer over the loaded cache finds the glyphs without drawing them.
    auto counting = std::make_shared<CFakeFont>();
    CFontRenderer reader({counting}, std::make_shared<CGlyphCache>(std::move(loaded)), Utf8);
    ASSERT_FALSE(reader.Select("sans.ttf", 20, false, false));
    reader.SetOutline(1);
    EXPECT_TRUE(reader.Render('H', 0xFFFFFF, 0, 0x102030).surface);
    EXPECT_EQ(counting->m_glyphs, 0);
    std::filesystem::remove_all(folder);
    CFreeTypeFont::ClearSharedFonts();
}

TEST(CGlyphCache, ForgedIndexFilesFailWithoutHugeAllocations) {
    const std::string folder = ::testing::TempDir() + "h5-forged-cache/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // One real page, so that entries have something to point into.
    CSurface page;
    ASSERT_FALSE(page.Create(8, 8, kFormatBgra, 0));
    page.Clear();
    ASSERT_FALSE(CPng::SavePng(page, folder + "0.png", Utf8));
    const auto le = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto entry = [&](uint32_t faceLength, uint32_t pageNumber, float right) {
        std::vector<uint8_t> out;
        le(out, faceLength);
        out.insert(out.end(), std::min<uint32_t>(faceLength, 4), 'f');
        for (int i = 0; i < 7; ++i)
            le(out, 1);
        le(out, pageNumber);
        for (float v : {0.0f, 0.0f, right, 3.0f})
            le(out, std::bit_cast<uint32_t>(v));
        return out;
    };
    const auto index = [&](uint32_t count, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> out;
        le(out, count);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"count of four billion", index(0xFFFFFFFF, entry(4, 0, 3))},
        {"face length of four billion", index(1, entry(0xFFFFFFF0, 0, 3))},
        {"missing page", index(1, entry(4, 7, 3))},
        {"rectangle beyond the page", index(1, entry(4, 0, 100))},
        {"not a number", index(1, entry(4, 0, std::numeric_limits<float>::quiet_NaN()))},
        {"cut short", std::vector<uint8_t>{1, 0}},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        std::ofstream(folder + "index.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CGlyphCache cache;
        std::string error;
        EXPECT_TRUE(cache.Load(folder, Utf8, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(cache.GetEntryCount(), 0u);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace orvinta
