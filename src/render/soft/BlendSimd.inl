// Blend kernels written once over a small vector interface V and compiled per instruction set
// (BlendSse2.cpp, BlendAvx2.cpp). Include only inside an unnamed namespace, after defining V.
//
// Pixels are widened to 16-bit lanes. Every equation stays exact in 16 bits:
//  - (p * q) >> 8 for p, q in 0..255: the low 16 bits of p * q (at most 65025) shifted right logically;
//  - (k * x) >> 8 for k in 0..255 and signed x in -255..255, flooring like the scalar shift: the high half of
//    (2k) * (x << 7), i.e. (256 k x) >> 16, which fits int16 operands.
// The fourth byte of each destination pixel is kept.

template <class V> inline typename V::R UMulShr8(typename V::R p, typename V::R q) {
    return V::Srli8(V::MulLo(p, q));
}

// (k * x) >> 8 with k pre-doubled (k2 = 2k) and signed x.
template <class V> inline typename V::R SMulShr8(typename V::R k2, typename V::R x) {
    return V::MulHi(k2, V::Slli7(x));
}

template <class V, int Mode, bool Src2, bool FullF>
inline typename V::R Blend16(typename V::R s, typename V::R d, typename V::R f, typename V::R f2) {
    using R = typename V::R;
    const R c255 = V::Set16(255);
    R a = V::Zero();
    if constexpr (Src2) {
        a = V::AlphaBroadcast(s);
    }
    R res;
    if constexpr (Mode == kLayerModeNormal) {
        if constexpr (Src2) {
            const R a2 = V::Add(a, a);
            res = FullF ? V::Add(d, SMulShr8<V>(a2, V::Sub(s, d)))
                        : V::Add(d, SMulShr8<V>(a2, SMulShr8<V>(f2, V::Sub(s, d))));
        } else {
            res = V::Add(d, SMulShr8<V>(f2, V::Sub(s, d)));
        }
    } else if constexpr (Mode == kLayerModeAdd) {
        R x;
        if constexpr (Src2) {
            x = FullF ? UMulShr8<V>(s, a) : UMulShr8<V>(a, UMulShr8<V>(f, s));
        } else {
            x = UMulShr8<V>(f, s);
        }
        res = V::Min(V::Add(d, x), c255);
    } else if constexpr (Mode == kLayerModeMultiply) {
        const R inv = V::Sub(c255, s);
        if constexpr (Src2) {
            res = FullF ? UMulShr8<V>(d, V::Sub(c255, UMulShr8<V>(inv, a)))
                        : UMulShr8<V>(d, V::Sub(c255, UMulShr8<V>(a, UMulShr8<V>(f, inv))));
        } else {
            res = FullF ? UMulShr8<V>(s, d) : UMulShr8<V>(d, V::Sub(c255, UMulShr8<V>(f, inv)));
        }
    } else { // screen
        R x;
        if constexpr (Src2) {
            x = FullF ? UMulShr8<V>(s, a) : UMulShr8<V>(a, UMulShr8<V>(f, s));
        } else {
            x = FullF ? s : UMulShr8<V>(f, s);
        }
        res = V::Min(V::Sub(V::Add(d, x), UMulShr8<V>(d, x)), c255);
    }
    if constexpr (Src2 && Mode == kLayerModeMultiply) {
        const R transparent = V::CmpEq(a, V::Zero());
        res = V::Or(V::And(transparent, d), V::AndNot(transparent, res));
    }
    const R keep = V::AlphaLaneMask();
    return V::Or(V::And(keep, d), V::AndNot(keep, res));
}

template <class V, int Mode, bool Src2, bool FullF>
void SimdRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    using R = typename V::R;
    const R fv = V::Set16(f);
    const R f2 = V::Set16(2 * f);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const R s8 = V::Load(src + 4 * i);
        if constexpr (Src2) {
            if (V::AllAlphaZero(s8)) {
                continue;
            }
        }
        const R d8 = V::Load(dst + 4 * i);
        if constexpr (Mode == kLayerModeAdd && !Src2 && FullF) {
            V::Store(dst + 4 * i, V::AddSatU8(d8, V::AndNot(V::AlphaByteMask(), s8)));
            continue;
        }
        const R lo = Blend16<V, Mode, Src2, FullF>(V::UnpackLo(s8), V::UnpackLo(d8), fv, f2);
        const R hi = Blend16<V, Mode, Src2, FullF>(V::UnpackHi(s8), V::UnpackHi(d8), fv, f2);
        V::Store(dst + 4 * i, V::Pack(lo, hi));
    }
    if (i < count) {
        blend_detail::ScalarRow(1, Src2 ? 2 : 1, Mode, f)(dst + 4 * i, src + 4 * i, count - i, f, key);
    }
}

