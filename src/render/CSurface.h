#pragma once

#include "render/ISurface.h"

#include <memory>

namespace orvinta {

// The software surface: one heap block of width x height pixels, 64-byte aligned for the SIMD blend loops.
class CSurface : public ISurface {
public:
    // Largest accepted width or height, and largest pixel block; requests beyond them fail instead of
    // attempting huge allocations from forged image headers.
    static constexpr int kMaxDimension = 32768;
    static constexpr int64_t kMaxBytes = int64_t{1} << 30;

    CSurface() = default;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;
    CSurface(CSurface&&) noexcept = default;
    CSurface& operator=(CSurface&&) noexcept = default;
    ~CSurface() override = default;

    [[nodiscard]] bool Create(int width, int height, int format, int option) override;
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    int GetFormat() const override { return m_format; }
    int GetCreateOption() const override { return m_option; }
    int GetStorageWidth() const override { return m_width; }
    int GetStorageHeight() const override { return m_height; }
    int GetBytesPerPixel() const override { return m_format == kFormatGrey8 ? 1 : 4; }
    int GetPitch() const override { return GetBytesPerPixel() * m_width; }
    int64_t GetByteSize() const override { return int64_t{GetPitch()} * m_height; }
    void Lock() override {}
    uint8_t* GetRow(int y) override;
    const uint8_t* GetRow(int y) const override;
    std::optional<uint32_t> GetPixel(TPoint<int> p) const override;
    void Fill(uint32_t value) override;
    void Clear() override;
    void ExtendEdges() override {}

private:
    struct CFree {
        void operator()(uint8_t* p) const;
    };

    std::unique_ptr<uint8_t, CFree> m_pixels;
    int m_width = 0;
    int m_height = 0;
    int m_format = kFormatBgra;
    int m_option = 0;
};

// Fills each destination row with copies of source row (y mod source height), repeated from the left and cut
// at the right edge; no scaling. Both surfaces must have the same bytes per pixel; returns false otherwise.
[[nodiscard]] bool TileInto(ISurface& destination, const ISurface& source);

} // namespace orvinta
