// AVX2 blend kernels, chosen at run time on CPUs that have AVX2. Everything compiled for AVX2 here lives in an
// unnamed namespace and calls no inline library templates, so no AVX2 code can leak into shared symbols that
// baseline code might pick up.
#include "render/soft/BlendKernels.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace orvinta {
namespace {

struct VAvx2 {
    using R = __m256i;
    static constexpr int kPixels = 8;
    static R Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static R Zero() { return _mm256_setzero_si256(); }
    static R Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    // Unpack and pack both work within 128-bit halves, so they undo each other.
    static R UnpackLo(R v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static R UnpackHi(R v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static R Pack(R lo, R hi) { return _mm256_packus_epi16(lo, hi); }
    static R Add(R a, R b) { return _mm256_add_epi16(a, b); }
    static R Sub(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R MulLo(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R MulHi(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    static R Srli8(R a) { return _mm256_srli_epi16(a, 8); }
    static R Slli7(R a) { return _mm256_slli_epi16(a, 7); }
    static R Min(R a, R b) { return _mm256_min_epi16(a, b); }
    static R CmpEq(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
    static R And(R a, R b) { return _mm256_and_si256(a, b); }
    static R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }
    static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    static R AddSatU8(R a, R b) { return _mm256_adds_epu8(a, b); }
    static R AlphaBroadcast(R v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
    static R AlphaLaneMask() { return _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull)); }
    static R AlphaByteMask() { return _mm256_set1_epi32(static_cast<int>(0xFF000000u)); }
    static bool AllAlphaZero(R v) { return _mm256_testz_si256(v, AlphaByteMask()) != 0; }
    // 32-bit lanes and single-precision floats, for the alpha-target kernels.
    using F = __m256;
    static R Set32(int v) { return _mm256_set1_epi32(v); }
    static R Add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static R Sub32(R a, R b) { return _mm256_sub_epi32(a, b); }
    // Low 16 bits of each 16-bit product; exact for 32-bit lanes holding values whose product stays below 65536.
    static R MulLo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    template <int N> static R Srli32(R a) { return _mm256_srli_epi32(a, N); }
    template <int N> static R Slli32(R a) { return _mm256_slli_epi32(a, N); }
    static R Srli32Var(R a, int n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(n)); }
    static R CmpEq32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
    static F ToFloat(R a) { return _mm256_cvtepi32_ps(a); }
    static R ToIntTrunc(F a) { return _mm256_cvttps_epi32(a); }
    static F FSet(float v) { return _mm256_set1_ps(v); }
    static F FAdd(F a, F b) { return _mm256_add_ps(a, b); }
    static F FMul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
    static F FMin(F a, F b) { return _mm256_min_ps(a, b); }
};

#include "render/soft/BlendSimd.inl"

} // namespace

void blend_detail::FillAvx2(TKernelTable& table) {
    FillTable<VAvx2>(table);
}

} // namespace orvinta

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

void orvinta::blend_detail::FillAvx2(TKernelTable&) {}

#endif
