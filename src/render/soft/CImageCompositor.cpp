#include "render/soft/CImageCompositor.h"

#include "render/IGraphicsRenderer.h"
#include "render/soft/BlendKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvinta {

namespace {

// Corner coordinates are kept within this range before they become integers, so forged or degenerate matrices
// cannot overflow; the target rectangle bounds the real work anyway.
constexpr float kCoordLimit = 1.0e8f;

int ToInt(float v) {
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

bool IsFinite(const CMatrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.tx) && std::isfinite(m.c) &&
           std::isfinite(m.d) && std::isfinite(m.ty);
}

// 16.16 fixed point, limited so that stepping across a whole row can never overflow.
int64_t Fixed(double v) {
    return std::llround(std::clamp(v * 65536.0, -70368744177664.0, 70368744177664.0));
}

struct TTap {
    int b, g, r, a;
};

} // namespace

int OpacityByte(float alpha) {
    if (!(alpha > 0.0f)) {
        return 0;
    }
    return std::min(255, static_cast<int>(std::floor(alpha * 255.0f + 0.5f)));
}

void CompositeView(ISurface& target, int& fresh, const TSourceView& view, const TRect<int>& destination, int f,
                   int layerMode, uint32_t colorKey) {
    const int targetFormat = target.GetFormat();
    if ((targetFormat != kFormatBgrx && targetFormat != kFormatBgra) ||
        (view.format != kFormatBgrx && view.format != kFormatBgra) || destination.IsEmpty() || !target.HasPixels()) {
        return;
    }
    const bool coversTarget = destination.GetLeft() == 0 && destination.GetTop() == 0 &&
                              destination.GetWidth() == target.GetWidth() &&
                              destination.GetHeight() == target.GetHeight();
    if (fresh == 1) {
        fresh = 0;
        // Copying equals blending over a transparent target only for the normal mode at full opacity into a
        // target with alpha; in every other case the cleared target is blended into as usual.
        if (targetFormat == kFormatBgra && layerMode == kLayerModeNormal && f >= 255) {
            if (!coversTarget) {
                target.Clear();
            }
            for (int y = 0; y < destination.GetHeight(); ++y) {
                CopyRow(target.GetRow(destination.GetTop() + y) + 4 * destination.GetLeft(),
                        view.pixels + static_cast<size_t>(y) * view.pitch, destination.GetWidth(), targetFormat,
                        view.format);
            }
            return;
        }
        target.Clear();
    }
    const BlendRowFn row = GetBlendRow(targetFormat, view.format, layerMode, f);
    for (int y = 0; y < destination.GetHeight(); ++y) {
        row(target.GetRow(destination.GetTop() + y) + 4 * destination.GetLeft(),
            view.pixels + static_cast<size_t>(y) * view.pitch, destination.GetWidth(), f, colorKey);
    }
}

