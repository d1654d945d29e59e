/*
 * A CMemoryFiles instance stands in for the game's file factory: each CFileOf it creates looks
 * names up in the owner's shared m_files map, copies the matching bytes on Open, and then reads
 * and seeks within that private copy, while every Open attempt bumps the owner's m_opens.
 * ReadHostFile loads a host file whole, for filling that map or for the oracle's inputs.
 * CFreeTypeOracle owns one FreeType library and face from construction to destruction, and Render
 * turns a character into an SOracleGlyph whose offsets are measured from the cell's top-left
 * corner using the ascent computed in the constructor.
 */
#pragma once
// Shared pieces of the text tests: game files held in memory (with a count of opens), the fixture fonts Debian
// ships, and a direct FreeType rendering used as the oracle for glyph bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/CFileFactory.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace orvinta::test {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Game files held in memory. Open fails for names the map does not hold.
class CMemoryFiles : public CFileFactory {
public:
    class CFileOf : public CFile {
    public:
        // Only a reference to the owner is kept, so the CMemoryFiles must outlive every file it
        // created.
        explicit CFileOf(const CMemoryFiles& owner) : m_owner(owner) {}
        // Returns false on success and true for a missing name. Failed attempts are counted too.
        // The bytes are copied, so later edits to m_files do not reach an already open file.
        bool Open(const std::string& path) override {
            ++m_owner.m_opens;
            auto found = m_owner.m_files.find(path);
            if (found == m_owner.m_files.end())
                return true;
            m_bytes = found->second;
            m_position = 0;
            return false;
        }
        size_t Read(void* buffer, size_t n) override {
            // A position at or past the end (possible after Seek) reads 0 bytes instead of
            // underflowing: with 10 bytes, position 8 and n 5, the count is 2.
            const size_t count = m_position < m_bytes.size() ? std::min(n, m_bytes.size() - m_position) : 0;
            if (count)
                std::memcpy(buffer, m_bytes.data() + m_position, count);
            m_position += count;
            return count;
        }
        int Seek(int64_t offset, int origin) override {
            // Origin 0, 1 and 2 mean start, current and end. Seeking past the end is allowed; only
            // negative targets and other origins give -1.
            const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position) : Size();
            if (origin < 0 || origin > 2 || base + offset < 0)
                return -1;
            m_position = static_cast<size_t>(base + offset);
            return 0;
        }
        int64_t Tell() override { return static_cast<int64_t>(m_position); }
        int64_t Size() override { return static_cast<int64_t>(m_bytes.size()); }
        int Close() override { return 0; }

    private:
        const CMemoryFiles& m_owner;
        std::vector<uint8_t> m_bytes;
        size_t m_position = 0;
    };

    std::shared_ptr<CFile> Create() const override { return std::make_shared<CFileOf>(*this); }

    std::map<std::string, std::vector<uint8_t>> m_files;
    // Mutable so that Open, reached through the const reference each CFileOf holds, can count.
    mutable int m_opens = 0;
};

// Yields an empty vector when the file cannot be opened, the same result as for an empty file.
inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// What FreeType itself renders for a character (no hinting), placed in a cell as the glyph contract says.
struct SOracleGlyph {
    std::vector<uint8_t> pixels; // width x rows, top-down
    // left and top are the bitmap's offset inside the cell, both clamped to 0 or more; advance is
    // in whole pixels.
    int width = 0, rows = 0, left = 0, top = 0, advance = 0;
};

class CFreeTypeOracle {
public:
    // `shear` slants the outline by x += shear * y through FreeType's own load transform.
    CFreeTypeOracle(const std::string& path, int size, double shear = 0) : m_size(size) {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &m_face), 0) << path;
        if (!m_face)
            return;
        EXPECT_EQ(FT_Set_Pixel_Sizes(m_face, 0, size), 0);
        if (shear != 0) {
            // FT_Matrix is {xx, xy, yx, yy} in 16.16 fixed point, so xy = shear * 65536 gives x' =
            // x + shear * y; shear 0.2 becomes 13107.
            FT_Matrix matrix = {0x10000, static_cast<FT_Fixed>(shear * 65536), 0, 0x10000};
            FT_Set_Transform(m_face, &matrix, nullptr);
        }
        // Ascent in pixels, truncated: ascender 1900 units at 32 ppem with 2048 units per EM gives
        // 60800 / 2048 = 29. The 64-bit product avoids overflow.
        m_ascent = static_cast<int>(int64_t{m_face->ascender} * m_face->size->metrics.y_ppem / m_face->units_per_EM);
    }
    // The face is released before the library that owns it.
    ~CFreeTypeOracle() {
        if (m_face)
            FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    SOracleGlyph Render(uint32_t unicode) const {
        SOracleGlyph g;
        // On a missing face or a load error (nonzero from FT_Load_Char), the glyph stays all zero
        // with no pixels.
        if (!m_face || FT_Load_Char(m_face, unicode, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER))
            return g;
        const FT_GlyphSlot slot = m_face->glyph;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        // Copied row by row because the bitmap pitch can exceed its width; the padding is dropped.
        for (int y = 0; y < g.rows; ++y)
            g.pixels.insert(g.pixels.end(), slot->bitmap.buffer + y * slot->bitmap.pitch,
                            slot->bitmap.buffer + y * slot->bitmap.pitch + g.width);
        g.left = std::max(0, slot->bitmap_left);
        // Rows from the cell top to the bitmap top: ascent 29 and bitmap_top 23 give 6. Glyphs
        // rising above the ascent start at row 0.
        g.top = std::max(0, m_ascent - slot->bitmap_top);
        // advance.x is 26.6 fixed point, and adding 32 rounds to the nearest pixel: 1216 becomes
        // 1248 >> 6 = 19.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        return g;
    }
    int GetAscent() const { return m_ascent; }
    FT_Face GetFace() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    int m_size;
    int m_ascent = 0;
};

} // namespace orvinta::test
