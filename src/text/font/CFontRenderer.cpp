#include "text/font/CFontRenderer.h"

#include "media/CImageLoaders.h"
#include "text/font/CFreeTypeFont.h"
#include "text/font/CRenderedFont.h"
#include "text/font/CSystemFont.h"

#include <algorithm>
#include <cstring>

namespace orvinta {

namespace {

bool IsSpace(ETextMode mode, uint16_t code) {
    return code == 0x20 || code == 0x3000 || (mode == Sjis && code == 0x8140);
}

// A row of glyph coverage laid over outline alpha in one colour pair, without branches so that it vectorises:
// alpha a = c + o(1 - c), colour (fg x c + outline x o(1 - c)) / a. Where the outline is opaque this is the exact
// blend fg x c + outline x (1 - c) (rounded to the same bytes as the integer sum: the float error stays far below
// the 1/510 by which such a value can miss a rounding boundary).
void BlendOverOutline(const uint8_t* __restrict cover, const uint8_t* __restrict around, uint32_t* __restrict out,
                      int count, uint32_t fg, uint32_t outline) {
    const float fr = static_cast<float>((fg >> 16) & 0xFF), fgg = static_cast<float>((fg >> 8) & 0xFF),
                fb = static_cast<float>(fg & 0xFF);
    const float orr = static_cast<float>((outline >> 16) & 0xFF), og = static_cast<float>((outline >> 8) & 0xFF),
                ob = static_cast<float>(outline & 0xFF);
    for (int i = 0; i < count; ++i) {
        const float c = static_cast<float>(cover[i]) / 255.0f;
        const float ov = static_cast<float>(around[i]) / 255.0f;
        const float k = ov - ov * c;
        const float a = c + k;
        const float inv = 1.0f / std::max(a, 1e-6f); // a = 0 only where c = k = 0, whose weights stay 0
        const float wc = c * inv, wk = k * inv;
        // Signed conversions (the values lie in 0..255.5) keep the loop vectorisable.
        const int32_t r = static_cast<int32_t>(fr * wc + orr * wk + 0.5f);
        const int32_t g = static_cast<int32_t>(fgg * wc + og * wk + 0.5f);
        const int32_t b = static_cast<int32_t>(fb * wc + ob * wk + 0.5f);
        const int32_t alpha = static_cast<int32_t>(a * 255.0f + 0.5f);
        out[i] = static_cast<uint32_t>(alpha << 24 | r << 16 | g << 8 | b);
    }
}

} // namespace

CFontRenderer::CFontRenderer(std::vector<std::shared_ptr<CFont>> fonts, std::shared_ptr<CGlyphCache> cache,
                             ETextMode encoding)
    : m_fonts(std::move(fonts)), m_cache(cache ? std::move(cache) : CGlyphCache::GetDefault()), m_encoding(encoding) {
    SetEncoding(encoding);
}

std::vector<std::shared_ptr<CFont>> CFontRenderer::MakeLayerFonts(ETextMode encoding,
                                                                  std::shared_ptr<const CFileFactory> files,
                                                                  std::shared_ptr<CImageLoaders> images) {
    return {std::make_shared<CFreeTypeFont>(encoding, files),
            std::make_shared<CRenderedFont>(encoding, std::move(images), files),
            std::make_shared<CSystemFont>(encoding)};
}

void CFontRenderer::SetEncoding(ETextMode mode) {
    m_encoding = mode;
    for (const auto& font : m_fonts)
        font->SetEncoding(mode);
}

bool CFontRenderer::Select(const std::string& face, int size, bool bold, bool italic) {
    m_face = face;
    m_faceId = m_cache->InternFace(face);
    m_size = size;
    SetStyleBit(kStyleBold, bold);
    SetStyleBit(kStyleItalic, italic);
    SetStyleBit(4, false);
    m_selected = nullptr;
    m_lastError.clear();
    for (const auto& font : m_fonts) {
        if (!font->Select(face, CFont::kShiftJisCharset, size, bold, italic, false)) {
            m_selected = font.get();
            return false;
        }
        if (!m_lastError.empty())
            m_lastError += "; ";
        m_lastError += font->GetLastError();
    }
    return true;
}

CClippedSurface CFontRenderer::Render(uint16_t code, uint32_t color, uint32_t shadowColor, uint32_t outlineColor) {
    if (code == 0 || !m_selected)
        return {};
    CGlyphCache::SKey key;
    key.face = m_faceId;
    key.size = m_size;
    key.shadow = m_shadow;
    key.outline = m_outline;
    key.color = color;
    key.shadowColor = shadowColor;
    key.outlineColor = outlineColor;
    key.styleCode = m_style << 16 | code;
    if (const CClippedSurface* hit = m_cache->Find(key))
        return *hit;

    SGlyph glyph;
    if (m_selected->GetGlyph(code, glyph))
        return {};
    const int w = glyph.cellWidth + m_shadow + 2 * m_outline;
    const int h = glyph.cellHeight + m_shadow + 2 * m_outline;
    int x = 0;
    int y = 0;
    std::shared_ptr<ISurface> page = m_cache->Allocate(m_size, w, h, x, y);
    if (!page)
        return {};
    const bool lines = (m_style & (kStyleUnderline | kStyleStrikeout)) != 0;
    if (!IsSpace(m_encoding, code) || lines)
        Compose(glyph, color, shadowColor, outlineColor, *page, x, y, w, h);
    return m_cache->Insert(
        key, CClippedSurface{std::move(page), TRect<float>(static_cast<float>(x), static_cast<float>(y),
                                                           static_cast<float>(w), static_cast<float>(h))});
}

// The cell, before the shadow: every pixel is the glyph (colour, coverage c) laid over the outline (outline
// colour, alpha = the largest coverage within the outline radius). Where the outline is opaque this is
// colour x c + outline colour x (1 - c) at full alpha; without an outline the glyph keeps its own coverage as
// alpha, so its edges stay smooth on any background. Underline and strikeout rows are drawn opaque in the text
// colour. The shadow (the cell's alpha moved right and down) is then laid beneath the cell. Values are rounded
// to the nearest byte; the frequent cases (no coverage, full coverage, opaque outline) are exact integer sums.
void CFontRenderer::Compose(const SGlyph& glyph, uint32_t color, uint32_t shadowColor, uint32_t outlineColor,
                            ISurface& page, int x0, int y0, int w, int h) {
    const int o = m_outline;
    const bool colored = glyph.pixelMode == kGlyphColor;
    // Planes padded by o on every side, so the running maxima need no bounds checks.
    const int pw = w + 2 * o;
    const int ph = h + 2 * o;
    const size_t padded = static_cast<size_t>(pw) * ph;
    const size_t n = static_cast<size_t>(w) * h;
    m_cover.assign(padded, 0);
    if (colored)
        m_own.assign(n, 0);
    const auto coverAt = [&](int x, int y) -> uint8_t& { return m_cover[static_cast<size_t>(y + o) * pw + (x + o)]; };
    if (glyph.bitmap && (glyph.pixelMode == kGlyphCoverage || colored)) {
        for (int gy = 0; gy < glyph.rows; ++gy) {
            const int cy = o + glyph.top + gy;
            if (cy < 0 || cy >= h)
                continue;
            const uint8_t* row = glyph.bitmap + static_cast<ptrdiff_t>(gy) * glyph.pitch;
            const int cx0 = o + glyph.left;
            const int count = std::min(glyph.width, w - cx0);
            if (count <= 0)
                continue;
            if (colored) {
                for (int gx = 0; gx < count; ++gx) {
                    const uint8_t* p = row + gx * 4;
                    coverAt(cx0 + gx, cy) = p[3];
                    m_own[static_cast<size_t>(cy) * w + cx0 + gx] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
                }
            } else {
                std::memcpy(&coverAt(cx0, cy), row, static_cast<size_t>(count));
            }
        }
    }
    // Largest coverage in the square of radius o: a maximum along rows, then along columns, each written as
    // whole-row passes the compiler vectorises. Only the glyph's rows and columns widened by o can be non-zero.
    const uint8_t* outlinePlane = nullptr;
    const int bx0 = o + glyph.left, by0 = o + glyph.top;
    const int bx1 = std::min(w, bx0 + glyph.width), by1 = std::min(h, by0 + glyph.rows); // exclusive
    if (o > 0 && glyph.bitmap && bx1 > bx0 && by1 > by0) {
        m_rowMax.assign(padded, 0);
        m_outlineAlpha.assign(padded, 0);
        // Padded coordinates: cell x maps to x + o. Rows by0..by1-1 hold coverage; columns bx0-o..bx1+o-1 of
        // the row maxima can be non-zero.
        const int xs = bx0, xe = bx1 + 2 * o; // padded column range of the row maxima
        for (int y = by0 + o; y < by1 + o; ++y) {
            const uint8_t* src = &m_cover[static_cast<size_t>(y) * pw];
            uint8_t* dst = &m_rowMax[static_cast<size_t>(y) * pw];
            for (int k = -o; k <= o; ++k)
                for (int x = xs; x < xe; ++x)
                    dst[x] = std::max(dst[x], src[x + k]);
        }
        for (int y = by0; y < by1 + 2 * o; ++y) {
            uint8_t* dst = &m_outlineAlpha[static_cast<size_t>(y) * pw];
            for (int k = -o; k <= o; ++k) {
                const uint8_t* src = &m_rowMax[static_cast<size_t>(y + k) * pw];
                for (int x = xs; x < xe; ++x)
                    dst[x] = std::max(dst[x], src[x]);
            }
        }
        outlinePlane = m_outlineAlpha.data();
    }
    const uint32_t text = color & 0xFFFFFF;
    const uint32_t outline = outlineColor & 0xFFFFFF;
    const auto channel = [](uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
    // Integer blend a x c + b x (255 - c), rounded: (sum + 127) / 255 rounds half up exactly.
    const auto mix = [&](uint32_t a, uint32_t b, int c) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= static_cast<uint32_t>((channel(a, shift) * c + channel(b, shift) * (255 - c) + 127) / 255) << shift;
        return out;
    };
    m_pixels.assign(n, 0);
    // Outside the glyph widened by the outline every pixel stays transparent.
    const int py0 = std::max(0, by0 - o), py1 = std::min(h, by1 + o);
    const int px0 = std::max(0, bx0 - o), px1 = std::min(w, bx1 + o);
    for (int y = py0; glyph.bitmap && y < py1; ++y) {
        const uint8_t* cover = &m_cover[static_cast<size_t>(y + o) * pw + o];
        const uint8_t* around = outlinePlane ? outlinePlane + static_cast<size_t>(y + o) * pw + o : nullptr;
        uint32_t* out = &m_pixels[static_cast<size_t>(y) * w];
        if (!around && !colored) {
            for (int x = px0; x < px1; ++x)
                out[x] = static_cast<uint32_t>(cover[x]) << 24 | (cover[x] ? text : 0u);
            continue;
        }
        // Integer fast paths for the frequent cases; the float blend only under a translucent outline.
        for (int x = px0; x < px1; ++x) {
            const int c = cover[x];
            const int ov = around ? around[x] : 0;
            const uint32_t fg = colored ? m_own[static_cast<size_t>(y) * w + x] : text;
            if (c == 0) {
                out[x] = ov ? static_cast<uint32_t>(ov) << 24 | outline : 0;
            } else if (c == 255) {
                out[x] = 0xFF000000u | fg;
            } else if (ov == 255) {
                out[x] = 0xFF000000u | mix(fg, outline, c);
            } else if (ov == 0) {
                out[x] = static_cast<uint32_t>(c) << 24 | fg;
            } else {
                BlendOverOutline(cover + x, around + x, out + x, 1, fg, outline);
            }
        }
    }
    // The box of pixels that may be non-zero: the glyph widened by the outline, plus the line rows.
    int ny0 = glyph.bitmap ? py0 : h, ny1 = glyph.bitmap ? py1 : 0;
    int nx0 = glyph.bitmap ? px0 : w, nx1 = glyph.bitmap ? px1 : 0;
    const auto drawRows = [&](int top, int thickness) {
        const int r0 = std::max(0, o + top), r1 = std::min(h, o + top + thickness);
        for (int y = r0; y < r1; ++y)
            std::fill_n(&m_pixels[static_cast<size_t>(y) * w], w, 0xFF000000u | text);
        if (r1 > r0) {
            ny0 = std::min(ny0, r0);
            ny1 = std::max(ny1, r1);
            nx0 = 0;
            nx1 = w;
        }
    };
    if (m_style & kStyleUnderline)
        drawRows(m_selected->GetUnderlinePosition(), m_selected->GetUnderlineThickness());
    if (m_style & kStyleStrikeout)
        drawRows(m_selected->GetStrikeoutPosition(), m_selected->GetStrikeoutThickness());
    const int s = m_shadow;
    const uint32_t shadow = shadowColor & 0xFFFFFF;
    // Bottom-right first, so every source pixel (up and left) still holds its alpha from before the shadow.
    for (int y = std::min(h, ny1 + s) - 1; s > 0 && y >= std::max(s, ny0 + s); --y) {
        uint32_t* row = &m_pixels[static_cast<size_t>(y) * w];
        const uint32_t* source = &m_pixels[static_cast<size_t>(y - s) * w];
        for (int x = std::min(w, nx1 + s) - 1; x >= std::max(s, nx0 + s); --x) {
            const uint32_t q = row[x] >> 24;
            const uint32_t sa = source[x - s] >> 24;
            if (q == 255 || sa == 0)
                continue;
            if (q == 0) {
                row[x] = sa << 24 | shadow;
                continue;
            }
            if (sa == 255) {
                // An opaque shadow: alpha 1, colour pixel x Q + shadow x (1 - Q), as an exact integer blend.
                row[x] = 0xFF000000u | mix(row[x], shadow, static_cast<int>(q));
                continue;
            }
            // Shadow beneath a translucent pixel: alpha s(1 - Q) + Q, colours weighted by their shares.
            const float qf = q / 255.0f;
            const float k = sa / 255.0f * (1.0f - qf);
            const float a = k + qf;
            const float inv = 1.0f / a;
            uint32_t px = static_cast<uint32_t>(a * 255.0f + 0.5f) << 24;
            for (int shift = 0; shift < 24; shift += 8)
                px |= static_cast<uint32_t>((channel(shadow, shift) * k + channel(row[x], shift) * qf) * inv + 0.5f)
                      << shift;
            row[x] = px;
        }
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = page.GetRow(y0 + y);
        if (row)
            std::memcpy(row + static_cast<size_t>(x0) * 4, &m_pixels[static_cast<size_t>(y) * w],
                        static_cast<size_t>(w) * 4);
    }
}

} // namespace orvinta
