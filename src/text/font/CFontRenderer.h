#pragma once
// One per message layer: selects a face through its font back ends (the first that succeeds draws), decodes
// characters and turns glyphs into coloured cells with outline, shadow, underline and strikeout, cached in the
// shared glyph cache.
#include "text/font/CFont.h"
#include "text/font/CGlyphCache.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

class CFileFactory;
class CImageLoaders;

class CFontRenderer {
public:
    using CClippedSurface = orvinta::CClippedSurface;

    // Style flags of the selection (and of the cache key).
    enum EStyle : uint32_t {
        kStyleBold = 1,
        kStyleItalic = 2,
        kStyleUnderline = 8,
        kStyleStrikeout = 16,
    };

    CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, std::shared_ptr<CGlyphCache> cache, ETextMode encoding);

    // The back ends of a message layer, in selection order: font files of the game data, rendered font files,
    // installed fonts. `files` opens game data and `images` decodes rendered glyphs.
    static std::vector<std::shared_ptr<CFont>> MakeLayerFonts(ETextMode encoding,
                                                              std::shared_ptr<const CFileFactory> files,
                                                              std::shared_ptr<CImageLoaders> images);

    // Asks each back end in order to select the face; the first that succeeds is used from then on. Returns
    // true on FAILURE (no back end knows the face), with the reasons in GetLastError.
    [[nodiscard]] bool Select(const std::string& face, int size, bool bold, bool italic);
    void SetUnderline(bool on) { SetStyleBit(kStyleUnderline, on); }
    void SetStrikeout(bool on) { SetStyleBit(kStyleStrikeout, on); }
    void SetShadow(int width) { m_shadow = std::clamp(width, 0, kMaxEffectWidth); }
    void SetOutline(int width) { m_outline = std::clamp(width, 0, kMaxEffectWidth); }

    ETextMode GetEncoding() const { return m_encoding; }
    // Sets the mode of the renderer and of every back end.
    void SetEncoding(ETextMode mode);

    // The character code of the character at text[pos] (0 past the end).
    uint16_t Decode(std::string_view text, size_t pos = 0) const { return CharCodeAt(m_encoding, text, pos); }

    // The cell of a character in the given colours (ARGB; their alpha bytes are ignored). Empty for code 0,
    // without a selection, or when the back end has no glyph for the code.
    CClippedSurface Render(uint16_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor);

    CFont* GetSelectedFont() const { return m_selected; }
    const std::vector<std::shared_ptr<CFont>>& GetFonts() const { return m_fonts; }
    CGlyphCache& GetCache() const { return *m_cache; }
    const std::string& GetFace() const { return m_face; }
    int GetSize() const { return m_size; }
    uint32_t GetStyle() const { return m_style; }
    int GetShadow() const { return m_shadow; }
    int GetOutline() const { return m_outline; }
    const std::string& GetLastError() const { return m_lastError; }

    // Widths beyond this are clamped: an outline or shadow of thousands of pixels would only make huge cells.
    static constexpr int kMaxEffectWidth = 64;

private:
    void SetStyleBit(uint32_t bit, bool on) { m_style = on ? (m_style | bit) : (m_style & ~bit); }
    void Compose(const SGlyph& glyph, uint32_t color, uint32_t shadowColor, uint32_t outlineColor, ISurface& page,
                 int x0, int y0, int w, int h);

    std::vector<std::shared_ptr<CFont>> m_fonts;
    std::shared_ptr<CGlyphCache> m_cache;
    CFont* m_selected = nullptr;
    ETextMode m_encoding;
    std::string m_face;
    uint32_t m_faceId = 0;
    int m_size = 0;
    int m_shadow = 0;
    int m_outline = 0;
    uint32_t m_style = 0;
    std::string m_lastError;
    // Scratch planes of the composition, reused between glyphs: coverage and outline alpha with a zero border
    // of the outline width, the cell's straight BGRA pixels, and a colour glyph's own colours.
    std::vector<uint8_t> m_cover;
    std::vector<uint8_t> m_rowMax;
    std::vector<uint8_t> m_outlineAlpha;
    std::vector<uint32_t> m_pixels;
    std::vector<uint32_t> m_own;
};

} // namespace orvinta
