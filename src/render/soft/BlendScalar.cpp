// The reference blend equations, one pixel at a time. Arithmetic is integer with ">> 8" meaning a shift (a
// division by 256, flooring for negative values); the SIMD kernels must reproduce these bits exactly.
#include "render/soft/BlendKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvinta {

namespace {

inline int Min255(int v) {
    return v > 255 ? 255 : v;
}

// One colour channel into an opaque target. s, d: source and destination channel; a: source alpha (255 for
// format 1 sources); f: layer opacity. Src2 selects the format 2 equations.
template <int Mode, bool Src2, bool FullF> inline int Channel(int s, int d, int a, int f) {
    // Normal and colour key blend d toward s. With a format 2 source the opacity scales (s - d)
    // before the alpha does. Example: s = 200, d = 100, a = 128 at full opacity gives 100 + (12800
    // >> 8) = 150. The shift floors negative products, so s = 0, d = 100, a = 255 gives 100 +
    // (-25500 >> 8) = 100 - 100 = 0.
    if constexpr (Mode == kLayerModeNormal || Mode == kLayerModeColorKey) {
        if constexpr (Src2 && Mode == kLayerModeNormal) {
            return FullF ? d + ((a * (s - d)) >> 8) : d + ((a * ((f * (s - d)) >> 8)) >> 8);
        } else {
            return FullF ? s : d + ((f * (s - d)) >> 8);
        }
    } else if constexpr (Mode == kLayerModeAdd) {
        // Add can pass 255 (d = 200, s = 100 gives 300), so Min255 clamps it. The "/ 256" forms
        // match ">> 8" here because every operand is non-negative.
        if constexpr (Src2) {
            return FullF ? Min255(d + s * a / 256) : Min255(d + ((a * ((f * s) >> 8)) >> 8));
        } else {
            return FullF ? Min255(d + s) : Min255(d + ((f * s) >> 8));
        }
    } else if constexpr (Mode == kLayerModeMultiply) {
        // Multiply darkens d by the source's distance from white, weighted by alpha and opacity.
        // At full opacity with a format 1 source it is (s * d) >> 8, so s = 255, d = 200 gives
        // 199.
        if constexpr (Src2) {
            return FullF ? (d * (255 - (((255 - s) * a) >> 8))) >> 8
                         : (d * (255 - ((a * ((f * (255 - s)) >> 8)) >> 8))) >> 8;
        } else {
            return FullF ? (s * d) >> 8 : (d * (255 - ((f * (255 - s)) >> 8))) >> 8;
        }
    } else { // screen
        if constexpr (Src2) {
            // Screen adds x and subtracts their product. Example: d = 128, s = 128 at full opacity
            // gives 128 + 128 - 64 = 192.
            const int x = FullF ? s * a / 256 : (a * ((f * s) >> 8)) >> 8;
            return Min255(d + x - x * d / 256);
        } else {
            if constexpr (FullF) {
                return Min255(d + s - d * s / 256);
            } else {
                const int x = (f * s) >> 8;
                return Min255(d + x - ((d * x) >> 8));
            }
        }
    }
}

template <int Mode, bool Src2, bool FullF>
void OpaqueRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    // A format 1 source at full opacity in normal mode replaces the destination outright, fourth
    // byte included, so one memcpy covers the whole row.
    if constexpr (Mode == kLayerModeNormal && !Src2 && FullF) {
        std::memcpy(dst, src, static_cast<size_t>(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        if constexpr (Mode == kLayerModeColorKey) {
            // The key compares only B, G and R, read as a little-endian 24-bit value. A matching
            // pixel leaves the destination unchanged.
            if ((src[0] | src[1] << 8 | src[2] << 16) == static_cast<int>(key & 0xFFFFFF)) {
                continue;
            }
            // An unkeyed pixel at full opacity is copied whole, its fourth byte included.
            if constexpr (FullF) {
                std::memcpy(dst, src, 4);
                continue;
            }
        }
        // Fully transparent format 2 pixels are skipped. Colour key passes Src2 = false to
        // Channel, so a keyed format 2 source is weighted by opacity only and its alpha is
        // ignored.
        const int a = Src2 ? src[3] : 255;
        if (Src2 && Mode != kLayerModeColorKey && a == 0) {
            continue;
        }
        // Only B, G and R are written; the destination's fourth byte stays as it was.
        for (int c = 0; c < 3; ++c) {
            dst[c] =
                static_cast<uint8_t>(Channel < Mode, Src2 && Mode != kLayerModeColorKey, FullF > (src[c], dst[c], a, f));
        }
    }
}

// Normal mode into a target with alpha. A format 1 source counts as alpha 255.
template <bool Src2, bool FullF>
void AlphaNormalRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key, bool keyed) {
    // With keyed set, the source is always treated as format 1 (see AlphaColorKey), so a = 255 and
    // its fourth byte is never read.
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        if (keyed && (src[0] | src[1] << 8 | src[2] << 16) == static_cast<int>(key & 0xFFFFFF)) {
            continue;
        }
        const int a = Src2 ? src[3] : 255;
        if (a == 0) {
            continue;
        }
        const int da = dst[3];
        if constexpr (FullF) {
            // This is source-over in floats: out = da * (255 - a) / 255 + a. The colour is the
            // alpha-weighted sum divided by out / 255. With a = 255, or with da = 0, the result is
            // exactly src. Both the colour and out are truncated, and the colour is clamped to
            // 255.
            const float inv = static_cast<float>(255 - a) / 255.0f;
            const float out = static_cast<float>(da) * inv + static_cast<float>(a);
            if (out < 0.5f) {
                continue;
            }
            const float outScale = out / 255.0f;
            const float daScale = static_cast<float>(da) / 255.0f;
            for (int c = 0; c < 3; ++c) {
                const float v =
                    (static_cast<float>(src[c] * a) / 255.0f + static_cast<float>(dst[c]) * daScale * inv) / outScale;
                dst[c] = static_cast<uint8_t>(std::min(255, static_cast<int>(v)));
            }
            dst[3] = static_cast<uint8_t>(static_cast<int>(out));
        } else {
            // The integer form uses fa = (f * a) >> 8. Example: f = 128, a = 255, da = 255 gives
            // fa = 127, r = 128, g = 127 + 127 = 254. g is 0 only when fa = 0 and (da * r) >> 8 =
            // 0, and such pixels are left as they were.
            const int fa = (f * a) >> 8;
            const int r = 255 - fa;
            const int g = ((da * r) >> 8) + fa;
            if (g == 0) {
                continue;
            }
            const float gScale = static_cast<float>(g) / 255.0f;
            for (int c = 0; c < 3; ++c) {
                // dst * da / 256 is taken before multiplying by r, so the rounding follows this
                // exact order. The SIMD kernels must reproduce it.
                const int num = ((dst[c] * da / 256 * r) >> 8) + ((fa * src[c]) >> 8);
                dst[c] = static_cast<uint8_t>(std::min(255, static_cast<int>(static_cast<float>(num) / gScale)));
            }
            dst[3] = static_cast<uint8_t>(g);
        }
    }
}

