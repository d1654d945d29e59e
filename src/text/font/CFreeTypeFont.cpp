/*
 * Serves glyphs from font files in the game data. Each opened file is kept in a process-wide map
 * keyed by face name and shared by every instance until ClearSharedFonts. Select opens or reuses a
 * file, sets its pixel size, and derives the ascent and the line metrics. Because files are
 * shared, GetGlyph sets the size again before each render.
 */
#include "text/font/CFreeTypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

namespace orvinta {

namespace {

// Face name (game-encoding bytes) -> opened file, shared by all layers for the life of the process.
std::mutex g_sharedLock;
std::map<std::string, std::shared_ptr<COneFont>>& SharedFonts() {
    static std::map<std::string, std::shared_ptr<COneFont>> fonts;
    return fonts;
}

// The map is checked under the lock, but the file is loaded outside it. If two callers load the
// same face, emplace keeps the first entry stored, and both get that one.
std::shared_ptr<COneFont> OpenGameFont(const CFileFactory& files, ETextMode encoding, const std::string& face,
                                       std::string& error) {
    {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        auto found = SharedFonts().find(face);
        if (found != SharedFonts().end())
            return found->second;
    }
    std::shared_ptr<CFile> file = files.Create();
    file->SetEncoding(encoding);
    // Open, like Close, reports failure with a non-zero result.
    if (file->Open(face)) {
        error = "no font file of that name";
        return nullptr;
    }
    const int64_t size = file->Size();
    // Rejects empty files and files over COneFont::kMaxFileBytes before allocating.
    if (size <= 0 || size > COneFont::kMaxFileBytes) {
        error = "font file is empty or too large";
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    // A short read is a failure, since a partial face cannot be parsed.
    if (file->Read(bytes->data(), bytes->size()) != bytes->size()) {
        error = "font file cannot be read whole";
        return nullptr;
    }
    if (file->Close() != 0) {
        error = "font file was closed while it was read";
        return nullptr;
    }
    std::shared_ptr<COneFont> font = COneFont::FromMemory(std::move(bytes), 0, error);
    if (!font)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return SharedFonts().emplace(face, std::move(font)).first->second;
}

} // namespace

CFreeTypeFont::CFreeTypeFont(ETextMode encoding, std::shared_ptr<const CFileFactory> files)
    : CFont(encoding), m_files(files ? std::move(files) : std::make_shared<COrvintaPackFileFactory>()) {}

void CFreeTypeFont::ClearSharedFonts() {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    SharedFonts().clear();
}

// The charset and monochrome arguments are ignored. Repeating the current face, size and style
// succeeds without reopening.
bool CFreeTypeFont::Select(const std::string& face, int, int size, bool bold, bool italic, bool) {
    if (m_font && face == m_face && size == m_size && bold == m_bold && italic == m_italic)
        return false;
    m_lastError.clear();
    // Checked before opening, so no empty name reaches the map.
    if (face.empty() || size <= 0) {
        m_lastError = "no face or size";
        return true;
    }
    std::shared_ptr<COneFont> font = OpenGameFont(*m_files, m_encoding, face, m_lastError);
    if (!font)
        return true;
    // The size is in 26.6 fixed point: 16 pixels is 1024.
    if (font->SetSize26d6(int64_t{size} << 6)) {
        m_lastError = "the font cannot be drawn at that size";
        return true;
    }
    m_font = std::move(font);
    m_face = face;
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_valid = true;

    FT_Face ft = m_font->GetFace();
    const int64_t ppem = ft->size->metrics.y_ppem;
    const int64_t upem = ft->units_per_EM;
    // Design units are scaled by ppem/upem. With ascender 880, upem 1000 and ppem 16, the ascent
    // is 14. Thickness 50 gives max(1, 0) = 1. An underline_position of -100 gives
    // 16*(880-25+100)/1000 = 15.
    if (FT_IS_SCALABLE(ft) && upem > 0) {
        m_ascent = static_cast<int>(ft->ascender * ppem / upem);
        const int64_t thickness = ft->underline_thickness;
        m_underlineThickness = std::max(1, static_cast<int>(thickness * ppem / upem));
        m_underlinePosition = static_cast<int>(ppem * (ft->ascender - thickness / 2 - ft->underline_position) / upem);
    } else {
        // Bitmap strikes carry no design units; their pixel metrics stand in.
        m_ascent = static_cast<int>(ft->size->metrics.ascender >> 6);
        // The underline is one pixel thick, one row below the ascent.
        m_underlineThickness = 1;
        m_underlinePosition = m_ascent + 1;
    }
    // Keeps the underline inside a size-high cell: size 16 with thickness 1 puts it at row 15.
    if (m_underlinePosition >= size)
        m_underlinePosition = size - m_underlineThickness;
    m_strikeoutThickness = m_underlineThickness;
    // The strikeout sits at seven tenths of the ascent: ascent 14 gives row 9.
    m_strikeoutPosition = m_ascent * 7 / 10;
    return false;
}

bool CFreeTypeFont::HasChar(uint16_t code) const {
    const uint32_t unicode = CodeToUnicode(m_encoding, code);
    // False without a file, for codes that map to no Unicode value, or when the face has no glyph
    // for it.
    return m_font && unicode != 0 && FT_Get_Char_Index(m_font->GetFace(), unicode) != 0;
}

bool CFreeTypeFont::GetGlyph(uint16_t code, SGlyph& glyph) {
    if (!m_font)
        return true;
    // Another layer sharing the file may have asked for another size meanwhile.
    if (m_font->SetSize26d6(int64_t{m_size} << 6))
        return true;
    const uint32_t unicode = CodeToUnicode(m_encoding, code);
    // Returns true on failure, like every GetGlyph.
    return m_font->RenderGlyph(unicode, m_size, m_ascent, m_bold, m_italic, glyph);
}

} // namespace orvinta