bool CImageCompositor::Prepare(const TImageDraw& draw, const TRect<int>& targetRect, bool appearanceChanged,
                               TSourceView& view, TRect<int>& destination) {
    const ISurface* surface = draw.surface;
    if (surface == nullptr || !surface->HasPixels() || BytesPerPixelOf(surface->GetFormat()) == 0) {
        return false;
    }
    const ISurface* mask = draw.mask;
    if (mask != nullptr && (mask->GetFormat() != kFormatGrey8 || mask->GetWidth() != surface->GetWidth() ||
                            mask->GetHeight() != surface->GetHeight() || !mask->HasPixels())) {
        mask = nullptr;
    }
    // The clip in whole surface pixels is the image's local frame: local (0, 0) is its top-left pixel. Only
    // the part inside the surface has pixels; the rest of the frame is transparent.
    TRect<int> frame(0, 0, surface->GetWidth(), surface->GetHeight());
    if (!draw.clip.IsZero()) {
        frame = TRect<int>(ToInt(std::floor(draw.clip.GetLeft())), ToInt(std::floor(draw.clip.GetTop())),
                           ToInt(std::ceil(draw.clip.GetWidth())), ToInt(std::ceil(draw.clip.GetHeight())));
    }
    const TRect<int> valid = frame.Intersected(TRect<int>(0, 0, surface->GetWidth(), surface->GetHeight()));
    if (frame.IsEmpty() || valid.IsEmpty()) {
        return false;
    }
    const CMatrix2D& m = draw.matrix;
    if (!IsFinite(m)) {
        return false;
    }
    if (m.IsIdentityLinear() && mask == nullptr && surface->GetFormat() != kFormatGrey8) {
        view.pixels = surface->GetRow(valid.GetTop()) + 4 * valid.GetLeft();
        view.pitch = surface->GetPitch();
        view.width = valid.GetWidth();
        view.height = valid.GetHeight();
        view.format = surface->GetFormat();
        destination = TRect<int>(ToInt(std::floor(m.tx + 0.5f)) + (valid.GetLeft() - frame.GetLeft()),
                                 ToInt(std::floor(m.ty + 0.5f)) + (valid.GetTop() - frame.GetTop()), valid.GetWidth(),
                                 valid.GetHeight());
        return true;
    }
    const float det = m.a * m.d - m.b * m.c;
    if (det == 0.0f || !std::isfinite(det) || !IsFinite(m.Inverse())) {
        return false;
    }
    // Pixel i covers [i, i + 1) with its centre at i + 0.5, in local and in target coordinates alike. The image
    // therefore spans (0, 0)-(w, h) locally, its anchor (w / 2, h / 2) is its true centre, and mirrors, half
    // and quarter turns and scales about that anchor stay centred on the pixels the image covered. A
    // destination pixel belongs to the image when its centre lies in [min, max) of the transformed corners.
    // (Centres at whole local coordinates would put (w / 2, h / 2) half a pixel right of and below the centre:
    // a mirrored image would move by a pixel and a doubled one would grow unevenly.)
    const float w = static_cast<float>(frame.GetWidth());
    const float h = static_cast<float>(frame.GetHeight());
    const TPoint<float> corners[4] = {m.Transform({0.0f, 0.0f}), m.Transform({w, 0.0f}), m.Transform({w, h}),
                                      m.Transform({0.0f, h})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    constexpr float kSnap = 1.0e-3f;
    destination =
        TRect<int>::FromEdges(ToInt(std::ceil(minX - 0.5f - kSnap)), ToInt(std::ceil(minY - 0.5f - kSnap)),
                              ToInt(std::ceil(maxX - 0.5f - kSnap)) - 1, ToInt(std::ceil(maxY - 0.5f - kSnap)) - 1);
    const TRect<int> visible = destination.Intersected(targetRect);
    if (visible.IsEmpty()) {
        return false;
    }
    const bool same = m_valid && !appearanceChanged && m_surface == surface && m_mask == mask && m_matrix == m &&
                      m_clip == draw.clip && m_target == targetRect;
    if (!same) {
        m_valid = false;
        // Axis-aligned opaque sources clamp at their edges and stay opaque; anything with alpha, a mask, a turn
        // or a frame reaching outside the surface is resampled with transparent surroundings.
        const bool axisAligned =
            m.b == 0.0f && m.c == 0.0f && mask == nullptr && surface->GetFormat() != kFormatBgra && valid == frame;
        TImageDraw d = draw;
        d.mask = mask;
        if (!Resample(d, frame, valid, visible, axisAligned)) {
            return false;
        }
        m_valid = true;
        m_surface = surface;
        m_mask = mask;
        m_matrix = m;
        m_clip = draw.clip;
        m_target = targetRect;
        m_destination = visible;
        ++m_prepareCount;
    }
    view.pixels = m_work.GetRow(0);
    view.pitch = m_work.GetPitch();
    view.width = m_work.GetWidth();
    view.height = m_work.GetHeight();
    view.format = m_work.GetFormat();
    destination = m_destination;
    return true;
}

namespace {

struct TResampleJob {
    const uint8_t* const* srcRows;
    const uint8_t* const* maskRows;
    int originX, originY;         // surface position of local (0, 0)
    int left, top, right, bottom; // pixels that exist, in surface pixels, right and bottom exclusive
    CMatrix2D inverse;
    TRect<int> visible;
};

// Fills work (visible-sized) by mapping each destination pixel centre (x + 0.5, y + 0.5) back into local
// coordinates and filtering the four source pixels whose centres surround it, with 8-bit weights: the local
// point (u, v) samples at (u - 0.5, v - 0.5) in pixel indices. Specialised per source format, mask and axis alignment so the
// inner loop carries no format decisions.
#if defined(__SSE2__)
constexpr bool kHaveSse2 = true;

// The four-tap average of opaque neighbours with SSE2, bit-identical to the scalar sum: the weights factor as
// (256 - fy) * ((256 - fx) * p00 + fx * p01) + fy * ((256 - fx) * p10 + fx * p11). Each row sum (at most
// 256 * 255) comes from one multiply-add of 16-bit pairs; the column step runs in single precision, which is
// exact here because every intermediate value is an integer below 2^24 (at most 256 * 65280 + 32768).
inline void BilinearOpaque(uint8_t* out, const uint8_t* p00, const uint8_t* p01, const uint8_t* p10,
                           const uint8_t* p11, uint32_t fx, uint32_t fy) {
    auto load = [](const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i wx = _mm_set1_epi32(static_cast<int>(fx << 16 | (256 - fx)));
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load(p00), load(p01)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load(p10), load(p11)), zero);
    const __m128 rowTop = _mm_cvtepi32_ps(_mm_madd_epi16(top, wx));
    const __m128 rowBottom = _mm_cvtepi32_ps(_mm_madd_epi16(bottom, wx));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rowTop, _mm_set1_ps(static_cast<float>(256 - fy))),
                                             _mm_mul_ps(rowBottom, _mm_set1_ps(static_cast<float>(fy)))),
                                  _mm_set1_ps(32768.0f));
    __m128i result = _mm_srli_epi32(_mm_cvttps_epi32(sum), 16);
    result = _mm_packus_epi16(_mm_packs_epi32(result, result), zero);
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(result)) | 0xFF000000u;
    std::memcpy(out, &pixel, 4);
}
#else
constexpr bool kHaveSse2 = false;
inline void BilinearOpaque(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint32_t,
                           uint32_t) {}
