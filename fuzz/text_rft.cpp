// links: text
// Rendered font files over arbitrary bytes: selection, glyph windows and glyph decoding must fail cleanly or give
// a glyph whose bitmap lies inside its cell, never read outside the file or allocate from forged offsets.
#include "text/font/CRenderedFont.h"
#include "text/font/CRenderedFontFile.h"

#include "fs/CFileFactory.h"
#include "media/CImageLoaders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace orvinta;

// Every name opens the same bytes.
class CBytesFile : public CFile {
public:
    explicit CBytesFile(const std::vector<uint8_t>* bytes) : m_bytes(bytes) {}
    bool Open(const std::string&) override {
        m_position = 0;
        return false;
    }
    // Returning false means success here, in line with the fuzzer's own `if (font.Select(...))
    // continue`. So every name opens, and each open rewinds to byte 0.
    size_t Read(void* buffer, size_t n) override {
        const size_t count = m_position < m_bytes->size() ? std::min(n, m_bytes->size() - m_position) : 0;
        if (count)
            std::memcpy(buffer, m_bytes->data() + m_position, count);
        m_position += count;
        return count;
    }
    int Seek(int64_t offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position) : Size();
        if (origin < 0 || origin > 2 || base + offset < 0)
            return -1;
        m_position = static_cast<size_t>(base + offset);
        return 0;
    }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int64_t Size() override { return static_cast<int64_t>(m_bytes->size()); }
    int Close() override { return 0; }

private:
    const std::vector<uint8_t>* m_bytes;
    size_t m_position = 0;
};

class CBytesFactory : public CFileFactory {
public:
    explicit CBytesFactory(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::shared_ptr<CFile> Create() const override { return std::make_shared<CBytesFile>(&m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto files = std::make_shared<CBytesFactory>(std::vector<uint8_t>(data, data + size));
    auto images = MakeDefaultImageLoaders(files);
    // The input is copied so the factory owns the bytes for the whole run, independent of the
    // fuzzer's buffer.
    static const uint16_t kCodes[] = {0, 0x20, 0x21, 0x41, 0x7E, 0xA1, 0x8140, 0x82A0, 0x3042, 0xD800, 0xFFFF};
    for (ETextMode mode : {Sjis, Utf8}) {
        // The codes span the 16-bit range from 0 to 0xFFFF, and each one is tried in both text
        // modes.
        CRenderedFontFile::ClearCharsetCache();
        CRenderedFont font(mode, images, files);
        // Clearing the cache stops the second mode from reusing anything the first mode cached
        // from the same bytes.
        if (font.Select("f", 128, 24, false, false, false))
            continue;
        for (uint16_t code : kCodes) {
            SGlyph g;
            if (font.GetGlyph(code, g))
                continue;
            if (g.left + g.width > g.cellWidth || g.top + g.rows > g.cellHeight || (g.bitmap && g.pitch < g.width))
                std::abort();
            volatile uint8_t sink = 0;
            for (int y = 0; g.bitmap && y < g.rows; ++y)
                sink = sink + g.bitmap[static_cast<size_t>(y) * g.pitch + (g.pitch - 1)];
        }
        CRenderedFontFile file(files);
        if (!file.OpenGlyph("f", 0x41)) {
            uint8_t buffer[64];
            size_t total = 0;
            for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0 && total <= static_cast<size_t>(file.Size());)
                total += n;
            // The loop also stops once total passes Size, so a window that never reports its end
            // cannot spin forever. For example, with Size 100, reads return 64, then 36, then 0.
            if (total != static_cast<size_t>(file.Size()))
                std::abort(); // the window reads exactly the entry
        }
    }
    return 0;
}