template <class V, int Mode> void FillMode(blend_detail::TKernelTable& t) {
    t.opaque[Mode][0][0] = &SimdRow<V, Mode, false, false>;
    t.opaque[Mode][0][1] = &SimdRow<V, Mode, false, true>;
    t.opaque[Mode][1][0] = &SimdRow<V, Mode, true, false>;
    t.opaque[Mode][1][1] = &SimdRow<V, Mode, true, true>;
}

// Add, multiply and screen into a target with alpha, on 16-bit lanes like the opaque kernels: the opaque-target
// result X and the source over black P are weighted by the destination alpha a, ((P (255 - a)) >> 8) + X a / 256
// (both products stay below 65536), and the pixel becomes opaque. Transparent source pixels keep the destination.
template <class V, int Mode, bool Src2, bool FullF>
inline typename V::R AlphaOther16(typename V::R s, typename V::R d, typename V::R f, typename V::R f2) {
    using R = typename V::R;
    const R c255 = V::Set16(255);
    R x;
    R p;
    if constexpr (Mode == kLayerModeAdd && !Src2 && FullF) {
        x = V::Min(V::Add(d, s), c255);
        p = s;
    } else {
        x = Blend16<V, Mode, Src2, FullF>(s, d, f, f2);
        p = Blend16<V, Mode, Src2, FullF>(s, V::Zero(), f, f2);
    }
    const R a = V::AlphaBroadcast(d);
    R res = V::Add(UMulShr8<V>(p, V::Sub(c255, a)), UMulShr8<V>(x, a));
    const R alphaLane = V::AlphaLaneMask();
    res = V::Or(V::And(alphaLane, c255), V::AndNot(alphaLane, res));
    if constexpr (Src2) {
        const R transparent = V::CmpEq(V::AlphaBroadcast(s), V::Zero());
        res = V::Or(V::And(transparent, d), V::AndNot(transparent, res));
    }
    return res;
}

template <class V, int Mode, bool Src2, bool FullF>
void SimdAlphaOtherRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    using R = typename V::R;
    const R fv = V::Set16(f);
    const R f2 = V::Set16(2 * f);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const R s8 = V::Load(src + 4 * i);
        if constexpr (Src2) {
            if (V::AllAlphaZero(s8)) {
                continue;
            }
        }
        const R d8 = V::Load(dst + 4 * i);
        const R lo = AlphaOther16<V, Mode, Src2, FullF>(V::UnpackLo(s8), V::UnpackLo(d8), fv, f2);
        const R hi = AlphaOther16<V, Mode, Src2, FullF>(V::UnpackHi(s8), V::UnpackHi(d8), fv, f2);
        V::Store(dst + 4 * i, V::Pack(lo, hi));
    }
    if (i < count) {
        blend_detail::ScalarRow(2, Src2 ? 2 : 1, Mode, f)(dst + 4 * i, src + 4 * i, count - i, f, key);
    }
}

template <class V, int Mode> void FillAlphaMode(blend_detail::TKernelTable& t) {
    t.alphaOther[Mode][0][0] = &SimdAlphaOtherRow<V, Mode, false, false>;
    t.alphaOther[Mode][0][1] = &SimdAlphaOtherRow<V, Mode, false, true>;
    t.alphaOther[Mode][1][0] = &SimdAlphaOtherRow<V, Mode, true, false>;
    t.alphaOther[Mode][1][1] = &SimdAlphaOtherRow<V, Mode, true, true>;
}

