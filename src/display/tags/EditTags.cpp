// Pixel editing, layer and screen saving, and frame animations.
#include "display/tags/EditTags.h"
#include "display/DisplayMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVINTA_EDIT_AVX2 1
#endif

#include "config/CDynamicVariables.h"
#include "display/tree/CAnimationLayer.h"
#include "display/tree/CScene.h"
#include "display/tags/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "engine/EngineMessages.h"
#include "engine/TagParams.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/IGraphicsRenderer.h"
#include "render/soft/CImageCompositor.h"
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

// ---- layers and surfaces ----

bool IsEditable(const ISurface& surface) {
    return surface.HasPixels() && (surface.GetFormat() == kFormatBgrx || surface.GetFormat() == kFormatBgra);
}

// What one lyedit does to a surface.
struct TEdit {
    bool blend = false;
    EPixelEdit operation = EPixelEdit::Negative;
    uint32_t color = 0;
    std::shared_ptr<const ISurface> image; // blend: drawn at left, top
    int left = 0;
    int top = 0;
};

// The edited pixels go into a new surface: the layer's surface may be shared with other layers and with the
// surface cache (every layer showing the same image file holds the same surface), and those must not change.
std::shared_ptr<ISurface> EditedCopy(IGraphicsRenderer& renderer, const ISurface& source, const TEdit& edit) {
    std::shared_ptr<ISurface> copy = renderer.CreateSurface();
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    if (!copy || copy->Create(width, height, source.GetFormat(), 0))
        return nullptr;
    for (int y = 0; y < height; ++y) {
        if (edit.blend)
            std::memcpy(copy->GetRow(y), source.GetRow(y), static_cast<size_t>(width) * 4);
        else
            EditPixelRow(edit.operation, source.GetRow(y), copy->GetRow(y), static_cast<size_t>(width), edit.color);
    }
    if (edit.blend) {
        // Source-over with the compositor's normal-mode equations for the copy's format.
        TImageDraw draw;
        draw.surface = edit.image.get();
        draw.matrix.Translate(static_cast<float>(edit.left), static_cast<float>(edit.top));
        int fresh = 0;
        CImageCompositor().DrawInto(*copy, fresh, draw, true);
    }
    return copy;
}

void ReplaceSurface(ILayer& layer, std::shared_ptr<const ISurface> surface) {
    std::shared_ptr<const ISurface> mask = layer.GetMask(); // SetSurface drops it
    layer.SetSurface(std::move(surface));
    if (mask)
        layer.SetMask(std::move(mask));
}

// The distinct animation objects of both pages of a layer (none unless it wraps an animation).
std::vector<std::shared_ptr<CAnimationLayer>> AnimationsOf(const std::shared_ptr<ILayer>& layer) {
    std::vector<std::shared_ptr<CAnimationLayer>> result;
    auto* set = dynamic_cast<CLayerSet*>(layer.get());
    if (!set || set->GetKind() != CLayerSet::kObjectContent)
        return result;
    for (bool back : {true, false}) {
        auto animation = std::dynamic_pointer_cast<CAnimationLayer>(set->PageObject(back));
        if (animation && (result.empty() || result.front() != animation))
            result.push_back(std::move(animation));
    }
    return result;
}

void AppendToRecord(CLayerTags& layers, const std::string& id, const CScriptBlock& block, bool raw) {
    if (raw)
        return;
    auto record = layers.GetRecords().find(id);
    if (record != layers.GetRecords().end())
        record->second.push_back(block);
}

// Loads `file` (or, when it does not load and width, height and color are all given, makes a surface filled with
// the colour) and the optional `mask` into a new image layer anchored at its centre. Reports and gives nothing
// when something does not load.
std::shared_ptr<ILayer> LoadImageLayer(CLayerTags& layers, const CScriptBlock& block) {
    COrvinta& engine = layers.GetEngine();
    std::shared_ptr<ILayer> image = layers.GetRenderer()->CreateLayer();
    std::shared_ptr<const ISurface> surface;
    if (image)
        surface = LoadLayerImage(layers, block.GetParameter("file"));
    if (image && !surface && block.HasParameter("width") && block.HasParameter("height") &&
        block.HasParameter("color")) {
        const std::optional<uint32_t> color = ParseLayerColor(block.GetParameter("color"));
        const int width = ParamInt(block, "width");
        const int height = ParamInt(block, "height");
        std::shared_ptr<ISurface> filled = layers.GetRenderer()->CreateSurface();
        if (color && width > 0 && height > 0 && filled &&
            !filled->Create(width, height, (*color >> 24) == 0xFF ? kFormatBgrx : kFormatBgra, 0)) {
            filled->Fill(*color);
            surface = std::move(filled);
        }
    }
    if (!surface) {
        engine.LogBlock(1, block, kMsgFileNotLoaded);
        return nullptr;
    }
    image->SetSurface(surface);
    if (block.HasParameter("mask")) {
        std::shared_ptr<const ISurface> mask = LoadLayerImage(layers, block.GetParameter("mask"));
        if (!mask || mask->GetFormat() != kFormatGrey8) {
            engine.LogBlock(1, block, kMsgFileNotLoaded);
            return nullptr;
        }
        image->SetMask(std::move(mask));
    }
    image->SetAnchorX(static_cast<float>(surface->GetWidth()) * 0.5f);
    image->SetAnchorY(static_cast<float>(surface->GetHeight()) * 0.5f);
    return image;
}

