#pragma once

#include <cstdint>

#include "render/LayerMode.h"
#include "render/soft/SimdLevel.h"

namespace orvinta {


// Blends count 32-bit pixels of src into dst. f is the layer opacity 0..255, key the 24-bit colour key (mode 3).
using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key);

// The row blender for a target format (1 or 2), source format (1 or 2), layer mode and opacity.
// Every level produces the same bits as the scalar reference; SIMD levels cover every mode and format pair.
BlendRowFn GetBlendRow(int targetFormat, int sourceFormat, int mode, int f);
BlendRowFn GetBlendRow(int targetFormat, int sourceFormat, int mode, int f, ESimdLevel level);

// Copies count pixels unchanged; a format 1 source gives alpha 255 in a format 2 target, because its
// fourth byte carries no meaning.
void CopyRow(uint8_t* dst, const uint8_t* src, int count, int targetFormat, int sourceFormat);

namespace blend_detail {
// Opaque-target row kernels of one SIMD level, indexed [mode][sourceFormat - 1][f == 255]; null entries fall
// back to the scalar kernel. Each returns nothing and handles any count (tails included).
struct TKernelTable {
    BlendRowFn opaque[kLayerModeCount][2][2];
    // Normal mode into a target with alpha, indexed [sourceFormat - 1][f == 255].
    BlendRowFn alphaNormal[2][2];
    // Add, multiply and screen into a target with alpha, indexed like opaque.
    BlendRowFn alphaOther[kLayerModeCount][2][2];
    // Colour key into a target with alpha (the source's fourth byte is ignored), indexed [f == 255].
    BlendRowFn alphaColorKey[2];
};
void FillSse2(TKernelTable& table);
void FillAvx2(TKernelTable& table);
BlendRowFn ScalarRow(int targetFormat, int sourceFormat, int mode, int f);
} // namespace blend_detail

} // namespace orvinta
