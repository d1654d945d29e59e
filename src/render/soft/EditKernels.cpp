// The pixel kernels of `lyedit` (see EditKernels.h).
#include "render/soft/EditKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVINTA_EDIT_AVX2 1
#endif

#include "render/soft/SimdLevel.h"

namespace orvinta {

namespace {

// ---- pixel kernels ----

// Gray and sepia weigh the channels with six-decimal coefficients, so the weighted sum scaled by 10^6 is an exact
// integer and each truncation in the formulas is an integer division. Evaluating the formula in double differs
// from that only where the exact value is a whole number (rounding may land just below it): those pixels, and
// only those, are evaluated in double exactly as the formula is written.
struct TWeights {
    uint32_t g[256];
    uint32_t r[256];
    uint32_t b[256];
};

constexpr TWeights MakeWeights() {
    TWeights w{};
    for (uint32_t i = 0; i < 256; ++i) {
        w.g[i] = 586611 * i;
        w.r[i] = 298912 * i;
        w.b[i] = 114478 * i;
    }
    return w;
}

constexpr TWeights kWeights = MakeWeights();

inline uint32_t WeightedSum(uint32_t b, uint32_t g, uint32_t r) {
    return kWeights.g[g] + kWeights.r[r] + kWeights.b[b];
}

// A product of the double formulas, rounded to double before it is added: a fused multiply-add (which the compiler
// may use where this code is inlined into vector code) rounds once and can land on the other side of a whole
// number.
inline double Product(double weight, uint32_t value) {
    volatile double product = weight * value;
    return product;
}

inline uint8_t GrayValue(uint32_t b, uint32_t g, uint32_t r) {
    const uint32_t s = WeightedSum(b, g, r);
    const uint32_t y = s / 1000000;
    if (s != y * 1000000)
        return static_cast<uint8_t>(y);
    return static_cast<uint8_t>(static_cast<int>(Product(0.586611, g) + Product(0.298912, r) + Product(0.114478, b)));
}

// Sepia: trunc(y * 240) = s * 6 / 25000, trunc(y * 200) = s / 5000, trunc(y * 145) = s * 29 / 200000.
inline void SepiaPixel(const uint8_t* in, uint8_t* out) {
    const uint32_t b = in[0], g = in[1], r = in[2];
    const uint32_t s = WeightedSum(b, g, r);
    const uint32_t s6 = s * 6;
    const uint64_t s29 = uint64_t{s} * 29;
    uint32_t rr = s6 / 25000;
    uint32_t gg = s / 5000;
    uint32_t bb = static_cast<uint32_t>(s29 / 200000);
    if (rr * 25000 == s6 || gg * 5000 == s || uint64_t{bb} * 200000 == s29) {
        const double y = Product(0.298912, r) + Product(0.586611, g) + Product(0.114478, b);
        rr = static_cast<uint32_t>(static_cast<int>(y * 240));
        gg = static_cast<uint32_t>(static_cast<int>(y * 200));
        bb = static_cast<uint32_t>(static_cast<int>(y * 145));
    }
    out[0] = static_cast<uint8_t>(bb >> 8);
    out[1] = static_cast<uint8_t>(gg >> 8);
    out[2] = static_cast<uint8_t>(rr >> 8);
    out[3] = in[3];
}

void NegativeRow(const uint8_t* src, uint8_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t p;
        std::memcpy(&p, src + 4 * i, 4);
        p ^= 0x00FFFFFFu;
        std::memcpy(dst + 4 * i, &p, 4);
    }
}

void GrayRow(const uint8_t* src, uint8_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const uint8_t y = GrayValue(src[0], src[1], src[2]);
        const uint8_t a = src[3];
        dst[0] = y;
        dst[1] = y;
        dst[2] = y;
        dst[3] = a;
    }
}

void SepiaRow(const uint8_t* src, uint8_t* dst, size_t count) {
    for (size_t i = 0; i < count; ++i)
        SepiaPixel(src + 4 * i, dst + 4 * i);
}

#if defined(ORVINTA_EDIT_AVX2)
// Eight pixels at a time, with the scalar code's results. The weighted sum s is exact in 32-bit lanes. An exact
// quotient floor(n / d) is estimated in single precision plus a half (the estimate is off by far less than a half,
// so it gives q or q + 1) and the exact remainder n - estimate * d picks between them: negative means one too
// high. The remainder also shows where the quotient is a whole number, the only pixels where double evaluation
// may differ (see above); groups with such a pixel are done by the scalar code.

