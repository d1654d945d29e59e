/*
 * Presents one glyph entry of a rendered font file as a file of its own. OpenGlyph opens the
 * underlying file through the factory, reads the magic, finds the code's 8-byte index entry and
 * keeps that entry's offset and size as a window; Tell, Read and Seek then work in positions
 * relative to that window. For rft3 files the header entry at code 0 is parsed once per file name
 * to learn whether the UTF-8 table applies, and the answer stays in a process-wide, mutex-guarded
 * cache until ClearCharsetCache. Clone with state shares the same underlying file object, so the
 * copy and the original move one position.
 */
#include "text/font/CRenderedFontFile.h"

#include "config/CIni.h"

#include <cstring>
#include <map>
#include <mutex>

namespace orvinta {

namespace {

// Guards the charset cache and is held across the whole header read in OpenGlyph, so two openers
// of one file never both parse its header.
std::mutex g_charsetLock;
// rft3 file name (as given to OpenGlyph) -> whether its header names the "UTF-8" table.
std::map<std::string, bool>& CharsetCache() {
    static std::map<std::string, bool> cache;
    return cache;
}

// Assembles bytes in little-endian order whatever the host's order: bytes 10 00 00 00 give 16.
uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

// A null factory falls back to a pack file factory.
CRenderedFontFile::CRenderedFontFile(std::shared_ptr<const CFileFactory> files)
    : m_files(files ? std::move(files) : std::make_shared<COrvintaPackFileFactory>()) {}

// Without copyState the copy has no underlying file, so its Tell returns -1 and its Read returns 0
// until OpenGlyph is called.
std::shared_ptr<CFile> CRenderedFontFile::Clone(bool copyState) const {
    auto copy = std::make_shared<CRenderedFontFile>(m_files);
    if (copyState) {
        CopyStateTo(*copy);
        copy->m_file = m_file;
        copy->m_windowStart = m_windowStart;
        copy->m_windowSize = m_windowSize;
        copy->m_version = m_version;
        copy->m_color = m_color;
    }
    return copy;
}

bool CRenderedFontFile::Open(const std::string&) {
    return true;
}

// The end of the window counts as inside. With a window starting at 100 of size 20, underlying
// position 110 gives 10, 120 gives 20 and 121 gives -1.
int64_t CRenderedFontFile::Tell() {
    if (!m_file)
        return -1;
    const int64_t position = m_file->Tell();
    if (position < m_windowStart || position > int64_t{m_windowStart} + m_windowSize)
        return -1;
    return position - m_windowStart;
}

size_t CRenderedFontFile::Read(void* buffer, size_t n) {
    const int64_t position = Tell();
    if (position < 0)
        return 0;
    // Cannot go negative, because Tell never returns more than the window size.
    const auto left = static_cast<size_t>(int64_t{m_windowSize} - position);
    return m_file->Read(buffer, std::min(n, left));
}

int CRenderedFontFile::Seek(int64_t offset, int origin) {
    if (!m_file)
        return -1;
    int64_t base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = Tell();
        if (base < 0)
            return -1;
        break;
    case 2:
        base = m_windowSize;
        break;
    default:
        return -1;
    }
    // The target base + offset must stay within 0..size. With size 20, origin 2 and offset -5,
    // base is 20, both checks pass, and the underlying file goes to start + 15.
    if (offset < -base || offset > int64_t{m_windowSize} - base)
        return -1;
    return m_file->Seek(int64_t{m_windowStart} + base + offset, 0);
}

// rft0 and rft1 differ only in whether 0x8140 has an entry; rft3 tables put one extra entry for
// code 0 (the header) first. Any version other than 0 and 3 gets the rft1 table, which is what
// rft2 files use since OpenGlyph records them as version 1.
const std::vector<CRenderedFontFile::SRange>& CRenderedFontFile::Ranges(int version, bool utf8Table) {
    static const std::vector<SRange> rft0 = {
        {0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    static const std::vector<SRange> rft1 = {
        {0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    static const std::vector<SRange> rft3 = {{0, 0},           {0x21, 0x7E},     {0xA1, 0xDF},
                                             {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
    static const std::vector<SRange> rft3Utf8 = {{0, 0}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};
    if (version == 0)
        return rft0;
    if (version == 3)
        return utf8Table ? rft3Utf8 : rft3;
    return rft1;
}

std::optional<uint32_t> CRenderedFontFile::EntryPosition(int version, bool utf8Table, uint16_t code) {
    uint32_t before = 0;
    for (const SRange& range : Ranges(version, utf8Table)) {
        if (code >= range.start && code <= range.end)
            return 4 + 8 * (before + (code - range.start));
        before += range.end - range.start + 1u;
    }
    return std::nullopt;
}

void CRenderedFontFile::ClearCharsetCache() {
    std::lock_guard<std::mutex> lock(g_charsetLock);
    CharsetCache().clear();
}

bool CRenderedFontFile::OpenGlyph(const std::string& name, uint16_t code) {
    // Every failure path below leaves a zero-size window, because the window is cleared here and
    // only set once the glyph entry checks out.
    m_windowStart = 0;
    m_windowSize = 0;
    m_version = 0;
    m_color = false;
    m_file = m_files->Create();
    m_file->SetEncoding(GetEncoding());
    // Open returns true on failure, so the name as given is tried first and name + ".rft" only
    // when that fails.
    if (m_file->Open(name) && m_file->Open(name + ".rft")) {
        m_file.reset();
        return true;
    }
    // A negative size makes every entry check in readEntry fail.
    const int64_t fileSize = m_file->Size();
    char magic[4];
    if (m_file->Read(magic, 4) != 4)
        return true;
    if (std::memcmp(magic, "rft0", 4) == 0) {
        m_version = 0;
    } else if (std::memcmp(magic, "rft1", 4) == 0) {
        m_version = 1;
    } else if (std::memcmp(magic, "rft2", 4) == 0) {
        // rft2 uses the rft1 table and only adds the colour flag.
        m_version = 1;
        m_color = true;
    } else if (std::memcmp(magic, "rft3", 4) == 0) {
        m_version = 3;
    } else {
        return true;
    }
    // Reads an index entry and checks that its data lies inside the file.
    const auto readEntry = [&](uint32_t position, uint32_t& offset, uint32_t& size) {
        uint8_t entry[8];
        if (m_file->Seek(position, 0) != 0 || m_file->Read(entry, 8) != 8)
            return false;
        offset = Le32(entry);
        size = Le32(entry + 4);
        // Summed in 64 bits so that a large offset plus size cannot wrap around and pass the
        // check.
        return fileSize >= 0 && int64_t{offset} + size <= fileSize;
    };
    bool utf8Table = false;
    if (m_version == 3) {
        std::lock_guard<std::mutex> lock(g_charsetLock);
        // The key is the name as passed in, so "x" and "x.rft" are cached separately even when
        // they open the same file.
        auto found = CharsetCache().find(name);
        if (found == CharsetCache().end()) {
            uint32_t offset = 0;
            uint32_t size = 0;
            // The header is the entry at index position 4 (code 0); its size is capped so that a
            // corrupt entry cannot demand a huge allocation.
            if (!readEntry(4, offset, size) || size > kMaxHeaderBytes)
                return true;
            std::string text(size, '\0');
            if (m_file->Seek(offset, 0) != 0 || m_file->Read(text.data(), size) != size)
                return true;
            CIni ini(GetEncoding());
            ini.Parse(text);
            // Only the exact value UTF-8 selects the Unicode table. A header read that fails above
            // caches nothing, so the next open tries again.
            found = CharsetCache().emplace(name, ini.GetString("FONT", "CHARSET", "") == "UTF-8").first;
        }
        utf8Table = found->second;
    }
    const std::optional<uint32_t> position = EntryPosition(m_version, utf8Table, code);
    if (!position)
        return true;
    uint32_t offset = 0;
    uint32_t size = 0;
    if (!readEntry(*position, offset, size))
        return true;
    m_windowStart = offset;
    m_windowSize = size;
    if (m_file->Seek(offset, 0) != 0) {
        m_windowStart = m_windowSize = 0;
        return true;
    }
    // On success the underlying file stands at the entry's first byte, so Tell returns 0 and the
    // image loaders read from the start of the glyph.
    return false;
}

} // namespace orvinta
