#pragma once
// A rendered font file (".rft"): one image per character code, found through a dense index after a four-byte
// magic ("rft0" to "rft3"). This file object opens one glyph entry as a window over the underlying game file, so
// the image loaders decode the glyph straight from it.
//
// Layout (little-endian): magic; index of 8-byte entries (uint32 data offset from the file start, uint32 data
// size), one per code of the version's ranges in order; entry data anywhere after. rft3 starts its index with an
// entry for code 0: ini text, section "FONT", keys CHARSET ("UTF-8" selects the Unicode ranges), STRIKEOUT_SIZE,
// STRIKEOUT_POSITION, UNDERSCORE_SIZE, UNDERSCORE_POSITION and COLOR_32.
#include "fs/CFile.h"
#include "fs/CFileFactory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvinta {

class CRenderedFontFile : public CFile {
public:
    struct SRange {
        uint16_t start;
        uint16_t end; // inclusive
    };

    // Largest header text read from an rft3 file.
    static constexpr uint32_t kMaxHeaderBytes = 1 << 20;

    explicit CRenderedFontFile(std::shared_ptr<const CFileFactory> files);

    std::shared_ptr<CFile> Clone(bool copyState) const override;
    // Always fails (returns true): a rendered font file is opened one glyph at a time with OpenGlyph.
    bool Open(const std::string& path) override;
    // Reads up to n bytes, never past the end of the glyph entry.
    size_t Read(void* buffer, size_t n) override;
    // Positions inside the entry: origin 0 from its start, 1 from the current position, 2 from its end. A target
    // outside the entry leaves the position unchanged and returns -1.
    int Seek(int64_t offset, int origin) override;
    // Position inside the entry, or -1.
    int64_t Tell() override;
    // Size of the entry.
    int64_t Size() override { return m_windowSize; }
    // Returns -1 and changes nothing; the underlying file is released with the object.
    int Close() override { return -1; }

    // Opens `name` (or name + ".rft") and positions the window on the entry of `code`. Returns true on FAILURE:
    // no file, an unknown magic, a code outside the version's ranges, or an entry that lies outside the file.
    [[nodiscard]] bool OpenGlyph(const std::string& name, uint16_t code);
    // 0 for rft0, 1 for rft1 and rft2, 3 for rft3.
    int GetVersion() const { return m_version; }
    bool IsColor() const { return m_color; }

    // The index position of a code in a version's table, or nullopt when no range holds it. `utf8Table` chooses
    // the rft3 Unicode table.
    static std::optional<uint32_t> EntryPosition(int version, bool utf8Table, uint16_t code);
    static const std::vector<SRange>& Ranges(int version, bool utf8Table);
    // Forgets the cached CHARSET of every rft3 file.
    static void ClearCharsetCache();

private:
    std::shared_ptr<const CFileFactory> m_files;
    std::shared_ptr<CFile> m_file;
    uint32_t m_windowStart = 0;
    uint32_t m_windowSize = 0;
    int m_version = 0;
    bool m_color = false;
};

} // namespace orvinta
