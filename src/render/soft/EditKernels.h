#pragma once
// The pixel kernels of `lyedit`: per-pixel operations on 32-bit B, G, R, A rows, with vector paths that follow the
// CPU switch (GetSimdLevel) and give the same bytes as the per-pixel formulas.
#include <cstddef>
#include <cstdint>

namespace orvinta {

// The per-pixel operations of `lyedit` (the "blend" mode draws an image instead).
enum class EPixelEdit : int {
    Negative, // B, G, R become 255 - value
    Gray,     // B = G = R = trunc(0.586611 G + 0.298912 R + 0.114478 B)
    Sepia,    // y = 0.298912 R + 0.586611 G + 0.114478 B; R, G, B = trunc(y * 240, 200, 145) >> 8
    Add,      // every byte (alpha too) plus the colour's byte, saturating at 255
    Multiply, // B, G, R become value * colour byte >> 8
};

// "negative", "gray", "sepia", "add", "multiply"; nothing for other texts.
// Applies an operation to `count` 32-bit B, G, R, A pixels of src, writing them to dst (which may be src). color
// is 0xAARRGGBB (used by Add and Multiply). The floating-point formulas are evaluated in double precision, with
// results identical to evaluating them pixel by pixel. Vector paths follow the CPU switch (GetSimdLevel).
void EditPixelRow(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color);
// The same with the per-pixel formulas only (gray, sepia and multiply otherwise use vector instructions where the
// processor has them): the reference those are checked against.
void EditPixelRowScalar(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color);

} // namespace orvinta