// A time parameter of `anime`: milliseconds from 0 on.
std::optional<uint32_t> AnimeTime(const CScriptBlock& block) {
    const int32_t time = ParamInt(block, "time");
    if (time < 0)
        return std::nullopt;
    return static_cast<uint32_t>(time);
}

} // namespace

std::optional<EPixelEdit> ParsePixelEdit(std::string_view mode) {
    if (mode == "negative")
        return EPixelEdit::Negative;
    if (mode == "gray")
        return EPixelEdit::Gray;
    if (mode == "sepia")
        return EPixelEdit::Sepia;
    if (mode == "add")
        return EPixelEdit::Add;
    if (mode == "multiply")
        return EPixelEdit::Multiply;
    return std::nullopt;
}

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

std::optional<std::string> SaveFolderPicturePath(const std::string& saveFolder, const std::string& name,
                                                 ETextMode mode) {
    if (saveFolder.empty() || name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return std::nullopt;
    // Walk characters, so that a trail byte equal to '\' in a double-byte character is not taken as a separator.
    size_t componentStart = 0;
    bool hasDot = false;
    for (size_t pos = 0; pos <= name.size();) {
        const bool end = pos == name.size();
        if (end || name[pos] == '/' || name[pos] == '\\') {
            const std::string_view component(name.data() + componentStart, pos - componentStart);
            if (component == "..")
                return std::nullopt;
            if (end)
                break;
            componentStart = pos + 1;
            hasDot = false;
            ++pos;
            continue;
        }
        if (name[pos] == '.')
            hasDot = true;
        pos += CharLengthAt(mode, name, pos);
    }
    if (componentStart == name.size()) // names a folder
        return std::nullopt;
    std::string path = saveFolder;
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    if (!hasDot)
        path += ".png";
    return path;
}

// ---- tags ----

void TagLyedit(CEditTags& tags, const CScriptBlock& block, bool raw) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : layers.GetRoot()->Find(id);
    if (!layer) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    const std::string& modeText = block.GetParameter("mode");
    TEdit edit;
    edit.blend = modeText == "blend";
    if (!edit.blend) {
        const std::optional<EPixelEdit> operation = ParsePixelEdit(modeText);
        if (!operation) {
            engine.LogBlock(1, block, kMsgBadMode);
            return;
        }
        edit.operation = *operation;
        if (edit.operation == EPixelEdit::Add || edit.operation == EPixelEdit::Multiply) {
            const std::optional<uint32_t> color = ParseLayerColor(block.GetParameter("color"));
            if (!color) {
                engine.LogBlock(1, block, kMsgBadParameter);
                return;
            }
            edit.color = *color;
        }
    }

    // The layers whose surfaces change: every frame of an animation, else the layer itself. All are checked
    // before any changes.
    std::vector<std::shared_ptr<ILayer>> targets;
    const std::vector<std::shared_ptr<CAnimationLayer>> animations = AnimationsOf(layer);
    if (!animations.empty()) {
        for (const std::shared_ptr<CAnimationLayer>& animation : animations) {
            for (const auto& [time, frame] : animation->GetTimeline()) {
                if (frame && std::find(targets.begin(), targets.end(), frame) == targets.end())
                    targets.push_back(frame);
            }
        }
        for (const std::shared_ptr<ILayer>& frame : targets) {
            if (!frame->GetSurface()) {
                engine.LogBlock(1, block, kMsgFrameWithoutSurface);
                return;
            }
        }
        for (const std::shared_ptr<ILayer>& frame : targets) {
            if (!IsEditable(*frame->GetSurface())) {
                engine.LogBlock(1, block, kMsgFrameNotEditable);
                return;
            }
        }
    } else {
        std::shared_ptr<const ISurface> surface = layer->GetSurface();
        if (!surface) {
            engine.LogBlock(1, block, kMsgNoSurface);
            return;
        }
        if (!IsEditable(*surface)) {
            engine.LogBlock(1, block, kMsgNotEditable);
            return;
        }
        targets.push_back(layer);
    }

    if (edit.blend) {
        edit.image = LoadLayerImage(layers, block.GetParameter("file"));
        if (!edit.image || !edit.image->HasPixels()) {
            engine.LogBlock(1, block, kMsgFileNotLoaded);
            return;
        }
        edit.left = ParamInt(block, "left");
        edit.top = ParamInt(block, "top");
    }

    // Frames that show the same surface get the same edited copy. The sources stay referenced until every layer
    // has its copy.
    std::map<std::shared_ptr<const ISurface>, std::shared_ptr<const ISurface>> edited;
    std::vector<std::shared_ptr<const ISurface>> copies;
    for (const std::shared_ptr<ILayer>& target : targets) {
        std::shared_ptr<const ISurface>& copy = edited[target->GetSurface()];
        if (!copy)
            copy = EditedCopy(*layers.GetRenderer(), *target->GetSurface(), edit);
        if (!copy) {
            engine.LogBlock(1, block, animations.empty() ? kMsgNotEditable : kMsgFrameNotEditable);
            return;
        }
        copies.push_back(copy);
    }
    for (size_t i = 0; i < targets.size(); ++i)
        ReplaceSurface(*targets[i], copies[i]);
    for (const std::shared_ptr<CAnimationLayer>& animation : animations)
        animation->AddDirty(kDirtyAppearance);
    // Replaying the record after a restored save repeats the edit.
    AppendToRecord(layers, id, block, raw);
}

