#pragma once

#include "render/CMatrix2D.h"
#include "render/CSurface.h"
#include "render/TRect.h"

#include <cstdint>
#include <vector>

namespace orvinta {

class IGraphicsRenderer;

// What an image layer hands to the software compositor for one draw.
struct TImageDraw {
    const ISurface* surface = nullptr; // content; formats 0 (drawn as grey), 1 or 2
    const ISurface* mask = nullptr;    // mask-transition result: format 0 alpha of the surface's size, or null
    CMatrix2D matrix;                  // world matrix of the layer
    TRect<float> clip;                 // source rectangle in the surface; all zero = the whole surface
    float alpha = 1.0f;                // combined opacity 0..1
    int layerMode = 0;                 // ELayerMode
    uint32_t colorKey = 0;             // 24-bit RGB, for the colour-key mode
};

// A view of pixels ready to be blended: rows of width 32-bit pixels, pitch bytes apart.
struct TSourceView {
    const uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int format = 0;
};

// Draws image layers into the renderer's current target on the CPU. One compositor belongs to one layer and
// caches the resampled ("prepared") source until the surface, clip, mask, matrix or target size changes or the
// layer reports an appearance change.
class CImageCompositor {
public:
    // appearanceChanged: the layer's dirty bit 4 (content, clip, mask, colour effects) is set this frame.
    void Draw(IGraphicsRenderer& renderer, const TImageDraw& draw, bool appearanceChanged);
    // Same, into an explicit target (format 1 or 2); fresh is the fresh-target flag, updated in place.
    void DrawInto(ISurface& target, int& fresh, const TImageDraw& draw, bool appearanceChanged);
    // Forgets the prepared source.
    void Invalidate() { m_valid = false; }
    // Number of times the source was resampled (for tests of the cache).
    int GetPrepareCount() const { return m_prepareCount; }

    // Computes the destination rectangle of a draw (before clipping to the target) and the view of pixels
    // that fills it. Exposed for tests; Draw uses it.
    bool Prepare(const TImageDraw& draw, const TRect<int>& targetRect, bool appearanceChanged, TSourceView& view,
                 TRect<int>& destination);

private:
    bool Resample(const TImageDraw& draw, const TRect<int>& frame, const TRect<int>& valid, const TRect<int>& visible,
                  bool axisAligned);

    CSurface m_work;
    std::vector<const uint8_t*> m_srcRows;
    std::vector<const uint8_t*> m_maskRows;
    bool m_valid = false;
    int m_prepareCount = 0;
    // Cache key of m_work.
    const ISurface* m_surface = nullptr;
    const ISurface* m_mask = nullptr;
    CMatrix2D m_matrix;
    TRect<float> m_clip;
    TRect<int> m_target;
    TRect<int> m_destination;
};

// Blends a prepared view into target at destination (already inside the target). Handles the fresh-target
// copy: while fresh is 1 the first normal-mode draw at full opacity copies its pixels (clearing the rest of
// the target), anything else clears the target first and blends.
void CompositeView(ISurface& target, int& fresh, const TSourceView& view, const TRect<int>& destination, int f,
                   int layerMode, uint32_t colorKey);

// F = floor(alpha * 255 + 0.5), limited to 0..255.
int OpacityByte(float alpha);

} // namespace orvinta