template <bool Src2, bool FullF> void AlphaNormal(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    AlphaNormalRow<Src2, FullF>(dst, src, count, f, key, false);
}
template <bool FullF> void AlphaColorKey(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    AlphaNormalRow<false, FullF>(dst, src, count, f, key, true);
}

// Add, multiply and screen into a target with alpha: the opaque-target result X is weighted by the destination
// alpha a, the source seen over black (P) by 255 - a, and the pixel becomes opaque.
template <int Mode, bool Src2, bool FullF>
void AlphaOtherRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t) {
    // P is the source over black (d = 0) and X is the blend with the real destination. Example: a
    // = 255, X = 200 gives 0 + 200 * 255 / 256 = 199. With a = 0 only P shows, scaled by 255 /
    // 256.
    for (int i = 0; i < count; ++i, dst += 4, src += 4) {
        const int sa = Src2 ? src[3] : 255;
        if (Src2 && sa == 0) {
            continue;
        }
        const int a = dst[3];
        for (int c = 0; c < 3; ++c) {
            const int p = Channel<Mode, Src2, FullF>(src[c], 0, sa, f);
            const int x = Channel<Mode, Src2, FullF>(src[c], dst[c], sa, f);
            dst[c] = static_cast<uint8_t>(((p * (255 - a)) >> 8) + x * a / 256);
        }
        // Every written pixel becomes opaque. A skipped transparent source pixel keeps its old
        // alpha.
        dst[3] = 255;
    }
}

// This turns the run-time format and opacity flags into one of the four template instances.
template <int Mode> BlendRowFn PickOpaque(bool src2, bool full) {
    if (src2) {
        return full ? &OpaqueRow<Mode, true, true> : &OpaqueRow<Mode, true, false>;
    }
    return full ? &OpaqueRow<Mode, false, true> : &OpaqueRow<Mode, false, false>;
}

template <int Mode> BlendRowFn PickAlphaOther(bool src2, bool full) {
    if (src2) {
        return full ? &AlphaOtherRow<Mode, true, true> : &AlphaOtherRow<Mode, true, false>;
    }
    return full ? &AlphaOtherRow<Mode, false, true> : &AlphaOtherRow<Mode, false, false>;
}

// NoBlend is returned for unknown modes, so the destination is left untouched.
void NoBlend(uint8_t*, const uint8_t*, int, int, uint32_t) {}

} // namespace