// Normal mode into a target with alpha. Pixels are split into one 32-bit lane per pixel and channel; the float
// form uses the same IEEE single operations in the same order as the scalar code (no fused multiply-add), so
// the bits agree. Transparent source pixels (and, at reduced opacity, a zero result alpha) keep the destination.
// Keyed (colour key, opaque sources only) also keeps pixels whose RGB equals the key.
template <class V, bool Src2, bool FullF, bool Keyed = false>
void SimdAlphaNormalRow(uint8_t* dst, const uint8_t* src, int count, int f, uint32_t key) {
    using R = typename V::R;
    using F = typename V::F;
    const R byteMask = V::Set32(0xFF);
    const R zero = V::Zero();
    const F k255 = V::FSet(255.0f);
    int i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const R s = V::Load(src + 4 * i);
        if constexpr (Src2) {
            if (V::AllAlphaZero(s)) {
                continue;
            }
        }
        const R d = V::Load(dst + 4 * i);
        const R a = Src2 ? V::template Srli32<24>(s) : V::Set32(255);
        const R da = V::template Srli32<24>(d);
        R channels[3];
        R outAlpha;
        R keep;
        if constexpr (FullF) {
            const F af = V::ToFloat(a);
            const F inv = V::FDiv(V::ToFloat(V::Sub32(V::Set32(255), a)), k255);
            const F out = V::FAdd(V::FMul(V::ToFloat(da), inv), af);
            const F outScale = V::FDiv(out, k255);
            const F daScale = V::FDiv(V::ToFloat(da), k255);
            for (int c = 0; c < 3; ++c) {
                const F sc = V::ToFloat(V::And(V::Srli32Var(s, 8 * c), byteMask));
                const F dc = V::ToFloat(V::And(V::Srli32Var(d, 8 * c), byteMask));
                const F v =
                    V::FDiv(V::FAdd(V::FDiv(V::FMul(sc, af), k255), V::FMul(V::FMul(dc, daScale), inv)), outScale);
                channels[c] = V::ToIntTrunc(V::FMin(v, k255));
            }
            outAlpha = V::ToIntTrunc(out);
            keep = V::CmpEq32(a, zero);
        } else {
            const R fa = V::template Srli32<8>(V::MulLo16(V::Set32(f), a));
            const R r = V::Sub32(V::Set32(255), fa);
            const R g = V::Add32(V::template Srli32<8>(V::MulLo16(da, r)), fa);
            const F gScale = V::FDiv(V::ToFloat(g), k255);
            for (int c = 0; c < 3; ++c) {
                const R sc = V::And(V::Srli32Var(s, 8 * c), byteMask);
                const R dc = V::And(V::Srli32Var(d, 8 * c), byteMask);
                const R part = V::template Srli32<8>(V::MulLo16(V::template Srli32<8>(V::MulLo16(dc, da)), r));
                const R num = V::Add32(part, V::template Srli32<8>(V::MulLo16(fa, sc)));
                channels[c] = V::ToIntTrunc(V::FMin(V::FDiv(V::ToFloat(num), gScale), k255));
            }
            outAlpha = g;
            keep = V::CmpEq32(g, zero);
            if constexpr (Src2) {
                keep = V::Or(keep, V::CmpEq32(a, zero));
            }
        }
        if constexpr (Keyed) {
            keep = V::Or(keep, V::CmpEq32(V::And(s, V::Set32(0xFFFFFF)), V::Set32(static_cast<int>(key & 0xFFFFFF))));
        }
        const R res = V::Or(V::Or(channels[0], V::template Slli32<8>(channels[1])),
                            V::Or(V::template Slli32<16>(channels[2]), V::template Slli32<24>(outAlpha)));
        V::Store(dst + 4 * i, V::Or(V::And(keep, d), V::AndNot(keep, res)));
    }
    if (i < count) {
        blend_detail::ScalarRow(2, Src2 ? 2 : 1, Keyed ? kLayerModeColorKey : kLayerModeNormal, f)(dst + 4 * i, src + 4 * i,
                                                                                         count - i, f, key);
    }
}

template <class V> void FillTable(blend_detail::TKernelTable& t) {
    t.alphaNormal[0][0] = &SimdAlphaNormalRow<V, false, false>;
    t.alphaNormal[1][0] = &SimdAlphaNormalRow<V, true, false>;
    t.alphaNormal[1][1] = &SimdAlphaNormalRow<V, true, true>;
    t.alphaColorKey[0] = &SimdAlphaNormalRow<V, false, false, true>;
    t.alphaColorKey[1] = &SimdAlphaNormalRow<V, false, true, true>;
    FillAlphaMode<V, kLayerModeAdd>(t);
    FillAlphaMode<V, kLayerModeMultiply>(t);
    FillAlphaMode<V, kLayerModeScreen>(t);
    // A format 1 source at full opacity is a copy with alpha 255; the scalar kernel does exactly that.
    FillMode<V, kLayerModeNormal>(t);
    FillMode<V, kLayerModeAdd>(t);
    FillMode<V, kLayerModeMultiply>(t);
    FillMode<V, kLayerModeScreen>(t);
    // Normal mode with an opaque source at full opacity is a row copy; the scalar kernel already is one.
    t.opaque[kLayerModeNormal][0][1] = nullptr;
}
