#include "text/font/CFontRenderer.h"

#include "media/CImageLoaders.h"
#include "text/font/CFreeTypeFont.h"
#include "text/font/CRenderedFont.h"
#include "text/font/CSystemFont.h"

#include <algorithm>
#include <cmath>

namespace orvinta {

namespace {

bool IsSpace(ETextMode mode, uint16_t code) {
    return code == 0x20 || code == 0x3000 || (mode == Sjis && code == 0x8140);
}

struct SColor {
    float r, g, b;
};

SColor Channels(uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF), static_cast<float>((argb >> 8) & 0xFF),
            static_cast<float>(argb & 0xFF)};
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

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
    return m_cache->Insert(key, CClippedSurface{std::move(page), TRect<float>(static_cast<float>(x),
                                                                              static_cast<float>(y),
                                                                              static_cast<float>(w),
                                                                              static_cast<float>(h))});
}

// The cell, before the shadow: every pixel is the glyph (colour, coverage c) laid over the outline (outline
// colour, alpha = the largest coverage within the outline radius). Where the outline is opaque this is
// colour x c + outline colour x (1 - c) at full alpha; without an outline the glyph keeps its own coverage as
// alpha, so its edges stay smooth on any background. Underline and strikeout rows are drawn opaque in the text
// colour. The shadow (the cell's alpha moved right and down) is then laid beneath the cell.
void CFontRenderer::Compose(const SGlyph& glyph, uint32_t color, uint32_t shadowColor,
                            uint32_t outlineColor, ISurface& page, int x0, int y0, int w, int h) {
    const size_t n = static_cast<size_t>(w) * h;
    const int o = m_outline;
    m_cover.assign(n, 0.0f);
    const bool colored = glyph.pixelMode == kGlyphColor;
    std::vector<SColor> own; // colour glyphs bring their own colour per pixel
    if (colored)
        own.assign(n, SColor{0, 0, 0});
    if (glyph.bitmap && (glyph.pixelMode == kGlyphCoverage || colored)) {
        for (int gy = 0; gy < glyph.rows; ++gy) {
            const int cy = o + glyph.top + gy;
            if (cy < 0 || cy >= h)
                continue;
            const uint8_t* row = glyph.bitmap + static_cast<ptrdiff_t>(gy) * glyph.pitch;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int cx = o + glyph.left + gx;
                if (cx < 0 || cx >= w)
                    continue;
                const size_t i = static_cast<size_t>(cy) * w + cx;
                if (colored) {
                    const uint8_t* p = row + gx * 4;
                    m_cover[i] = p[3] / 255.0f;
                    own[i] = SColor{static_cast<float>(p[2]), static_cast<float>(p[1]), static_cast<float>(p[0])};
                } else {
                    m_cover[i] = row[gx] / 255.0f;
                }
            }
        }
    }
    // Largest coverage in the square of radius o: a running maximum along rows, then along columns.
    m_outlineAlpha.assign(n, 0.0f);
    if (o > 0) {
        m_rowMax.assign(n, 0.0f);
        for (int yy = 0; yy < h; ++yy) {
            const float* src = &m_cover[static_cast<size_t>(yy) * w];
            float* dst = &m_rowMax[static_cast<size_t>(yy) * w];
            for (int xx = 0; xx < w; ++xx) {
                float m = 0.0f;
                for (int k = std::max(0, xx - o); k <= std::min(w - 1, xx + o); ++k)
                    m = std::max(m, src[k]);
                dst[xx] = m;
            }
        }
        for (int yy = 0; yy < h; ++yy) {
            float* dst = &m_outlineAlpha[static_cast<size_t>(yy) * w];
            for (int xx = 0; xx < w; ++xx) {
                float m = 0.0f;
                for (int k = std::max(0, yy - o); k <= std::min(h - 1, yy + o); ++k)
                    m = std::max(m, m_rowMax[static_cast<size_t>(k) * w + xx]);
                dst[xx] = m;
            }
        }
    }
    const SColor text = Channels(color);
    const SColor outline = Channels(outlineColor);
    const SColor shadow = Channels(shadowColor);
    // Straight colour (0-255) and alpha (0-1) of the cell.
    std::vector<SColor> rgb(n);
    std::vector<float> alpha(n);
    for (size_t i = 0; i < n; ++i) {
        const float c = m_cover[i];
        const float ov = m_outlineAlpha[i];
        const SColor& fg = colored ? own[i] : text;
        if (c > 0.0f) {
            const float a = c + ov * (1.0f - c);
            const float k = ov * (1.0f - c);
            rgb[i] = SColor{(fg.r * c + outline.r * k) / a, (fg.g * c + outline.g * k) / a, (fg.b * c + outline.b * k) / a};
            alpha[i] = a;
        } else {
            rgb[i] = outline;
            alpha[i] = ov;
        }
    }
    const auto drawRows = [&](int top, int thickness) {
        for (int yy = std::max(0, o + top); yy < std::min(h, o + top + thickness); ++yy)
            for (int xx = 0; xx < w; ++xx) {
                rgb[static_cast<size_t>(yy) * w + xx] = text;
                alpha[static_cast<size_t>(yy) * w + xx] = 1.0f;
            }
    };
    if (m_style & kStyleUnderline)
        drawRows(m_selected->GetUnderlinePosition(), m_selected->GetUnderlineThickness());
    if (m_style & kStyleStrikeout)
        drawRows(m_selected->GetStrikeoutPosition(), m_selected->GetStrikeoutThickness());
    const int s = m_shadow;
    // Bottom-right first, so every source pixel (up and left) still holds its alpha from before the shadow.
    for (int yy = h - 1; s > 0 && yy >= s; --yy) {
        for (int xx = w - 1; xx >= s; --xx) {
            const size_t i = static_cast<size_t>(yy) * w + xx;
            const float q = alpha[i];
            const float sa = alpha[static_cast<size_t>(yy - s) * w + (xx - s)];
            if (q >= 1.0f || sa <= 0.0f)
                continue;
            const float a = sa * (1.0f - q) + q;
            const float k = sa * (1.0f - q);
            const SColor c = rgb[i];
            rgb[i] = SColor{(shadow.r * k + c.r * q) / a, (shadow.g * k + c.g * q) / a, (shadow.b * k + c.b * q) / a};
            alpha[i] = a;
        }
    }
    for (int yy = 0; yy < h; ++yy) {
        uint8_t* row = page.GetRow(y0 + yy);
        if (!row)
            continue;
        row += static_cast<size_t>(x0) * 4;
        for (int xx = 0; xx < w; ++xx) {
            const size_t i = static_cast<size_t>(yy) * w + xx;
            const uint8_t a = ToByte(alpha[i] * 255.0f);
            if (a == 0)
                continue; // the page is already transparent black there
            row[xx * 4 + 0] = ToByte(rgb[i].b);
            row[xx * 4 + 1] = ToByte(rgb[i].g);
            row[xx * 4 + 2] = ToByte(rgb[i].r);
            row[xx * 4 + 3] = a;
        }
    }
}

} // namespace orvinta
