#pragma once
// Mask-transition alpha: an image layer with a greyscale rule (mask) fades in pixel by pixel, dark rule values
// first. With A = vague (soft-edge width, >= 0) and B = step (threshold), a pixel of rule value r gets
//   255                                  when r <= B - A,
//   floor((B + A - r) * 256 / (2 * A))   when B - A < r < B + A,
//   0                                    otherwise.
// Screen transitions animate step from -vague to 255 + vague, so every pixel starts transparent and ends opaque.
#include <cstddef>
#include <cstdint>

#include "render/soft/SimdLevel.h"

namespace orvinta {

class ISurface;

// The equation above for one rule value, in 64-bit arithmetic (any vague >= 0 and any step; a negative vague
// counts as 0).
uint8_t MaskAlpha(int rule, int vague, int step);

// out[i] = MaskAlpha(rule[i], vague, step) for count bytes, with integer multiplies instead of divisions, at the
// SIMD level of GetSimdLevel() or the one given (AVX2 has a kernel; lower levels run the scalar one). Every level
// gives the same bytes.
void BuildMaskRow(uint8_t* out, const uint8_t* rule, size_t count, int vague, int step);
void BuildMaskRow(uint8_t* out, const uint8_t* rule, size_t count, int vague, int step, ESimdLevel level);

// Fills result from rule (format 0), both of the same size. A format 0 result receives the alpha bytes; a
// format 2 result only its alpha bytes. Returns false (result untouched) on a size or format mismatch.
[[nodiscard]] bool ComputeMaskResult(ISurface& result, const ISurface& rule, int vague, int step);

// destination (format 2) = the colours of source (format 1 or 2) with alpha (format 0) as their alpha; all three
// of one size. Returns false (destination untouched) otherwise.
[[nodiscard]] bool MergeMaskAlpha(ISurface& destination, const ISurface& source, const ISurface& alpha);

namespace mask_detail {
// The row parameters: alpha = min(255, (clamp(c - r, 0, hi) * m) >> 17), valid for vague 0..255.
struct TMaskRowParams {
    int32_t c = 0;
    int32_t hi = 0;
    int32_t m = 0;
};
void BuildMaskRowAvx2(uint8_t* out, const uint8_t* rule, size_t count, const TMaskRowParams& params);
} // namespace mask_detail

} // namespace orvinta
