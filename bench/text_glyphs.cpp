// links: text
// Glyph cells for a page of 400 distinct Japanese characters at 28 px (IPA Gothic), outline 2 and shadow 2.
//   Cold: a fresh glyph cache each round, so every character is rasterised, composed and packed into the atlas.
//   FreeType: FT_Load_Char(FT_LOAD_RENDER) over the same characters, the work a user of FreeType alone would do
//   (also without hinting, as the engine loads glyphs).
//   Hit: Render of a character already cached (a hash lookup of a small key; the cell is shared).
// Counters report the atlas bytes per cached glyph and the pages one page of text needs.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

#include "encoding/Encoding.h"
#include "fs/CFileFactory.h"
#include "text/font/CFontRenderer.h"
#include "text/font/CFreeTypeFont.h"

namespace orvinta {
namespace {

const char* kFontPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kSize = 28;
constexpr size_t kCharacters = 400;

// The first 400 hiragana, katakana and kanji of the Shift_JIS table that the font draws.
const std::vector<uint16_t>& PageCodes() {
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> out;
        CFreeTypeFont font(Sjis, std::make_shared<CFileFactory>());
        if (font.Select(kFontPath, CFont::kShiftJisCharset, kSize, false, false, false))
            return out;
        for (uint32_t code = 0x829F; code <= 0x9FFC && out.size() < kCharacters; ++code) {
            const bool hiraganaOrKatakana = code <= 0x8396;
            if ((hiraganaOrKatakana || code >= 0x889F) && font.HasChar(static_cast<uint16_t>(code)))
                out.push_back(static_cast<uint16_t>(code));
        }
        return out;
    }();
    return codes;
}

std::unique_ptr<CFontRenderer> MakeRenderer(std::shared_ptr<CGlyphCache> cache) {
    auto renderer = std::make_unique<CFontRenderer>(
        std::vector<std::shared_ptr<CFont>>{std::make_shared<CFreeTypeFont>(Sjis, std::make_shared<CFileFactory>())},
        std::move(cache), Sjis);
    if (renderer->Select(kFontPath, kSize, false, false))
        return nullptr;
    renderer->SetOutline(2);
    renderer->SetShadow(2);
    return renderer;
}

void BM_RenderPageCold(benchmark::State& state) {
    const std::vector<uint16_t>& codes = PageCodes();
    int64_t bytes = 0, entries = 0, pages = 0;
    for (auto _ : state) {
        auto cache = std::make_shared<CGlyphCache>();
        auto renderer = MakeRenderer(cache);
        if (!renderer || codes.size() != kCharacters) {
            state.SkipWithError("IPA Gothic is not installed");
            return;
        }
        for (uint16_t code : codes)
            benchmark::DoNotOptimize(renderer->Render(code, 0xFFFFFF, 0x404040, 0x000000));
        bytes = cache->GetAtlasBytes();
        entries = static_cast<int64_t>(cache->GetEntryCount());
        pages = static_cast<int64_t>(cache->GetPageCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes.size()));
    state.counters["atlas_pages"] = static_cast<double>(pages);
    state.counters["atlas_bytes_per_glyph"] = entries ? static_cast<double>(bytes) / entries : 0.0;
}

void FreeTypeLoop(benchmark::State& state, FT_Int32 flags) {
    const std::vector<uint16_t>& codes = PageCodes();
    std::vector<uint32_t> unicode;
    for (uint16_t code : codes)
        unicode.push_back(CodeToUnicode(Sjis, code));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kFontPath, 0, &face) || FT_Set_Pixel_Sizes(face, 0, kSize) ||
        unicode.size() != kCharacters) {
        state.SkipWithError("IPA Gothic is not installed");
        return;
    }
    for (auto _ : state)
        for (uint32_t u : unicode) {
            FT_Load_Char(face, u, flags);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(unicode.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_FreeTypeLoadCharRender(benchmark::State& state) {
    FreeTypeLoop(state, FT_LOAD_RENDER);
}
void BM_FreeTypeLoadCharRenderNoHinting(benchmark::State& state) {
    FreeTypeLoop(state, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
}

void BM_RenderCacheHit(benchmark::State& state) {
    const std::vector<uint16_t>& codes = PageCodes();
    auto renderer = MakeRenderer(std::make_shared<CGlyphCache>());
    if (!renderer || codes.empty()) {
        state.SkipWithError("IPA Gothic is not installed");
        return;
    }
    for (uint16_t code : codes)
        renderer->Render(code, 0xFFFFFF, 0x404040, 0x000000);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer->Render(codes[i], 0xFFFFFF, 0x404040, 0x000000));
        i = i + 1 == codes.size() ? 0 : i + 1;
    }
}

BENCHMARK(BM_RenderPageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeLoadCharRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeLoadCharRenderNoHinting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCacheHit);

} // namespace
} // namespace orvinta
