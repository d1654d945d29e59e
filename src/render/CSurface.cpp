/*
 * Implements the software surface over one 64-byte-aligned block whose rows are packed with no
 * padding, plus a row-tiling copy between surfaces.
 */
#include "render/CSurface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvinta {

namespace {
constexpr std::align_val_t kAlign{64};
} // namespace

// Memory from the aligned operator new[] must be freed with the same alignment.
void CSurface::CFree::operator()(uint8_t* p) const {
    ::operator delete[](p, kAlign);
}

// Returns true on failure and false on success. The requested size and format are stored even when
// it fails, but the pixels stay empty.
bool CSurface::Create(int width, int height, int format, int option) {
    m_pixels.reset();
    m_width = width;
    m_height = height;
    m_format = format;
    m_option = option;
    const int bpp = BytesPerPixelOf(format);
    if (bpp == 0 || width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) {
        return true;
    }
    const int64_t bytes = int64_t{bpp} * width * height;
    if (bytes > kMaxBytes) {
        return true;
    }
    // A surface 0 pixels wide or high succeeds with no pixel block.
    if (bytes == 0) {
        return false;
    }
    auto* p = static_cast<uint8_t*>(::operator new[](static_cast<size_t>(bytes), kAlign, std::nothrow));
    if (p == nullptr) {
        return true;
    }
    m_pixels.reset(p);
    return false;
}

uint8_t* CSurface::GetRow(int y) {
    if (!m_pixels || y < 0 || y >= m_height) {
        return nullptr;
    }
    return m_pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(GetPitch());
}

const uint8_t* CSurface::GetRow(int y) const {
    // This shares the bounds checks of the mutable overload.
    return const_cast<CSurface*>(this)->GetRow(y);
}

std::optional<uint32_t> CSurface::GetPixel(TPoint<int> p) const {
    const uint8_t* row = GetRow(p.y);
    if (row == nullptr || p.x < 0 || p.x >= m_width) {
        return std::nullopt;
    }
    if (m_format == kFormatGrey8) {
        return row[p.x];
    }
    uint32_t v;
    // The four bytes are returned as stored, in native byte order.
    std::memcpy(&v, row + 4 * static_cast<size_t>(p.x), 4);
    return v;
}

void CSurface::Fill(uint32_t value) {
    if (!m_pixels) {
        return;
    }
    const size_t bytes = static_cast<size_t>(GetByteSize());
    if (m_format == kFormatGrey8) {
        // Grey surfaces take only the low byte of value.
        std::memset(m_pixels.get(), static_cast<int>(value & 0xFF), bytes);
        return;
    }
    auto* px = reinterpret_cast<uint32_t*>(m_pixels.get());
    for (size_t i = 0, n = bytes / 4; i < n; ++i) {
        px[i] = value;
    }
}

void CSurface::Clear() {
    if (m_pixels) {
        std::memset(m_pixels.get(), 0, static_cast<size_t>(GetByteSize()));
    }
}

bool TileInto(ISurface& destination, const ISurface& source) {
    const int bpp = destination.GetBytesPerPixel();
    // Rows are copied as raw bytes, so only the bytes per pixel have to match, not the format or
    // width.
    if (bpp != source.GetBytesPerPixel() || source.GetHeight() <= 0 || source.GetWidth() <= 0 || !source.HasPixels() ||
        !destination.HasPixels()) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(destination.GetWidth()) * bpp;
    const size_t srcBytes = static_cast<size_t>(source.GetWidth()) * bpp;
    for (int y = 0; y < destination.GetHeight(); ++y) {
        uint8_t* dst = destination.GetRow(y);
        // Source rows wrap, so the source also repeats downwards.
        const uint8_t* src = source.GetRow(y % source.GetHeight());
        // Example: a destination 10 pixels wide and a source 4 wide give copies of 4, 4 and 2
        // pixels.
        for (size_t x = 0; x < rowBytes; x += srcBytes) {
            std::memcpy(dst + x, src, std::min(srcBytes, rowBytes - x));
        }
    }
    return true;
}

} // namespace orvinta