#endif

template <int Format, bool Masked, bool AxisAligned, bool Simd = false>
void ResampleRows(const TResampleJob& job, CSurface& work) {
    const int left = job.left, top = job.top, right = job.right, bottom = job.bottom;
    auto fetch = [&](int x, int y) -> TTap {
        if (x < left || x >= right || y < top || y >= bottom) {
            return {0, 0, 0, 0};
        }
        const uint8_t* row = job.srcRows[y];
        TTap t;
        if constexpr (Format == kFormatGrey8) {
            t = {row[x], row[x], row[x], 255};
        } else {
            const uint8_t* p = row + 4 * x;
            t = {p[0], p[1], p[2], Format == kFormatBgra ? p[3] : 255};
        }
        if constexpr (Masked) {
            t.a = job.maskRows[y][x];
        }
        return t;
    };
    const CMatrix2D& inv = job.inverse;
    const int64_t du = Fixed(inv.a);
    const int64_t dv = Fixed(inv.c);
    const int64_t limit = int64_t{1} << 46;
    for (int y = 0; y < job.visible.GetHeight(); ++y) {
        const double dx = job.visible.GetLeft() + 0.5;
        const double dy = job.visible.GetTop() + y + 0.5;
        int64_t u = Fixed(inv.a * dx + inv.b * dy + inv.tx + job.originX - 0.5);
        int64_t v = Fixed(inv.c * dx + inv.d * dy + inv.ty + job.originY - 0.5);
        uint8_t* out = work.GetRow(y);
        for (int x = 0; x < job.visible.GetWidth(); ++x, u += du, v += dv, out += 4) {
            const int64_t cu = std::clamp<int64_t>(u, -limit, limit);
            const int64_t cv = std::clamp<int64_t>(v, -limit, limit);
            int x0 = static_cast<int>(std::clamp<int64_t>(cu >> 16, -2, CSurface::kMaxDimension + 2));
            int y0 = static_cast<int>(std::clamp<int64_t>(cv >> 16, -2, CSurface::kMaxDimension + 2));
            const uint32_t fx = static_cast<uint32_t>((cu >> 8) & 0xFF);
            const uint32_t fy = static_cast<uint32_t>((cv >> 8) & 0xFF);
            int x1 = x0 + 1;
            int y1 = y0 + 1;
            if constexpr (AxisAligned) {
                x0 = std::clamp(x0, left, right - 1);
                x1 = std::clamp(x1, left, right - 1);
                y0 = std::clamp(y0, top, bottom - 1);
                y1 = std::clamp(y1, top, bottom - 1);
            }
            const uint32_t weights[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
            if constexpr (Format != kFormatGrey8 && !Masked) {
                // Inside the clip with four opaque neighbours (the bulk of a sprite): a plain weighted average,
                // which is exactly what the general forms below give for them.
                if (x0 >= left && x1 < right && y0 >= top && y1 < bottom) {
                    // x1/y1 may equal x0/y0 after clamping at the edges.
                    const uint8_t* p00 = job.srcRows[y0] + 4 * x0;
                    const uint8_t* p01 = job.srcRows[y0] + 4 * x1;
                    const uint8_t* p10 = job.srcRows[y1] + 4 * x0;
                    const uint8_t* p11 = job.srcRows[y1] + 4 * x1;
                    if (Format == kFormatBgrx || (p00[3] & p01[3] & p10[3] & p11[3]) == 255) {
                        if constexpr (Simd) {
                            BilinearOpaque(out, p00, p01, p10, p11, fx, fy);
                            continue;
                        }
                        for (int c = 0; c < 3; ++c) {
                            out[c] = static_cast<uint8_t>((weights[0] * p00[c] + weights[1] * p01[c] +
                                                           weights[2] * p10[c] + weights[3] * p11[c] + 32768u) >>
                                                          16);
                        }
                        out[3] = 255;
                        continue;
                    }
                }
            }
            const TTap taps[4] = {fetch(x0, y0), fetch(x1, y0), fetch(x0, y1), fetch(x1, y1)};
            if constexpr (AxisAligned) {
                uint32_t b = 32768, g = 32768, r = 32768;
                for (int i = 0; i < 4; ++i) {
                    b += weights[i] * static_cast<uint32_t>(taps[i].b);
                    g += weights[i] * static_cast<uint32_t>(taps[i].g);
                    r += weights[i] * static_cast<uint32_t>(taps[i].r);
                }
                out[0] = static_cast<uint8_t>(b >> 16);
                out[1] = static_cast<uint8_t>(g >> 16);
                out[2] = static_cast<uint8_t>(r >> 16);
                out[3] = 255;
            } else {
                // Premultiplied filtering, so transparent neighbours do not darken the edges. The sums fit 32
                // bits: the weights total 65536, so sb <= 65536 * 255 * 255.
                uint32_t sa = 0, sb = 0, sg = 0, sr = 0;
                for (int i = 0; i < 4; ++i) {
                    const uint32_t wa = weights[i] * static_cast<uint32_t>(taps[i].a);
                    sa += wa;
                    sb += wa * static_cast<uint32_t>(taps[i].b);
                    sg += wa * static_cast<uint32_t>(taps[i].g);
                    sr += wa * static_cast<uint32_t>(taps[i].r);
                }
                if (sa == 0) {
                    std::memset(out, 0, 4);
                } else if (sa == 65536u * 255u) {
                    // Opaque neighbourhood: the same result as the division below, computed cheaper.
                    out[0] = static_cast<uint8_t>((sb / 255u + 32768u) >> 16);
                    out[1] = static_cast<uint8_t>((sg / 255u + 32768u) >> 16);
                    out[2] = static_cast<uint8_t>((sr / 255u + 32768u) >> 16);
                    out[3] = 255;
                } else {
                    out[0] = static_cast<uint8_t>(std::min<uint64_t>(255, (uint64_t{sb} + sa / 2) / sa));
                    out[1] = static_cast<uint8_t>(std::min<uint64_t>(255, (uint64_t{sg} + sa / 2) / sa));
                    out[2] = static_cast<uint8_t>(std::min<uint64_t>(255, (uint64_t{sr} + sa / 2) / sa));
                    out[3] = static_cast<uint8_t>((sa + 32768) >> 16);
                }
            }
        }
    }
}

template <int Format> void ResampleFormat(const TResampleJob& job, CSurface& work, bool axisAligned) {
    // The SIMD form only changes how opaque four-tap averages are computed, never their bits.
    const bool simd = kHaveSse2 && Format != kFormatGrey8 && GetSimdLevel() != ESimdLevel::Scalar;
    if (job.maskRows != nullptr) {
        ResampleRows<Format, true, false>(job, work);
    } else if (axisAligned) {
        simd ? ResampleRows<Format, false, true, true>(job, work) : ResampleRows<Format, false, true>(job, work);
    } else {
        simd ? ResampleRows<Format, false, false, true>(job, work) : ResampleRows<Format, false, false>(job, work);
    }
}

} // namespace