// s = 114478 B + 586611 G + 298912 R from two vpmaddubsw pair sums (B with G, R alone) each scaled and added in
// 32 bits by vpmaddwd.
constexpr int kSumB1 = -127, kSumG1 = 4, kSumR1 = 32, kSumScale1 = 1422, kSumScaleR = 9341;
constexpr int kSumB2 = 32, kSumG2 = 63, kSumScale2 = 9221;
static_assert(kSumScale1 * kSumB1 + kSumScale2 * kSumB2 == 114478);
static_assert(kSumScale1 * kSumG1 + kSumScale2 * kSumG2 == 586611);
static_assert(kSumScaleR * kSumR1 == 298912);
// The first pair sum lies in [-127 * 255, 4 * 255], the second in [0, 95 * 255]: no vpmaddubsw saturation.
static_assert(kSumB1 * 255 >= -32768 && kSumG1 * 255 <= 32767 && (kSumB2 + kSumG2) * 255 <= 32767);

constexpr int PackBytes(int b, int g, int r, int a) {
    return static_cast<int>((static_cast<uint32_t>(b) & 0xFF) | (static_cast<uint32_t>(g) & 0xFF) << 8 |
                            (static_cast<uint32_t>(r) & 0xFF) << 16 | (static_cast<uint32_t>(a) & 0xFF) << 24);
}

__attribute__((target("avx2,fma"))) inline __m256i WeightedSum8(__m256i v) {
    const __m256i part1 =
        _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(PackBytes(kSumB1, kSumG1, kSumR1, 0))),
                          _mm256_set1_epi32(kSumScale1 | kSumScaleR << 16));
    const __m256i part2 = _mm256_madd_epi16(_mm256_maddubs_epi16(v, _mm256_set1_epi32(PackBytes(kSumB2, kSumG2, 0, 0))),
                                            _mm256_set1_epi32(kSumScale2));
    return _mm256_add_epi32(part1, part2);
}

// floor(n / d) where f is n / m in single precision and scale is m / d, for n - q * d within 32 bits when q is
// near the quotient (n itself may wrap: the remainder is exact modulo 2^32). n must not be 0 (whose remainder
// would pass for a whole number). *wholeNumber gets the lanes where d divides n.
__attribute__((target("avx2,fma"))) inline __m256i FloorDiv8(__m256i n, __m256 f, float scale, int d,
                                                             __m256i* wholeNumber) {
    const __m256i estimate = _mm256_cvttps_epi32(_mm256_fmadd_ps(f, _mm256_set1_ps(scale), _mm256_set1_ps(0.5f)));
    const __m256i remainder = _mm256_sub_epi32(n, _mm256_mullo_epi32(estimate, _mm256_set1_epi32(d)));
    if (wholeNumber)
        *wholeNumber = _mm256_or_si256(_mm256_cmpeq_epi32(remainder, _mm256_setzero_si256()),
                                       _mm256_cmpeq_epi32(remainder, _mm256_set1_epi32(-d)));
    return _mm256_add_epi32(estimate, _mm256_srai_epi32(remainder, 31));
}

__attribute__((target("avx2,fma"))) inline __m256i KeepAlpha(__m256i v, __m256i bgr) {
    return _mm256_or_si256(bgr, _mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// A kernel has Vector, which edits eight pixels or declines (false), and Careful, which edits eight pixels from
// memory with the scalar results, out of line so that the common path keeps its constants in registers.
struct TGray8 {
    // Black's sum is raised to 1, which leaves its quotient 0 but not a whole number.
    __attribute__((target("avx2,fma"))) static bool Vector(__m256i v, __m256i* out) {
        const __m256i s = _mm256_max_epi32(WeightedSum8(v), _mm256_set1_epi32(1));
        __m256i whole;
        const __m256i y = FloorDiv8(s, _mm256_cvtepi32_ps(s), 1e-6f, 1000000, &whole);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(whole)))
            return false;
        // y into B, G and R.
        const __m256i spread =
            _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0, 0x04040404, 0x08080808, 0x0C0C0C0C);
        *out = _mm256_blendv_epi8(_mm256_shuffle_epi8(y, spread), v, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
        return true;
    }
    __attribute__((noinline)) static void Careful(const uint8_t* in, uint8_t* out) { GrayRow(in, out, 8); }
};

