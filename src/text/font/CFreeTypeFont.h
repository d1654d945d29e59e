#pragma once
// The first font back end: a font file from the game data (loose file or pack entry), named by the face string
// itself and opened from memory. One opened file is shared by every layer that selects it.
#include "fs/CFileFactory.h"
#include "text/font/COneFont.h"

#include <memory>
#include <string>

namespace orvinta {

class CFreeTypeFont : public CFont {
public:
    // `files` opens game data; the default is the engine's pack-aware file.
    explicit CFreeTypeFont(ETextMode encoding, std::shared_ptr<const CFileFactory> files = nullptr);

    // Returns true on FAILURE: no game file of that name, or not a font FreeType opens at that size.
    [[nodiscard]] bool Select(const std::string& face, int charset, int size, bool bold, bool italic,
                              bool monochrome) override;
    [[nodiscard]] bool GetGlyph(uint16_t code, SGlyph& glyph) override;

    int GetAscent() const { return m_ascent; }
    // Whether the selected face maps the code to a glyph of its own (not the missing-glyph box).
    bool HasChar(uint16_t code) const;

    // Forgets every shared opened file (the process-wide map from face name to file); layers keep theirs.
    static void ClearSharedFonts();

private:
    std::shared_ptr<const CFileFactory> m_files;
    std::shared_ptr<COneFont> m_font;
    std::string m_face;
    int m_size = 0;
    bool m_bold = false;
    bool m_italic = false;
    int m_ascent = 0;
};

} // namespace orvinta