bool CImageCompositor::Resample(const TImageDraw& draw, const TRect<int>& frame, const TRect<int>& valid,
                                const TRect<int>& visible, bool axisAligned) {
    const ISurface& src = *draw.surface;
    if (m_work.Create(visible.GetWidth(), visible.GetHeight(), axisAligned ? kFormatBgrx : kFormatBgra, 0)) {
        return false;
    }
    m_srcRows.resize(static_cast<size_t>(src.GetHeight()));
    m_maskRows.resize(draw.mask != nullptr ? static_cast<size_t>(src.GetHeight()) : 0);
    for (int y = 0; y < src.GetHeight(); ++y) {
        m_srcRows[static_cast<size_t>(y)] = src.GetRow(y);
        if (draw.mask != nullptr) {
            m_maskRows[static_cast<size_t>(y)] = draw.mask->GetRow(y);
        }
    }
    TResampleJob job;
    job.srcRows = m_srcRows.data();
    job.maskRows = draw.mask != nullptr ? m_maskRows.data() : nullptr;
    job.originX = frame.GetLeft();
    job.originY = frame.GetTop();
    job.left = valid.GetLeft();
    job.top = valid.GetTop();
    job.right = valid.GetRight() + 1;
    job.bottom = valid.GetBottom() + 1;
    job.inverse = draw.matrix.Inverse();
    job.visible = visible;
    // A mask or a turn needs alpha in the work surface; axis-aligned opaque sources clamp at the edges.
    switch (src.GetFormat()) {
    case kFormatGrey8:
        ResampleFormat<kFormatGrey8>(job, m_work, axisAligned);
        break;
    case kFormatBgrx:
        ResampleFormat<kFormatBgrx>(job, m_work, axisAligned);
        break;
    default:
        ResampleFormat<kFormatBgra>(job, m_work, axisAligned);
        break;
    }
    return true;
}

