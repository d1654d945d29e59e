// AVX2 kernel of the mask-transition alpha, chosen at run time. Only intrinsics are compiled for AVX2 here (no
// inline library templates), so no AVX2 code leaks into symbols that baseline code might share.
#include "render/soft/MaskResult.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orvinta::mask_detail {

// Sixteen-bit lanes, sixteen rule bytes per vector: c and u = clamp(c - r, 0, hi) stay below 2^10, and with
// m = mh * 2^16 + ml, (u * m) >> 17 = (u * mh + ((u * ml) >> 16)) >> 1 exactly (u * mh is whole, so flooring the
// low product first cannot change the halving). u * mh <= (u * m) >> 16 <= 2 a (2^24 / a + 1) / 2^16 stays far
// below 2^15, so both products fit their lanes; packus saturates at 255.
void BuildMaskRowAvx2(uint8_t* out, const uint8_t* rule, size_t count, const TMaskRowParams& params) {
    const __m256i c = _mm256_set1_epi16(static_cast<int16_t>(params.c));
    const __m256i hi = _mm256_set1_epi16(static_cast<int16_t>(params.hi));
    const __m256i mh = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(params.m) >> 16));
    const __m256i ml = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint32_t>(params.m) & 0xFFFF));
    const __m256i zero = _mm256_setzero_si256();
    auto alpha16 = [&](__m256i r) {
        const __m256i u = _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(c, r), zero), hi);
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, mh), _mm256_mulhi_epu16(u, ml)), 1);
    };
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rule + i));
        // unpack and pack work within each 128-bit half alike, so the bytes come back in order.
        const __m256i lo = alpha16(_mm256_unpacklo_epi8(r, zero));
        const __m256i high = alpha16(_mm256_unpackhi_epi8(r, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, high));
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
