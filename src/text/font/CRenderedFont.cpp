/*
 * Serves glyphs that are stored as prerendered images in ".rft" files named after the face and
 * pixel size. Select finds the file, reads line metrics and the colour flag from its header entry,
 * and remembers its name. GetGlyph then opens the glyph entry for each code and decodes it with
 * the image loaders into a scratch image that the returned glyph points into.
 */
#include "text/font/CRenderedFont.h"

#include "config/CIni.h"
#include "media/CImageLoaders.h"
#include "text/font/CRenderedFontFile.h"

namespace orvinta {

CRenderedFont::CRenderedFont(ETextMode encoding, std::shared_ptr<CImageLoaders> images,
                             std::shared_ptr<const CFileFactory> files)
    : CFont(encoding), m_files(files ? std::move(files) : std::make_shared<COrvintaPackFileFactory>()) {
    // By default the image loaders read through the same file factory as the font files.
    m_images = images ? std::move(images) : MakeDefaultImageLoaders(m_files);
}

bool CRenderedFont::Select(const std::string& face, int, int size, bool, bool, bool) {
    const std::string name = face + "_" + std::to_string(size) + ".rft";
    // Reselecting the same face and size keeps the state and does no file work.
    if (!m_fileName.empty() && name == m_fileName)
        return false;
    m_lastError.clear();
    CRenderedFontFile file(m_files);
    file.SetEncoding(m_encoding);
    int strikeoutThickness = 0;
    int strikeoutPosition = 0;
    int underlineThickness = 0;
    int underlinePosition = 0;
    bool color = false;
    // Glyph entry 0 holds the header, an INI text with the line metrics and colour flag.
    if (file.OpenGlyph(name, 0)) {
        // Versions before rft3 have no header entry; the letter A proves the file.
        if (file.OpenGlyph(name, 0x41)) {
            m_lastError = "no rendered font file " + name;
            return true;
        }
        color = file.IsColor();
    } else {
        const int64_t size64 = file.Size();
        if (size64 < 0 || size64 > CRenderedFontFile::kMaxHeaderBytes) {
            m_lastError = name + ": header too large";
            return true;
        }
        std::string text(static_cast<size_t>(size64), '\0');
        // Trimmed to the bytes actually read, so a short read parses only real text.
        text.resize(file.Read(text.data(), text.size()));
        CIni ini(m_encoding);
        ini.Parse(text);
        strikeoutThickness = ini.GetInt("FONT", "STRIKEOUT_SIZE", 0);
        strikeoutPosition = ini.GetInt("FONT", "STRIKEOUT_POSITION", 0);
        underlineThickness = ini.GetInt("FONT", "UNDERSCORE_SIZE", 0);
        underlinePosition = ini.GetInt("FONT", "UNDERSCORE_POSITION", 0);
        color = ini.GetInt("FONT", "COLOR_32", 0) != 0;
    }
    // Members change only after the file is proven, so a failed Select leaves the previous
    // selection intact.
    m_strikeoutThickness = strikeoutThickness;
    m_strikeoutPosition = strikeoutPosition;
    m_underlineThickness = underlineThickness;
    m_underlinePosition = underlinePosition;
    m_color = color;
    m_fileName = name;
    m_size = size;
    m_valid = true;
    return false;
}

bool CRenderedFont::GetGlyph(uint16_t code, SGlyph& glyph) {
    glyph = SGlyph{};
    if (m_fileName.empty())
        return true;
    CRenderedFontFile file(m_files);
    file.SetEncoding(m_encoding);
    if (file.OpenGlyph(m_fileName, code)) {
        // Spaces without an image get a blank cell half the size wide: size 15 gives (15 + 1) / 2
        // = 8.
        if (code == 0x20) {
            glyph.cellWidth = (m_size + 1) / 2;
            glyph.cellHeight = m_size;
            return false;
        }
        // The ideographic space, and its Shift-JIS code when the text is Shift-JIS, get a
        // full-size blank cell.
        if (code == 0x3000 || (code == 0x8140 && m_encoding == Sjis)) {
            glyph.cellWidth = m_size;
            glyph.cellHeight = m_size;
            return false;
        }
        return true;
    }
    if (m_images->Load(m_scratch, file))
        return true;
    // The image must be what the font declares: coverage for monochrome fonts, 32-bit with alpha for colour.
    const int expected = m_color ? kFormatBgra : kFormatGrey8;
    if (m_scratch.GetFormat() != expected || !m_scratch.HasPixels())
        return true;
    // The bitmap points into m_scratch, so it lasts only until the next GetGlyph. The cell is
    // exactly the image size.
    glyph.bitmap = m_scratch.GetRow(0);
    glyph.cellWidth = glyph.width = m_scratch.GetWidth();
    glyph.cellHeight = glyph.rows = m_scratch.GetHeight();
    glyph.pixelMode = m_color ? kGlyphColor : kGlyphCoverage;
    glyph.pitch = m_scratch.GetPitch();
    return false;
}

} // namespace orvinta
