#pragma once
// One opened font file: its own FreeType library instance, the file's bytes (when opened from memory; kept alive
// as long as the face) and one face. Shared by every font object that selects the same file; the pixel size is
// requested from FreeType only when it changes.
#include "text/font/CFont.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace orvinta {

class COneFont {
public:
    // Largest font file read into memory: a bigger (or forged) size fails instead of allocating it.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    ~COneFont();
    COneFont(const COneFont&) = delete;
    COneFont& operator=(const COneFont&) = delete;

    // Opens face `index` of a font file held in memory; nullptr with `error` set when FreeType refuses it.
    static std::shared_ptr<COneFont> FromMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, int index,
                                                std::string& error);
    // Opens face `index` of a host font file (installed fonts; FreeType reads it on demand).
    static std::shared_ptr<COneFont> FromFile(const std::string& hostPath, int index, std::string& error);

    FT_FaceRec_* GetFace() const { return m_face; }
    // Requests a nominal size in 1/64 pixels unless it is the size last requested. Returns true on FAILURE.
    [[nodiscard]] bool SetSize26d6(int64_t size26d6);
    int64_t GetSize26d6() const { return m_size26d6; }

    // Renders the glyph of a Unicode value without hinting, synthesising bold (embolden) and italic (shear
    // x += 0.375 y) on request, as 8-bit coverage into `glyph`, placed in a cell `size` high whose baseline lies
    // `ascent` pixels below its top. Returns true on FAILURE.
    [[nodiscard]] bool RenderGlyph(uint32_t unicode, int size, int ascent, bool embolden, bool slant, SGlyph& glyph);

private:
    COneFont() = default;
    static std::shared_ptr<COneFont> Open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                          const std::string& hostPath, int index, std::string& error);

    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    int64_t m_size26d6 = -1;
    std::vector<uint8_t> m_scratch; // glyph bitmaps FreeType does not hand out as 8-bit coverage
};

} // namespace orvinta
