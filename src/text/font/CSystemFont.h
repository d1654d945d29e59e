#pragma once
// The last font back end: an installed font family. Face names written for Windows are resolved through the
// alias table of platform/SystemFonts.h to an installed family with the same metrics; glyphs are drawn by
// FreeType as 8-bit coverage (the Windows font interface hands out 65 levels, a detail of that platform that
// does not change the drawing contract).
//
// The pixel size is the height of the whole character cell, as the Windows font interface takes a positive
// height: the em is scaled so that the font's Windows ascent plus descent fill `size` pixels.
#include "platform/SystemFonts.h"
#include "text/font/COneFont.h"

#include <memory>
#include <string>

namespace orvinta {

class CSystemFont : public CFont {
public:
    // `catalog` lists the installed families (default: the process-wide catalog).
    explicit CSystemFont(ETextMode encoding, std::shared_ptr<const CSystemFontCatalog> catalog = nullptr);

    // Returns true on FAILURE: the face resolves to no installed family, or its file does not open.
    [[nodiscard]] bool Select(const std::string& face, int charset, int size, bool bold, bool italic,
                              bool monochrome) override;
    [[nodiscard]] bool GetGlyph(uint16_t code, SGlyph& glyph) override;

    // The installed family the last successful selection resolved to (UTF-8).
    const std::string& GetFamily() const { return m_file.family; }
    const SSystemFontFile& GetFile() const { return m_file; }
    int GetAscent() const { return m_ascent; }

private:
    std::shared_ptr<const CSystemFontCatalog> m_catalog;
    std::shared_ptr<COneFont> m_font;
    SSystemFontFile m_file;
    std::string m_face;
    int m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
    int64_t m_size26d6 = 0;
    int m_ascent = 0;
};

} // namespace orvinta
