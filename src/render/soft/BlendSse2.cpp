// SSE2 blend kernels (the x86-64 baseline).
#include "render/soft/BlendKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

namespace orvinta {
namespace {

// Adapts SSE2 intrinsics to the uniform names that FillTable expects, so the kernels in
// BlendSimd.inl compile once per instruction set.
struct VSse2 {
    using R = __m128i;
    // One 128-bit register holds four 32-bit pixels.
    static constexpr int kPixels = 4;
    static R Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static R Zero() { return _mm_setzero_si128(); }
    static R Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    // Interleaving with zero widens the low two pixels' bytes to 16-bit lanes. UnpackHi does the
    // same for the high two, and Pack narrows back with unsigned saturation to 0..255.
    static R UnpackLo(R v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static R UnpackHi(R v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static R Pack(R lo, R hi) { return _mm_packus_epi16(lo, hi); }
    static R Add(R a, R b) { return _mm_add_epi16(a, b); }
    static R Sub(R a, R b) { return _mm_sub_epi16(a, b); }
    static R MulLo(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R MulHi(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static R Srli8(R a) { return _mm_srli_epi16(a, 8); }
    static R Slli7(R a) { return _mm_slli_epi16(a, 7); }
    static R Min(R a, R b) { return _mm_min_epi16(a, b); }
    static R CmpEq(R a, R b) { return _mm_cmpeq_epi16(a, b); }
    static R And(R a, R b) { return _mm_and_si128(a, b); }
    static R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }
    static R Or(R a, R b) { return _mm_or_si128(a, b); }
    static R AddSatU8(R a, R b) { return _mm_adds_epu8(a, b); }
    // After widening, each pixel fills four 16-bit lanes (b, g, r, a). Shuffle 0xFF copies lane 3
    // into all four lanes of each half, so (b, g, r, a) becomes (a, a, a, a).
    static R AlphaBroadcast(R v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
    // Selects the top 16-bit lane of each 64-bit half, which holds a widened pixel's alpha.
    static R AlphaLaneMask() { return _mm_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull)); }
    static R AlphaByteMask() { return _mm_set1_epi32(static_cast<int>(0xFF000000u)); }
    // True only when every pixel's alpha byte is zero. Masked-off colour bytes compare equal to
    // zero as well, so the movemask reaches 0xFFFF exactly in that case.
    static bool AllAlphaZero(R v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, AlphaByteMask()), _mm_setzero_si128())) == 0xFFFF;
    }
    // 32-bit lanes and single-precision floats, for the alpha-target kernels.
    using F = __m128;
    static R Set32(int v) { return _mm_set1_epi32(v); }
    static R Add32(R a, R b) { return _mm_add_epi32(a, b); }
    static R Sub32(R a, R b) { return _mm_sub_epi32(a, b); }
    // Low 16 bits of each 16-bit product; exact for 32-bit lanes holding values whose product stays below 65536.
    static R MulLo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    template <int N> static R Srli32(R a) { return _mm_srli_epi32(a, N); }
    template <int N> static R Slli32(R a) { return _mm_slli_epi32(a, N); }
    // The count is read from the low 64 bits of a register. Counts above 31 give zero.
    static R Srli32Var(R a, int n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(n)); }
    static R CmpEq32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
    static F ToFloat(R a) { return _mm_cvtepi32_ps(a); }
    // Converts by truncating toward zero, not by rounding.
    static R ToIntTrunc(F a) { return _mm_cvttps_epi32(a); }
    static F FSet(float v) { return _mm_set1_ps(v); }
    static F FAdd(F a, F b) { return _mm_add_ps(a, b); }
    static F FMul(F a, F b) { return _mm_mul_ps(a, b); }
    static F FDiv(F a, F b) { return _mm_div_ps(a, b); }
    static F FMin(F a, F b) { return _mm_min_ps(a, b); }
};

#include "render/soft/BlendSimd.inl"

} // namespace

// Fills the shared kernel table with the SSE2 instantiations.
void blend_detail::FillSse2(TKernelTable& table) {
    FillTable<VSse2>(table);
}

} // namespace orvinta

#else

// On non-x86 builds the table is left untouched.
void orvinta::blend_detail::FillSse2(TKernelTable&) {}

#endif
