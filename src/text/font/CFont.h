#pragma once
// A font back end: selects a face at a pixel size and hands out one glyph bitmap at a time. Message layers ask
// their back ends in a fixed order (game font files, rendered font files, installed fonts); the first whose
// selection succeeds draws the text.
#include "encoding/TextMode.h"

#include <cstdint>
#include <string>

namespace orvinta {

// Pixel modes of a glyph bitmap.
enum EGlyphPixelMode : int {
    kGlyphNone = 0,     // no bitmap (an empty cell, such as a space)
    kGlyphCoverage = 1, // 8-bit coverage 0-255
    kGlyphColor = 4,    // 32-bit B, G, R, A (straight alpha), as a surface of format 2 stores it
};

// One glyph as GetGlyph hands it out. The bitmap belongs to the font and stays valid until its next GetGlyph or
// Select.
struct SGlyph {
    const uint8_t* bitmap = nullptr;
    int cellWidth = 0;  // the advance
    int cellHeight = 0; // at least the pixel size
    int left = 0;       // bitmap position inside the cell, never negative
    int top = 0;
    int width = 0; // bitmap size; left + width <= cellWidth and top + rows <= cellHeight
    int rows = 0;
    int pixelMode = kGlyphNone;
    int pitch = 0; // bytes from one bitmap row to the next
};

class CFont {
public:
    // The character set number the renderer always passes (Shift_JIS in the Windows font interface).
    static constexpr int kShiftJisCharset = 128;

    explicit CFont(ETextMode encoding) : m_encoding(encoding) {}
    virtual ~CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Selects a face (a byte string in the font's text encoding) at a pixel size. Returns true on FAILURE; the
    // reason is then in GetLastError.
    [[nodiscard]] virtual bool Select(const std::string& face, int charset, int size, bool bold, bool italic,
                                      bool monochrome) = 0;
    virtual ETextMode GetEncoding() const { return m_encoding; }
    virtual void SetEncoding(ETextMode mode) { m_encoding = mode; }
    // The glyph of a character code (as CFontRenderer::Decode gives it). Returns true on FAILURE (no face
    // selected, no such character, a glyph that cannot be drawn).
    [[nodiscard]] virtual bool GetGlyph(uint16_t code, SGlyph& glyph) = 0;

    bool IsValid() const { return m_valid; }
    // Line metrics of the selection, in pixels from the top of the glyph cell.
    int GetStrikeoutThickness() const { return m_strikeoutThickness; }
    int GetStrikeoutPosition() const { return m_strikeoutPosition; }
    int GetUnderlineThickness() const { return m_underlineThickness; }
    int GetUnderlinePosition() const { return m_underlinePosition; }
    // Why the last Select failed (UTF-8, for the log); empty after a success.
    const std::string& GetLastError() const { return m_lastError; }

protected:
    ETextMode m_encoding;
    bool m_valid = false;
    int m_strikeoutThickness = 0;
    int m_strikeoutPosition = 0;
    int m_underlineThickness = 0;
    int m_underlinePosition = 0;
    std::string m_lastError;
};

// The Unicode value of a character code: Shift_JIS and EUC-JP codes above 127 are converted, UTF-8 mode codes
// already are UTF-16 units. 0 when the code maps to nothing.
uint32_t CodeToUnicode(ETextMode mode, uint16_t code);

} // namespace orvinta