// Sepia's common path takes each product y * 0.9375, y * 0.78125 and y * 0.56640625 (R, G, B) to 16 binary places
// in single precision: below 2^24 and, over all colours, less than 1.5 units of the last place from the exact
// value. Its integer part is therefore certain unless the fraction lies within 2 units of a whole number. Groups
// with such a pixel (about 0.13 % of groups of arbitrary colours, 3 % of grey ones) take the exact path. Black's
// sum is raised to 1000 here, which keeps its estimates of 0 clear of that band.
struct TSepia8 {
    __attribute__((target("avx2,fma"))) static bool Vector(__m256i v, __m256i* out) {
        // Each estimate is taken 2 units high, so that the uncertain fractions are those below 4 and the integer
        // part of every other one is unchanged; it is rounded by truncating after adding another half.
        const __m256 f = _mm256_cvtepi32_ps(_mm256_max_epi32(WeightedSum8(v), _mm256_set1_epi32(1000)));
        const __m256 bias = _mm256_set1_ps(2.5f);
        const __m256i r = _mm256_cvttps_epi32(_mm256_fmadd_ps(f, _mm256_set1_ps(0.9375f * 65536 / 1e6f), bias));
        const __m256i g = _mm256_cvttps_epi32(_mm256_fmadd_ps(f, _mm256_set1_ps(0.78125f * 65536 / 1e6f), bias));
        const __m256i b = _mm256_cvttps_epi32(_mm256_fmadd_ps(f, _mm256_set1_ps(0.56640625f * 65536 / 1e6f), bias));
        // The fractions are the low 16-bit halves of the lanes.
        const __m256i nearest = _mm256_min_epu16(_mm256_min_epu16(r, g), b);
        const __m256i low = _mm256_cmpeq_epi16(_mm256_min_epu16(nearest, _mm256_set1_epi16(3)), nearest);
        if (_mm256_movemask_epi8(low) & 0x33333333)
            return false;
        // The integer parts are the third bytes: B's and G's go to the first two bytes, R's stays where it is and
        // alpha comes from the source.
        const __m256i toFirst = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1,
                                                 -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
        const __m256i toSecond = _mm256_setr_epi8(-1, 2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2,
                                                  -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1);
        const __m256i bg = _mm256_or_si256(_mm256_shuffle_epi8(b, toFirst), _mm256_shuffle_epi8(g, toSecond));
        const __m256i ra = _mm256_blendv_epi8(r, v, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
        *out = _mm256_blend_epi16(ra, bg, 0x55);
        return true;
    }

    // Exact: R = floor(y * 240 / 256) = floor(3 s / 3200000), G = floor(y * 200 / 256) = floor(s / 1280000) and
    // B = floor(y * 145 / 256) = floor(29 s / 51200000) (29 s wraps; its remainder does not). A whole-number B
    // implies a whole-number G, so G and R find the pixels left to the scalar code.
    __attribute__((target("avx2,fma"), noinline)) static void Careful(const uint8_t* in, uint8_t* out) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i s = _mm256_max_epi32(WeightedSum8(v), _mm256_set1_epi32(1));
        const __m256 f = _mm256_cvtepi32_ps(s);
        __m256i wholeR, wholeG;
        const __m256i r = FloorDiv8(_mm256_add_epi32(s, _mm256_add_epi32(s, s)), f, 3.0f / 3200000, 3200000, &wholeR);
        const __m256i g = FloorDiv8(s, f, 1.0f / 1280000, 1280000, &wholeG);
        const __m256i b =
            FloorDiv8(_mm256_mullo_epi32(s, _mm256_set1_epi32(29)), f, 29.0f / 51200000, 51200000, nullptr);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out),
            KeepAlpha(v, _mm256_or_si256(b, _mm256_slli_epi32(_mm256_or_si256(g, _mm256_slli_epi32(r, 8)), 8))));
        alignas(32) uint8_t source[32]; // out may be in
        _mm256_store_si256(reinterpret_cast<__m256i*>(source), v);
        for (unsigned redo =
                 static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(wholeR, wholeG))));
             redo; redo &= redo - 1) {
            const int k = __builtin_ctz(redo);
            SepiaPixel(source + 4 * k, out + 4 * k);
        }
    }
};

