/*
 * Wraps one FreeType face opened from memory or from a host path, each with a private library
 * instance. Open creates the library, adds the default modules and opens the face, keeping the
 * memory bytes alive with it. SetSize26d6 must succeed before RenderGlyph, which refuses to draw
 * while no size is set. RenderGlyph loads, optionally emboldens and shears, rasterises, and
 * normalises the bitmap to top-down 8-bit coverage placed in a cell.
 */
#include "text/font/COneFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvinta {

namespace {

// Each opened file gets a library instance of its own, so fonts share no FreeType state.
void* FtAlloc(FT_Memory, long size) {
    return std::malloc(static_cast<size_t>(size));
}
void FtFree(FT_Memory, void* block) {
    std::free(block);
}
void* FtRealloc(FT_Memory, long, long newSize, void* block) {
    return std::realloc(block, static_cast<size_t>(newSize));
}
// The memory record handed to FT_New_Library: FreeType allocates through plain malloc, free and
// realloc.
FT_MemoryRec_ g_memory = {nullptr, &FtAlloc, &FtFree, &FtRealloc};

std::string FtErrorText(const char* what, FT_Error error) {
    const char* text = FT_Error_String(error);
    return std::string(what) + ": " + (text ? text : "FreeType error " + std::to_string(error));
}

} // namespace

COneFont::~COneFont() {
    if (m_face)
        FT_Done_Face(m_face);
    if (m_library)
        FT_Done_Library(m_library);
}

std::shared_ptr<COneFont> COneFont::Open(std::shared_ptr<const std::vector<uint8_t>> bytes, const std::string& hostPath,
                                         int index, std::string& error) {
    // The constructor is private, so make_shared cannot reach it. Any early return destroys the
    // font, and the destructor frees the library.
    std::shared_ptr<COneFont> font(new COneFont());
    if (FT_Error e = FT_New_Library(&g_memory, &font->m_library)) {
        error = FtErrorText("cannot start FreeType", e);
        return nullptr;
    }
    // FT_New_Library starts with no font drivers, so without this no face format would open.
    FT_Add_Default_Modules(font->m_library);
    FT_Error e = 0;
    if (bytes) {
        // The upper bound also keeps the size within the FT_Long passed to FreeType.
        if (bytes->empty() || static_cast<int64_t>(bytes->size()) > kMaxFileBytes) {
            error = "font file is empty or too large";
            return nullptr;
        }
        e = FT_New_Memory_Face(font->m_library, bytes->data(), static_cast<FT_Long>(bytes->size()), index,
                               &font->m_face);
    } else {
        e = FT_New_Face(font->m_library, hostPath.c_str(), index, &font->m_face);
    }
    if (e) {
        // Cleared so the destructor does not call FT_Done_Face on a face that never opened.
        font->m_face = nullptr;
        error = FtErrorText("not a usable font file", e);
        return nullptr;
    }
    // FT_New_Memory_Face reads the caller's buffer in place, so the bytes must live as long as the
    // face.
    font->m_bytes = std::move(bytes);
    return font;
}

std::shared_ptr<COneFont> COneFont::FromMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, int index,
                                               std::string& error) {
    if (!bytes) {
        error = "no font data";
        return nullptr;
    }
    return Open(std::move(bytes), std::string(), index, error);
}

std::shared_ptr<COneFont> COneFont::FromFile(const std::string& hostPath, int index, std::string& error) {
    return Open(nullptr, hostPath, index, error);
}

// Repeating the current size costs no FreeType call.
bool COneFont::SetSize26d6(int64_t size26d6) {
    if (size26d6 == m_size26d6)
        return false;
    if (size26d6 <= 0 || size26d6 > (int64_t{4096} << 6))
        return true;
    FT_Error e = 0;
    if (FT_IS_SCALABLE(m_face)) {
        // At 72 dpi one point is one pixel, so a 26.6 char size equals the pixel size.
        e = FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(size26d6), 72, 72);
    } else {
        // Bitmap-only faces offer fixed strikes; FreeType picks the one of that pixel size or fails.
        e = FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>((size26d6 + 32) >> 6));
    }
    if (e) {
        // After a failure RenderGlyph refuses to draw until a later size succeeds.
        m_size26d6 = -1;
        return true;
    }
    m_size26d6 = size26d6;
    return false;
}

