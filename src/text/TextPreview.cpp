/*
 * Draws the text of a `print` tag with the current layer's font attributes onto a page surface
 * kept per layer name, then shows that surface as an image layer under the layer root.
 * CTextPreview holds the font and layer tag state, one renderer, and a map from layer name to
 * page. Each page keeps its surface and pen position between calls, so successive prints continue
 * where the previous one stopped. TagPrintPreview records the block, selects the face, starts from
 * a copy of the page's surface, blends each rendered cell and wraps at the area's width, then
 * replaces the child layer named "text" plus the layer name.
 */
#include "text/TextPreview.h"

#include "display/tree/COrvintaLayer.h"
#include "encoding/Encoding.h"
#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "render/IGraphicsRenderer.h"
#include "text/FontMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvinta {

namespace {

// Lays a straight-alpha cell over straight-alpha pixels ("over" compositing).
void BlendCell(const CClippedSurface& cell, ISurface& target, int left, int top) {
    // The cell rectangle locates the glyph inside the renderer's shared surface, so reads are
    // offset by cx and cy; columns outside the target width are skipped, and so are rows where
    // either surface returns no row.
    const int cx = static_cast<int>(cell.rect.GetLeft()), cy = static_cast<int>(cell.rect.GetTop());
    const int w = static_cast<int>(cell.rect.GetWidth()), h = static_cast<int>(cell.rect.GetHeight());
    for (int y = 0; y < h; ++y) {
        const int ty = top + y;
        uint8_t* dst = target.GetRow(ty);
        const uint8_t* src = cell.surface->GetRow(cy + y);
        if (!dst || !src)
            continue;
        for (int x = 0; x < w; ++x) {
            const int tx = left + x;
            if (tx < 0 || tx >= target.GetWidth())
                continue;
            const uint8_t* s = src + (cx + x) * 4;
            uint8_t* d = dst + tx * 4;
            // Straight-alpha over: with sa 0.5 on an opaque pixel (da 1), a is 1 and each channel
            // becomes half source plus half destination.
            const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
            const float a = sa + da * (1.0f - sa);
            if (a <= 0.0f)
                continue;
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * da * (1.0f - sa)) / a + 0.5f);
            d[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
        }
    }
}

} // namespace

CTextPreview::CTextPreview(CFontTags& fonts, CLayerTags& layers, std::shared_ptr<CFontRenderer> renderer)
    : m_fonts(fonts), m_layers(layers), m_renderer(std::move(renderer)) {}

void TagPrintPreview(CTextPreview& preview, const CScriptBlock& block, bool raw) {
    CFontTags& fonts = preview.GetFonts();
    const std::string name = fonts.GetCurrentName();
    const CTextProperty& a = fonts.GetLayer(name).record;
    fonts.Record(block, raw);
    CFontRenderer& renderer = preview.GetRenderer();
    const ETextMode mode = GetTextMode();
    renderer.SetEncoding(mode);
    // The default face is held in Shift_JIS; a UTF-8 game names it in UTF-8.
    const std::string face = mode == Utf8 && a.face == kDefaultFace ? SjisToUtf8(a.face) : a.face;
    // Select returns true on failure; a non-positive size skips selection and is logged the same
    // way.
    if (a.size <= 0 || renderer.Select(face, a.size, (a.style & kTextBold) != 0, (a.style & kTextItalic) != 0)) {
        fonts.GetEngine().LogBlock(2, block, kMsgFontNotSelected, face + " (" + renderer.GetLastError() + ")");
        return;
    }
    renderer.SetOutline(a.outline);
    renderer.SetShadow(a.shadow);
    renderer.SetUnderline((a.style & kTextUnderline) != 0);
    renderer.SetStrikeout((a.style & kTextStrikeout) != 0);
    // A zero or negative area size still yields a 1-pixel surface, and sizes are capped at 8192.
    const int width = std::clamp(static_cast<int>(a.width), 1, 8192);
    const int height = std::clamp(static_cast<int>(a.height), 1, 8192);
    CTextPreview::SPage& page = preview.GetPage(name);
    std::shared_ptr<ISurface> surface = preview.GetLayers().GetRenderer()->CreateSurface();
    // Create also returns non-zero on failure; the page keeps its previous surface then.
    if (!surface || surface->Create(width, height, kFormatBgra, 0))
        return;
    // A fresh copy each time: the old surface may still be on screen.
    if (page.surface && page.surface->GetWidth() == width && page.surface->GetHeight() == height)
        for (int y = 0; y < height; ++y)
            std::memcpy(surface->GetRow(y), page.surface->GetRow(y), static_cast<size_t>(width) * 4);
    else
        surface->Clear();
    const std::string& text = block.GetParameter("data");
    // Cells include the shadow and an outline on both sides; with outline 2, shadow 1 and a
    // 25-pixel cell, the pen advances 20.
    const int extra = a.shadow + 2 * a.outline;
    for (size_t i = 0; i < text.size();) {
        // At least one byte, so the loop always moves forward.
        const size_t length = std::max<size_t>(1, CharLengthAt(mode, text, i));
        const uint16_t code = renderer.Decode(text, i);
        i += length;
        const CClippedSurface cell = renderer.Render(code, a.color, a.shadowColor, a.outlineColor);
        if (!cell.surface)
            continue;
        const float advance = cell.rect.GetWidth() - static_cast<float>(extra);
        // A wrap happens only when the pen is not at the line start, so a glyph wider than the
        // area is still drawn once.
        if (page.x > 0 && page.x + advance > static_cast<float>(width)) {
            page.x = 0;
            page.y += page.lineHeight + a.spaceMiddle;
            page.lineHeight = 0;
        }
        BlendCell(cell, *surface, static_cast<int>(std::lround(page.x)), static_cast<int>(std::lround(page.y)));
        page.x += advance + a.kerning;
        // The tallest cell on the line sets how far the next line moves down, plus spaceMiddle.
        page.lineHeight = std::max(page.lineHeight, cell.rect.GetHeight() - static_cast<float>(extra));
    }
    // The next print on this layer starts from this surface and pen position.
    page.surface = surface;
    std::shared_ptr<ILayer> image = preview.GetLayers().GetRenderer()->CreateLayer();
    if (!image)
        return;
    image->SetSurface(surface);
    auto layer =
        std::make_shared<COrvintaLayer>(preview.GetLayers().GetRenderer(), mode, preview.GetLayers().GetServices());
    layer->SetLayerContent(image);
    layer->SetLeft(a.left);
    layer->SetTop(a.top);
    const std::string id = "text" + name;
    const std::shared_ptr<COrvintaLayer>& root = preview.GetLayers().GetRoot();
    // Any existing layer with this id is removed before the new one is attached.
    if (root->Find(id))
        (void)root->SetChild(id, nullptr);
    (void)root->SetChild(id, layer);
}

void RegisterTextPreview(CTagTable& table, CTextPreview& preview) {
    table.Add("print", &TagPrintPreview, preview);
}

} // namespace orvinta