void TagLysave(CEditTags& tags, const CScriptBlock& block, bool) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : layers.GetRoot()->Find(id);
    if (!layer) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    std::shared_ptr<const ISurface> surface = layer->GetSurface();
    if (!surface || !surface->HasPixels()) {
        engine.LogBlock(1, block, kMsgNoSurface);
        return;
    }
    const std::string folder = CDynamicVariables::Instance().GetString("SaveDataPath");
    const std::optional<std::string> path = SaveFolderPicturePath(folder, block.GetParameter("file"), GetTextMode());
    if (!path) {
        engine.LogBlock(1, block, folder.empty() ? kMsgCannotCreate : kMsgPathRefused);
        return;
    }
    if (CPng::SavePng(*surface, *path, GetTextMode()))
        engine.LogBlock(1, block, kMsgCannotCreate);
}

void TagTakess(CEditTags& tags, const CScriptBlock&, bool) {
    CLayerTags& layers = tags.GetLayers();
    std::shared_ptr<ISurface> capture = layers.GetRenderer()->CreateSurface();
    if (capture)
        layers.GetRenderer()->CaptureScreen(*capture);
    if (!capture || !capture->HasPixels()) {
        tags.SetCapture(nullptr, 0, 0);
        return;
    }
    const CMatrix2D screen = layers.GetScene() ? layers.GetScene()->GetScreenMatrix() : CMatrix2D();
    tags.SetCapture(std::move(capture), screen.tx, screen.ty);
}