bool COneFont::RenderGlyph(uint32_t unicode, int size, int ascent, bool embolden, bool slant, SGlyph& glyph) {
    glyph = SGlyph{};
    if (!m_face || m_size26d6 < 0)
        return true;
    // Unmapped codes give index 0, the face's missing-glyph box, which is still drawn.
    const FT_UInt index = FT_Get_Char_Index(m_face, unicode);
    // Outlines first (bold and italic are synthesised on them); faces with embedded bitmaps only fall back.
    if (FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) &&
        FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING))
        return true;
    FT_GlyphSlot slot = m_face->glyph;
    if (embolden)
        FT_GlyphSlot_Embolden(slot);
    if (slant && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Matrix shear = {0x10000, 0x6000, 0, 0x10000}; // x' = x + 0.375 y
        FT_Outline_Transform(&slot->outline, &shear);
    }
    // Embedded bitmaps are already rasterised. Only outlines need rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
        return true;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    if (width > 0 && rows > 0) {
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256 && bitmap.pitch > 0) {
            // Points into FreeType's glyph slot, which the next load on this face overwrites.
            glyph.bitmap = bitmap.buffer;
            glyph.pitch = bitmap.pitch;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ||
                   bitmap.pixel_mode == FT_PIXEL_MODE_GRAY2 || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY4) {
            // Other depths and bottom-up rows become top-down 8-bit coverage.
            m_scratch.assign(static_cast<size_t>(width) * rows, 0);
            // Levels scale to 0..255 by grays - 1. A GRAY2 level of 2 gives 2 * 255 / 3 = 170, and
            // a MONO 1 gives 255.
            const int grays = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? 2 : std::max<int>(bitmap.num_grays, 2);
            for (int y = 0; y < rows; ++y) {
                // A negative pitch means bottom-up storage, so output row y reads source row rows
                // - 1 - y.
                const uint8_t* row = bitmap.pitch > 0
                                         ? bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch
                                         : bitmap.buffer + static_cast<ptrdiff_t>(rows - 1 - y) * -bitmap.pitch;
                for (int x = 0; x < width; ++x) {
                    int level = 0;
                    switch (bitmap.pixel_mode) {
                    case FT_PIXEL_MODE_MONO:
                        level = (row[x >> 3] >> (7 - (x & 7))) & 1;
                        break;
                    case FT_PIXEL_MODE_GRAY2:
                        level = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
                        break;
                    case FT_PIXEL_MODE_GRAY4:
                        level = (row[x >> 1] >> (4 - 4 * (x & 1))) & 15;
                        break;
                    default:
                        level = row[x];
                        break;
                    }
                    m_scratch[static_cast<size_t>(y) * width + x] =
                        static_cast<uint8_t>(std::min(255, level * 255 / (grays - 1)));
                }
            }
            // m_scratch is reused, so this bitmap is valid until the next RenderGlyph.
            glyph.bitmap = m_scratch.data();
            glyph.pitch = width;
        } else {
            return true; // colour bitmap strikes are not drawn as coverage
        }
        glyph.width = width;
        glyph.rows = rows;
    }
    glyph.pixelMode = kGlyphCoverage;
    // The advance is in 26.6 units, rounded: 600 becomes (632 >> 6) = 9 pixels.
    glyph.cellWidth = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.cellHeight = size;
    glyph.left = std::max(0, slot->bitmap_left);
    // With ascent 12 and bitmap_top 10 the bitmap starts 2 rows down. Parts above the cell are
    // clamped to row 0.
    glyph.top = std::max(0, ascent - slot->bitmap_top);
    // The cell grows to hold the whole bitmap, so ink is never cut off by a small advance or size.
    glyph.cellWidth = std::max(glyph.cellWidth, glyph.left + glyph.width);
    glyph.cellHeight = std::max(size, glyph.top + glyph.rows);
    return false;
}

} // namespace orvinta