// Runs a kernel over whole groups of eight pixels and returns how many pixels it did. Groups the vector path
// declines are left untouched (dst may be src) and done by the careful path after each batch.
template <class TKernel>
__attribute__((target("avx2,fma"))) size_t RunAvx2(const uint8_t* src, uint8_t* dst, size_t count) {
    constexpr size_t kBatch = 64;
    size_t declined[kBatch];
    size_t i = 0;
    while (count - i >= 8) {
        const size_t end = i + 8 * std::min(kBatch, (count - i) / 8);
        size_t n = 0;
        for (; i < end; i += 8) {
            __m256i out;
            if (TKernel::Vector(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)), &out))
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), out);
            else
                declined[n++] = i;
        }
        for (size_t k = 0; k < n; ++k)
            TKernel::Careful(src + 4 * declined[k], dst + 4 * declined[k]);
    }
    return i;
}

// B, G, R times the colour's bytes, shifted right by 8: the 16-bit products of pixel << 8 with the colour keep
// their top halves. Alpha is multiplied by 256, which leaves it unchanged.
__attribute__((target("avx2,fma"))) size_t MultiplyRowAvx2(const uint8_t* src, uint8_t* dst, size_t count,
                                                           uint32_t color) {
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(
        (color & 0xFF) | (color >> 8 & 0xFF) << 16 | uint64_t{color >> 16 & 0xFF} << 32 | uint64_t{256} << 48));
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, v), m);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, v), m);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

#endif

void AddRow(const uint8_t* src, uint8_t* dst, size_t count, uint32_t color, ESimdLevel level) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    for (; level >= ESimdLevel::Sse2 && i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_adds_epu8(v, c));
    }
#endif
    uint8_t* out = dst + 4 * i;
    for (const uint8_t* in = src + 4 * i, *end = src + 4 * count; in != end; in += 4, out += 4) {
        for (int k = 0; k < 4; ++k) {
            const unsigned sum = in[k] + ((color >> (8 * k)) & 0xFF);
            out[k] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
        }
    }
}

// Level Scalar keeps to the scalar formula (the reference the vector paths are tested against).
void MultiplyRow(const uint8_t* src, uint8_t* dst, size_t count, uint32_t color, ESimdLevel level) {
    const unsigned cb = color & 0xFF, cg = (color >> 8) & 0xFF, cr = (color >> 16) & 0xFF;
    size_t i = 0;
#if defined(ORVINTA_EDIT_AVX2)
    if (level == ESimdLevel::Avx2)
        i = MultiplyRowAvx2(src, dst, count, color);
#endif
#if defined(__SSE2__)
    // Alpha is multiplied by 256 and shifted back, which leaves it unchanged.
    const __m128i m = _mm_setr_epi16(static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 256,
                                     static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 256);
    const __m128i zero = _mm_setzero_si128();
    for (; level >= ESimdLevel::Sse2 && i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), m), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), m), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(lo, hi));
    }
#endif
    uint8_t* out = dst + 4 * i;
    for (const uint8_t* in = src + 4 * i, *end = src + 4 * count; in != end; in += 4, out += 4) {
        out[0] = static_cast<uint8_t>(in[0] * cb >> 8);
        out[1] = static_cast<uint8_t>(in[1] * cg >> 8);
        out[2] = static_cast<uint8_t>(in[2] * cr >> 8);
        out[3] = in[3];
    }
}

} // namespace

namespace {

// The AVX2 kernels also use FMA, which the AVX2 level of the CPU switch includes.
void EditPixels(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color, ESimdLevel level) {
    size_t done = 0;
    switch (mode) {
    case EPixelEdit::Negative:
        NegativeRow(src, dst, count);
        break;
    case EPixelEdit::Gray:
#if defined(ORVINTA_EDIT_AVX2)
        if (level == ESimdLevel::Avx2)
            done = RunAvx2<TGray8>(src, dst, count);
#endif
        GrayRow(src + 4 * done, dst + 4 * done, count - done);
        break;
    case EPixelEdit::Sepia:
#if defined(ORVINTA_EDIT_AVX2)
        if (level == ESimdLevel::Avx2)
            done = RunAvx2<TSepia8>(src, dst, count);
#endif
        SepiaRow(src + 4 * done, dst + 4 * done, count - done);
        break;
    case EPixelEdit::Add:
        AddRow(src, dst, count, color, level);
        break;
    case EPixelEdit::Multiply:
        MultiplyRow(src, dst, count, color, level);
        break;
    }
}

} // namespace

void EditPixelRow(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color) {
    EditPixels(mode, src, dst, count, color, GetSimdLevel());
}

void EditPixelRowScalar(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color) {
    EditPixels(mode, src, dst, count, color, ESimdLevel::Scalar);
}

} // namespace orvinta