namespace blend_detail {

BlendRowFn ScalarRow(int targetFormat, int sourceFormat, int mode, int f) {
    const bool src2 = sourceFormat == 2;
    // Any f from 255 up selects the full-opacity kernels. Any target format other than 2 gets the
    // opaque kernels, and any source format other than 2 counts as format 1.
    const bool full = f >= 255;
    if (targetFormat == 2) {
        switch (mode) {
        case kLayerModeNormal:
            if (src2) {
                return full ? &AlphaNormal<true, true> : &AlphaNormal<true, false>;
            }
            return full ? &AlphaNormal<false, true> : &AlphaNormal<false, false>;
        case kLayerModeColorKey:
            // Colour key into a target with alpha ignores the source format.
            return full ? &AlphaColorKey<true> : &AlphaColorKey<false>;
        case kLayerModeAdd:
            return PickAlphaOther<kLayerModeAdd>(src2, full);
        case kLayerModeMultiply:
            return PickAlphaOther<kLayerModeMultiply>(src2, full);
        case kLayerModeScreen:
            return PickAlphaOther<kLayerModeScreen>(src2, full);
        default:
            return &NoBlend;
        }
    }
    switch (mode) {
    case kLayerModeNormal:
        return PickOpaque<kLayerModeNormal>(src2, full);
    case kLayerModeAdd:
        return PickOpaque<kLayerModeAdd>(src2, full);
    case kLayerModeMultiply:
        return PickOpaque<kLayerModeMultiply>(src2, full);
    case kLayerModeColorKey:
        return PickOpaque<kLayerModeColorKey>(src2, full);
    case kLayerModeScreen:
        return PickOpaque<kLayerModeScreen>(src2, full);
    default:
        return &NoBlend;
    }
}

} // namespace blend_detail

namespace {

struct TTables {
    blend_detail::TKernelTable levels[3] = {};
};

const TTables& Tables() {
    // The tables are built once, on first use; local static initialisation is thread-safe. The
    // AVX2 level is filled only when the CPU reports AVX2. Otherwise it stays zeroed, so its null
    // entries make GetBlendRow use the scalar kernels.
    static const TTables s_tables = [] {
        TTables t;
        blend_detail::FillSse2(t.levels[static_cast<int>(ESimdLevel::Sse2)]);
        if (DetectSimdLevel() == ESimdLevel::Avx2) {
            blend_detail::FillAvx2(t.levels[static_cast<int>(ESimdLevel::Avx2)]);
        }
        return t;
    }();
    return s_tables;
}

ESimdLevel& CurrentLevel() {
    // The level is process-wide and starts at what the CPU supports.
    static ESimdLevel s_level = DetectSimdLevel();
    return s_level;
}

} // namespace

ESimdLevel DetectSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
    // The AVX2 level needs both AVX2 and FMA reported. Builds for other architectures always use
    // scalar.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        return ESimdLevel::Avx2;
    }
    return ESimdLevel::Sse2;
#else
    return ESimdLevel::Scalar;
#endif
}

ESimdLevel GetSimdLevel() {
    return CurrentLevel();
}

void SetSimdLevel(ESimdLevel level) {
    // The requested level is clamped, so a level the CPU cannot run is never selected.
    CurrentLevel() = std::min(level, DetectSimdLevel());
}

BlendRowFn GetBlendRow(int targetFormat, int sourceFormat, int mode, int f, ESimdLevel level) {
    level = std::min(level, DetectSimdLevel());
    // Modes outside 0..kLayerModeCount-1 and source formats other than 1 or 2 skip the tables.
    // ScalarRow then handles them, returning NoBlend for a bad mode.
    if (level != ESimdLevel::Scalar && mode >= 0 && mode < kLayerModeCount &&
        (sourceFormat == 1 || sourceFormat == 2)) {
        const blend_detail::TKernelTable& table = Tables().levels[static_cast<int>(level)];
        BlendRowFn fn = nullptr;
        if (targetFormat == 1) {
            fn = table.opaque[mode][sourceFormat - 1][f >= 255 ? 1 : 0];
        } else if (targetFormat == 2 && mode == kLayerModeNormal) {
            fn = table.alphaNormal[sourceFormat - 1][f >= 255 ? 1 : 0];
        } else if (targetFormat == 2 && mode == kLayerModeColorKey) {
            fn = table.alphaColorKey[f >= 255 ? 1 : 0];
        } else if (targetFormat == 2) {
            fn = table.alphaOther[mode][sourceFormat - 1][f >= 255 ? 1 : 0];
        }
        // A null table entry, or a target format other than 1 or 2, falls through to the scalar
        // kernel.
        if (fn != nullptr) {
            return fn;
        }
    }
    return blend_detail::ScalarRow(targetFormat, sourceFormat, mode, f);
}

BlendRowFn GetBlendRow(int targetFormat, int sourceFormat, int mode, int f) {
    return GetBlendRow(targetFormat, sourceFormat, mode, f, CurrentLevel());
}

void CopyRow(uint8_t* dst, const uint8_t* src, int count, int targetFormat, int sourceFormat) {
    std::memcpy(dst, src, static_cast<size_t>(count) * 4);
    // Into a format 1 target the source's fourth byte is copied as is. Into a format 2 target it
    // is overwritten with 255 unless the source is format 2.
    if (targetFormat == 2 && sourceFormat != 2) {
        for (int i = 0; i < count; ++i) {
            dst[4 * i + 3] = 255;
        }
    }
}

} // namespace orvinta
