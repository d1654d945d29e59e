/*
 * Draws glyphs from an installed font. Select converts the face name to UTF-8, resolves it through
 * the catalog to a family and a file, opens that file (once per path and face index for the whole
 * process), scales it so the Windows cell is size pixels high, and derives ascent, underline and
 * strikeout metrics in pixels. GetGlyph sets the stored 26.6 size again before each render,
 * because the opened font is shared through the cache and another selection may have resized it.
 * GetGlyph fails until a Select has succeeded.
 */
#include "text/font/CSystemFont.h"

#include "encoding/Encoding.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace orvinta {

namespace {

// Held while a new file is opened, so each key is opened only once; a failed open is not stored
// and is tried again next time.
std::mutex g_openLock;
// "path#index" -> opened file, shared by all layers.
std::map<std::string, std::shared_ptr<COneFont>>& OpenFiles() {
    static std::map<std::string, std::shared_ptr<COneFont>> files;
    return files;
}

std::shared_ptr<COneFont> OpenSystemFile(const SSystemFontFile& file, std::string& error) {
    const std::string key = file.path + "#" + std::to_string(file.index);
    std::lock_guard<std::mutex> lock(g_openLock);
    auto found = OpenFiles().find(key);
    if (found != OpenFiles().end())
        return found->second;
    std::shared_ptr<COneFont> font = COneFont::FromFile(file.path, file.index, error);
    if (font)
        OpenFiles().emplace(key, font);
    return font;
}

// The game's face names are in its text mode; the catalog is queried in UTF-8.
std::string FaceToUtf8(ETextMode mode, const std::string& face) {
    switch (mode) {
    case Sjis:
        return SjisToUtf8(face);
    case EucJp:
        return TranslateEncoding(face, EncodingEucJp, EncodingUtf8);
    case Utf8:
        break;
    }
    return face;
}

} // namespace

CSystemFont::CSystemFont(ETextMode encoding, std::shared_ptr<const CSystemFontCatalog> catalog)
    : CFont(encoding), m_catalog(catalog ? std::move(catalog) : CSystemFontCatalog::GetDefault()) {}

bool CSystemFont::Select(const std::string& face, int, int size, bool bold, bool italic, bool) {
    // Charset and monochrome are ignored, so a selection that differs only in them is a no-op.
    // m_font is set only by a successful selection.
    if (m_font && face == m_face && size == m_size && bold == m_bold && italic == m_italic)
        return false;
    m_lastError.clear();
    if (size <= 0 || size > 4096) {
        m_lastError = "no usable size";
        return true;
    }
    const std::string utf8 = FaceToUtf8(m_encoding, face);
    const std::optional<std::string> family = m_catalog->Resolve(utf8);
    if (!family) {
        m_lastError = "no installed font family \"" + utf8 + "\" and no alias for it";
        return true;
    }
    std::optional<SSystemFontFile> file = m_catalog->FindFile(*family, bold, italic);
    if (!file) {
        m_lastError = "fontconfig finds no file of the family \"" + *family + "\"";
        return true;
    }
    std::shared_ptr<COneFont> font = OpenSystemFile(*file, m_lastError);
    if (!font)
        return true;

    // Scale the em so that the Windows cell (ascent + descent) is `size` pixels high.
    FT_Face ft = font->GetFace();
    // A zero units-per-em would divide by zero below, so 1000 is used in its place.
    const int64_t upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    int64_t cellUnits = 0;
    int64_t ascentUnits = 0;
    int64_t strikeoutSize = 0;
    int64_t strikeoutPosition = 0;
    // The cell height falls back in steps: the OS/2 Windows ascent and descent, then FreeType's
    // ascender and descender, then one em with a four-fifths ascent.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF) {
        cellUnits = int64_t{os2->usWinAscent} + os2->usWinDescent;
        ascentUnits = os2->usWinAscent;
        strikeoutSize = os2->yStrikeoutSize;
        strikeoutPosition = os2->yStrikeoutPosition;
    }
    if (cellUnits <= 0) {
        // FreeType's descender is negative, so subtracting it adds the depth below the baseline.
        cellUnits = int64_t{ft->ascender} - ft->descender;
        ascentUnits = ft->ascender;
    }
    if (cellUnits <= 0) {
        cellUnits = upem;
        ascentUnits = upem * 4 / 5;
    }
    // Rounded to the nearest 26.6 value and at least 1. With size 16, 2048 units per em and a cell
    // of 1854 + 434 = 2288 units: (16 * 64 * 2048 + 1144) / 2288 = 917, an em of about 14.33
    // pixels.
    const int64_t size26d6 = std::max<int64_t>(1, (int64_t{size} * 64 * upem + cellUnits / 2) / cellUnits);
    if (font->SetSize26d6(size26d6)) {
        m_lastError = "the font cannot be drawn at that size";
        return true;
    }
    // Scales by size / cellUnits, so the whole cell maps to exactly size pixels: in the example
    // above, an ascent of 1854 units becomes lround(12.96) = 13.
    const auto toPixels = [&](int64_t units) {
        return static_cast<int>(std::lround(static_cast<double>(units) * size / static_cast<double>(cellUnits)));
    };
    // Nothing is stored before sizing succeeds, so a failed selection keeps the previous font and
    // metrics; only m_lastError changes.
    m_font = std::move(font);
    m_file = std::move(*file);
    m_face = face;
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_size26d6 = size26d6;
    m_valid = true;
    m_ascent = toPixels(ascentUnits);
    // Line positions are measured from the baseline upwards in the font and from the cell top here.
    m_underlineThickness = std::max(1, toPixels(ft->underline_thickness));
    // FreeType's underline position is negative below the baseline, so subtracting it from the
    // ascent moves downward from the cell top. With ascent 13 and a position of -2 pixels the
    // result is 15, clamped to at most 16 - 1 so the line fits in the cell.
    m_underlinePosition =
        std::clamp(m_ascent - toPixels(ft->underline_position), 0, std::max(0, size - m_underlineThickness));
    m_strikeoutThickness = strikeoutSize > 0 ? std::max(1, toPixels(strikeoutSize)) : m_underlineThickness;
    // Without an OS/2 strikeout position the line sits at 30% of the ascent above the baseline:
    // ascent 13 gives 13 - 3 = 10.
    m_strikeoutPosition =
        std::clamp(m_ascent - (strikeoutPosition > 0 ? toPixels(strikeoutPosition) : m_ascent * 3 / 10), 0,
                   std::max(0, size - m_strikeoutThickness));
    return false;
}

bool CSystemFont::GetGlyph(uint16_t code, SGlyph& glyph) {
    if (!m_font)
        return true;
    if (m_font->SetSize26d6(m_size26d6))
        return true;
    // The code is converted from the text mode to Unicode, and the file record from the catalog
    // says whether bold or slant has to be synthesised.
    return m_font->RenderGlyph(CodeToUnicode(m_encoding, code), m_size, m_ascent, m_file.emboldenNeeded,
                               m_file.slantNeeded, glyph);
}

} // namespace orvinta
