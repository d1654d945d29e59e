// AVX2 kernel of the mask-transition alpha, chosen at run time. Only intrinsics are compiled for AVX2 here (no
// inline library templates), so no AVX2 code leaks into symbols that baseline code might share.
#include "display/MaskResult.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orvinta::mask_detail {

namespace {

// Eight rule bytes to eight alpha values in 32-bit lanes (at most 256; the byte pack saturates to 255).
inline __m256i Alpha8(const uint8_t* rule, __m256i c, __m256i hi, __m256i m) {
    const __m256i r = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rule)));
    const __m256i u = _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(c, r), _mm256_setzero_si256()), hi);
    return _mm256_srli_epi32(_mm256_mullo_epi32(u, m), 17);
}

} // namespace

void BuildMaskRowAvx2(uint8_t* out, const uint8_t* rule, size_t count, const TMaskRowParams& params) {
    const __m256i c = _mm256_set1_epi32(params.c);
    const __m256i hi = _mm256_set1_epi32(params.hi);
    const __m256i m = _mm256_set1_epi32(params.m);
    // The two packs interleave 4-byte groups across the 128-bit halves; this puts them back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a01 = _mm256_packus_epi32(Alpha8(rule + i, c, hi, m), Alpha8(rule + i + 8, c, hi, m));
        const __m256i a23 = _mm256_packus_epi32(Alpha8(rule + i + 16, c, hi, m), Alpha8(rule + i + 24, c, hi, m));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a01, a23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    const uint32_t mm = static_cast<uint32_t>(params.m);
    for (; i < count; ++i) {
        int32_t u = params.c - static_cast<int32_t>(rule[i]);
        u = u < 0 ? 0 : (u > params.hi ? params.hi : u);
        const uint32_t v = (static_cast<uint32_t>(u) * mm) >> 17;
        out[i] = static_cast<uint8_t>(v > 255u ? 255u : v);
    }
}

} // namespace orvinta::mask_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace orvinta::mask_detail {
void BuildMaskRowAvx2(uint8_t*, const uint8_t*, size_t, const TMaskRowParams&) {}
} // namespace orvinta::mask_detail

#endif