void TagSavess(CEditTags& tags, const CScriptBlock& block, bool) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const int width = ParamInt(block, "width");
    const int height = ParamInt(block, "height");
    if (!block.HasParameter("width") || !block.HasParameter("height") || width <= 0 || height <= 0 ||
        width > CSurface::kMaxDimension || height > CSurface::kMaxDimension) {
        engine.LogBlock(1, block, kMsgBadSize);
        return;
    }
    const std::shared_ptr<ISurface>& capture = tags.GetCapture();
    if (!capture) {
        engine.LogBlock(1, block, kMsgNoCapture);
        return;
    }
    const std::string folder = CDynamicVariables::Instance().GetString("SaveDataPath");
    const std::optional<std::string> path = SaveFolderPicturePath(folder, block.GetParameter("file"), GetTextMode());
    if (!path) {
        engine.LogBlock(1, block, folder.empty() ? kMsgCannotCreate : kMsgPathRefused);
        return;
    }
    std::shared_ptr<ISurface> picture = layers.GetRenderer()->CreateSurface();
    if (!picture || picture->Create(width, height, kFormatBgrx, 0)) {
        engine.LogBlock(1, block, kMsgBadSize);
        return;
    }
    // The game area of the capture: the window less the letterbox or pillarbox bars (with side cut the game
    // overflows the window and all of the window is game).
    const int captureWidth = capture->GetWidth();
    const int captureHeight = capture->GetHeight();
    const int barX = std::clamp(static_cast<int>(std::lround(tags.GetCaptureOffsetX())), 0, (captureWidth - 1) / 2);
    const int barY = std::clamp(static_cast<int>(std::lround(tags.GetCaptureOffsetY())), 0, (captureHeight - 1) / 2);
    const int areaWidth = captureWidth - 2 * barX;
    const int areaHeight = captureHeight - 2 * barY;
    TImageDraw draw;
    draw.surface = capture.get();
    if (barX != 0 || barY != 0)
        draw.clip = TRect<float>(static_cast<float>(barX), static_cast<float>(barY), static_cast<float>(areaWidth),
                                 static_cast<float>(areaHeight));
    draw.matrix.Scale(static_cast<float>(width) / static_cast<float>(areaWidth),
                      static_cast<float>(height) / static_cast<float>(areaHeight));
    int fresh = 1;
    CImageCompositor().DrawInto(*picture, fresh, draw, true);
    if (CPng::SavePng(*picture, *path, GetTextMode()))
        engine.LogBlock(1, block, kMsgCannotCreate);
}

void TagAnime(CEditTags& tags, const CScriptBlock& block, bool raw) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    const std::string& mode = block.GetParameter("mode");
    if (mode == "init") {
        std::shared_ptr<ILayer> first = LoadImageLayer(layers, block);
        if (!first)
            return;
        auto animation = std::make_shared<CAnimationLayer>([&engine] { return engine.GetNow(); });
        animation->SetFirstFrame(first);
        if (block.HasParameter("loop"))
            animation->SetLoopCount(ParamInt(block, "loop"));
        // Properties go to the animation, not to its first frame, so that every frame shows at the same place and
        // `lyprop` on the id reaches the same object; like an image layer it turns about the image's centre.
        animation->SetAnchorX(first->GetAnchorX());
        animation->SetAnchorY(first->GetAnchorY());
        auto wrapper = std::make_shared<COrvintaLayer>(layers.GetRenderer(), GetTextMode(), layers.GetServices());
        wrapper->SetObjectContent(animation);
        const std::shared_ptr<COrvintaLayer>& root = layers.GetRoot();
        if (!id.empty() && root->Find(id))
            (void)root->SetChild(id, nullptr);
        if (id.empty() || !root->SetChild(id, wrapper)) {
            engine.LogBlock(1, block, kMsgLayerNotFound);
            return;
        }
        TagLyprop(layers, block, true);
        if (!raw) {
            layers.EraseRecords(id);
            layers.GetRecords()[id] = {block};
        }
        return;
    }
    if (mode != "add" && mode != "end") {
        engine.LogBlock(1, block, kMsgBadMode);
        return;
    }
    const std::vector<std::shared_ptr<CAnimationLayer>> animations =
        AnimationsOf(id.empty() ? nullptr : layers.GetRoot()->Find(id));
    if (animations.empty()) {
        engine.LogBlock(1, block, kMsgAnimationNotFound);
        return;
    }
    const std::optional<uint32_t> time = AnimeTime(block);
    if (!time) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    std::shared_ptr<ILayer> frame;
    if (mode == "add") {
        frame = LoadImageLayer(layers, block);
        if (!frame)
            return;
    }
    for (const std::shared_ptr<CAnimationLayer>& animation : animations)
        animation->SetFrame(frame, *time);
    AppendToRecord(layers, id, block, raw);
}

std::shared_ptr<CEditTags> RegisterEditTags(CTagTable& table, CLayerTags& layers) {
    auto state = std::make_shared<CEditTags>(layers);
    table.Add("lyedit", [state](const CScriptBlock& block, bool raw) { TagLyedit(*state, block, raw); });
    table.Add("lysave", [state](const CScriptBlock& block, bool raw) { TagLysave(*state, block, raw); });
    table.Add("takess", [state](const CScriptBlock& block, bool raw) { TagTakess(*state, block, raw); });
    table.Add("savess", [state](const CScriptBlock& block, bool raw) { TagSavess(*state, block, raw); });
    table.Add("anime", [state](const CScriptBlock& block, bool raw) { TagAnime(*state, block, raw); });
    return state;
}

} // namespace orvinta