void CImageCompositor::DrawInto(ISurface& target, int& fresh, const TImageDraw& draw, bool appearanceChanged) {
    if (!target.HasPixels()) {
        return;
    }
    const TRect<int> targetRect(0, 0, target.GetWidth(), target.GetHeight());
    TSourceView view;
    TRect<int> destination;
    if (!Prepare(draw, targetRect, appearanceChanged, view, destination)) {
        return;
    }
    const TRect<int> visible = destination.Intersected(targetRect);
    if (visible.IsEmpty()) {
        return;
    }
    const int offsetX = visible.GetLeft() - destination.GetLeft();
    const int offsetY = visible.GetTop() - destination.GetTop();
    view.pixels += static_cast<size_t>(offsetY) * view.pitch + 4 * static_cast<size_t>(offsetX);
    view.width = visible.GetWidth();
    view.height = visible.GetHeight();
    CompositeView(target, fresh, view, visible, OpacityByte(draw.alpha), draw.layerMode, draw.colorKey);
}

void CImageCompositor::Draw(IGraphicsRenderer& renderer, const TImageDraw& draw, bool appearanceChanged) {
    const std::shared_ptr<ISurface> target = renderer.GetRenderTarget();
    if (!target) {
        return;
    }
    int fresh = renderer.GetFreshTarget();
    const int before = fresh;
    DrawInto(*target, fresh, draw, appearanceChanged);
    if (fresh != before) {
        renderer.SetFreshTarget(fresh);
    }
}

} // namespace orvinta
