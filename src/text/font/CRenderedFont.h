#pragma once
// The second font back end: pre-rendered glyph images, one ".rft" file per face and pixel size, named
// face + "_" + size + ".rft". Each glyph image is the whole character cell.
#include "render/CSurface.h"
#include "text/font/CFont.h"

#include <memory>
#include <string>

namespace orvinta {

class CFileFactory;
class CImageLoaders;

class CRenderedFont : public CFont {
public:
    CRenderedFont(ETextMode encoding, std::shared_ptr<CImageLoaders> images, std::shared_ptr<const CFileFactory> files);

    // Chooses the file face_size.rft; bold, italic, charset and monochrome do not matter. A repeated selection
    // of the same file touches no file. Returns true on FAILURE (no such file, or not a rendered font file); the
    // previous selection then stays.
    [[nodiscard]] bool Select(const std::string& face, int charset, int size, bool bold, bool italic,
                              bool monochrome) override;
    // Decodes the glyph image of the code. Spaces (0x20, 0x3000 and, in Shift_JIS mode, 0x8140) without an image
    // get an empty cell of their advance. Returns true on FAILURE.
    [[nodiscard]] bool GetGlyph(uint16_t code, SGlyph& glyph) override;

    const std::string& GetFileName() const { return m_fileName; }
    bool IsColor() const { return m_color; }

private:
    std::shared_ptr<CImageLoaders> m_images;
    std::shared_ptr<const CFileFactory> m_files;
    std::string m_fileName;
    int m_size = 0;
    bool m_color = false;
    CSurface m_scratch;
};

} // namespace orvinta
