#pragma once

#include "render/TPoint.h"

#include <cstdint>
#include <optional>

namespace orvinta {

// Pixel formats of a surface.
enum ESurfaceFormat : int {
    kFormatGrey8 = 0, // 8-bit grey: masks and transition rule images
    kFormatBgrx = 1,  // 32-bit B, G, R and an ignored fourth byte (opaque colour)
    kFormatBgra = 2,  // 32-bit B, G, R, A, straight (not premultiplied) alpha; the initial format
};

// A block of pixels. Rows run top to bottom, each directly after the previous one. A 32-bit pixel read as one
// little-endian value is 0xAARRGGBB. Software surfaces keep storage == size; GPU textures may be larger.
class ISurface {
public:
    virtual ~ISurface() = default;

    // Frees the old pixels and allocates width x height pixels (contents undefined). Returns true on failure:
    // unknown format (the values are stored, nothing is allocated), negative or oversized dimensions, or no memory.
    [[nodiscard]] virtual bool Create(int width, int height, int format, int option) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetFormat() const = 0;
    virtual int GetCreateOption() const = 0;
    virtual int GetStorageWidth() const = 0;
    virtual int GetStorageHeight() const = 0;
    virtual int GetBytesPerPixel() const = 0;
    virtual int GetPitch() const = 0;
    virtual int64_t GetByteSize() const = 0;
    virtual void Lock() = 0;
    // Address of row y; nullptr without pixels or for y outside 0..height-1.
    virtual uint8_t* GetRow(int y) = 0;
    virtual const uint8_t* GetRow(int y) const = 0;
    // The 8-bit or 32-bit value at p; nothing without pixels or outside the surface.
    virtual std::optional<uint32_t> GetPixel(TPoint<int> p) const = 0;
    // Sets every pixel: the low byte for format 0, the 32-bit value otherwise.
    virtual void Fill(uint32_t value) = 0;
    // Sets every byte to 0.
    virtual void Clear() = 0;
    // Copies the last column/row into the spare storage column/row right of/below it (for bilinear texture
    // sampling); nothing to do when storage == size.
    virtual void ExtendEdges() = 0;

    bool HasPixels() const { return GetRow(0) != nullptr; }
};

// Bytes per pixel of a format; 0 for unknown formats.
constexpr int BytesPerPixelOf(int format) {
    return format == kFormatGrey8 ? 1 : (format == kFormatBgrx || format == kFormatBgra) ? 4 : 0;
}

} // namespace orvinta
