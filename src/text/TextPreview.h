#pragma once
// A stand-in for message layers until they exist: `print` draws its text with the current layer's font
// attributes (face, size, colours, outline, shadow, style, kerning) onto an image layer named "text" plus the
// layer name (drawn in the layer order of that name), left to right from the attribute record's left/top,
// wrapping at its width. Shown after the next `flip`, like other layers. The message layers replace this handler when
// they register `print`.
#include "display/tags/LayerTags.h"
#include "text/FontTags.h"
#include "text/font/CFontRenderer.h"

#include <map>
#include <memory>
#include <string>

namespace orvinta {

class CTextPreview {
public:
    CTextPreview(CFontTags& fonts, CLayerTags& layers, std::shared_ptr<CFontRenderer> renderer);

    CFontTags& GetFonts() { return m_fonts; }
    CLayerTags& GetLayers() { return m_layers; }
    CFontRenderer& GetRenderer() { return *m_renderer; }

    struct SPage {
        std::shared_ptr<ISurface> surface; // the text drawn so far
        float x = 0;                       // pen position inside the text area
        float y = 0;
        float lineHeight = 0;
    };
    SPage& GetPage(const std::string& layer) { return m_pages[layer]; }

private:
    CFontTags& m_fonts;
    CLayerTags& m_layers;
    std::shared_ptr<CFontRenderer> m_renderer;
    std::map<std::string, SPage> m_pages;
};

void TagPrintPreview(CTextPreview& preview, const CScriptBlock& block, bool raw);

// Registers `print` (the preview) over the engine's placeholder.
void RegisterTextPreview(CTagTable& table, CTextPreview& preview);

} // namespace orvinta
