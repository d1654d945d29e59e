/*
 * Draws one image surface through a compositor and turns pointer state into click, hover and drag
 * events. Setters record what changed as dirty bits. OnUpdate runs hit testing against the inverse
 * world matrix kept by RebuildMatrix, fires handlers and moves a dragged layer. OnDraw then
 * rebuilds the mask-transition alpha when needed and hands the surface, mask, clip and properties
 * to the compositor. SetSurface drops any mask, so a mask has to be set after its surface.
 */
#include "display/tree/CLayer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "render/soft/MaskResult.h"
#include "render/IGraphicsRenderer.h"
#include "render/soft/CImageCompositor.h"

namespace orvinta {

CLayer::CLayer(IGraphicsRenderer* renderer, std::shared_ptr<const IPointerInput> pointer)
    : m_renderer(renderer), m_pointer(std::move(pointer)) {}

std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyProperties) const {
    // Without properties the new layer shares only the renderer and pointer input; everything else
    // starts at its defaults.
    if (!copyProperties)
        return std::make_shared<CLayer>(m_renderer, m_pointer);
    // The copy constructor copies the surface, mask, handlers and drag settings; the compositor
    // slot gives the copy an empty cache.
    auto copy = std::make_shared<CLayer>(*this);
    // The copy is a new object for the renderer and has no drag or hover history of its own.
    copy->AddDirty(kDirtyInitial);
    copy->m_dragStartPointer = {-1, -1};
    copy->m_wasInside = false;
    return copy;
}

float CLayer::GetWidth() const {
    if (!m_surface)
        return 0;
    // A clip of zero width means no clip, so the whole surface counts. For example, a 640-pixel
    // surface with a 100-wide clip reports 100, and with no clip reports 640.
    float w = GetClip().GetWidth();
    return w != 0 ? w : static_cast<float>(m_surface->GetWidth());
}

float CLayer::GetHeight() const {
    if (!m_surface)
        return 0;
    float h = GetClip().GetHeight();
    return h != 0 ? h : static_cast<float>(m_surface->GetHeight());
}

TLayerEventHandler CLayer::GetEventHandler(int kind) const {
    // An out-of-range kind yields an empty handler rather than reading past the array.
    if (kind < 0 || kind >= kEventKindCount)
        return {};
    return m_handlers[kind];
}

uint8_t CLayer::GetEventEnabled(int kind) const {
    if (kind < 0 || kind >= kEventKindCount)
        return 0;
    return m_enabled[kind];
}

void CLayer::SetEventHandler(int kind, TLayerEventHandler handler) {
    if (kind >= 0 && kind < kEventKindCount)
        m_handlers[kind] = std::move(handler);
}

void CLayer::SetEventEnabled(int kind, uint8_t enabled) {
    if (kind >= 0 && kind < kEventKindCount)
        m_enabled[kind] = enabled;
}

void CLayer::SetSurface(std::shared_ptr<const ISurface> surface) {
    m_surface = std::move(surface);
    // The old mask was checked against the old surface's size and format, so it cannot be kept.
    m_mask.reset();
    m_maskResult.reset();
    // The same surface object may come back with new pixels, so this always counts as a change.
    AddDirty(GetLayerMode() == kLayerModeColorKey ? (kDirtyAppearance | kDirtyColorKey) : kDirtyAppearance);
}

void CLayer::SetMask(std::shared_ptr<const ISurface> mask) {
    if (!mask) {
        // Clearing an already empty mask adds no dirty bits.
        if (m_mask) {
            m_mask.reset();
            m_maskResult.reset();
            m_maskedSource.reset();
            AddDirty(kDirtyAppearance);
        }
        return;
    }
    // A mismatched mask is ignored and the previous mask stays in place.
    if (!m_surface || (m_surface->GetFormat() != kFormatBgrx && m_surface->GetFormat() != kFormatBgra))
        return;
    if (mask->GetFormat() != kFormatGrey8 || mask->GetWidth() != m_surface->GetWidth() ||
        mask->GetHeight() != m_surface->GetHeight())
        return;
    m_mask = std::move(mask);
    m_maskResult.reset();
    AddDirty(kDirtyAppearance);
}

void CLayer::SetColorKey(uint32_t rgb) {
    // Only the colour bits are kept. For example, 0xFF123456 becomes 0x123456, so a key that
    // differs only in the top byte is not a change.
    rgb &= 0xFFFFFF;
    if (rgb != m_colorKey) {
        m_colorKey = rgb;
        AddDirty(kDirtyColorKey);
    }
}

void CLayer::SetMaskTransition(int vague, int step) {
    if (vague != m_vague || step != m_step) {
        m_vague = vague;
        m_step = step;
        AddDirty(kDirtyAppearance);
    }
}

void CLayer::RebuildMatrix() {
    CDisplayObject::RebuildMatrix();
    // HitTest uses this inverse to map pointer positions into the layer's local space, so it must
    // be rebuilt whenever the world matrix is.
    m_inverse = GetWorldMatrix().Inverse();
}

bool CLayer::HitTest() const {
    if (!m_pointer || !m_surface)
        return false;
    TPoint<float> p = m_pointer->GetPointerPosition();
    // The 0.5 offset samples the centre of the pointer's pixel rather than its corner.
    TPoint<float> local = m_inverse.Transform({p.x + 0.5f, p.y + 0.5f});
    // Negated comparisons also reject NaN coordinates.
    if (!(local.x >= 0) || !(local.y >= 0) || local.x >= GetWidth() || local.y >= GetHeight())
        return false;
    TRect<float> clip = GetClip();
    // The clip's origin moves local coordinates into surface pixels. For example, a clip at (32,
    // 0) with local (5.7, 3.2) reads pixel (37, 3).
    float sx = std::trunc(clip.GetLeft() + local.x);
    float sy = std::trunc(clip.GetTop() + local.y);
    if (!(sx >= 0 && sy >= 0 && sx < static_cast<float>(m_surface->GetWidth()) &&
          sy < static_cast<float>(m_surface->GetHeight())))
        return false;
    std::optional<uint32_t> pixel = m_surface->GetPixel({static_cast<int>(sx), static_cast<int>(sy)});
    if (!pixel)
        return false;
    // With threshold 0, every pixel inside the surface counts, including fully transparent ones.
    if (m_clickableThreshold == 0)
        return true;
    // The fourth byte of an opaque (format 1) surface is not alpha and may hold anything: such pixels are
    // fully opaque.
    uint32_t alpha = m_surface->GetFormat() == kFormatBgrx ? 255u : (*pixel >> 24);
    // For example, with threshold 128 a pixel whose alpha is 0x80 is a hit, and one whose alpha is
    // 0x7F is not.
    return static_cast<int>(alpha) >= m_clickableThreshold;
}

void CLayer::Fire(int kind) const {
    // A copy: the handler may replace or reset itself while it runs.
    if (m_handlers[kind] && m_enabled[kind]) {
        TLayerEventHandler handler = m_handlers[kind];
        handler();
    }
}

void CLayer::BeginDrag() {
    if (!m_pointer)
        return;
    // DragIn fires before the start positions are recorded, so the handler still sees the layer at
    // its old place.
    Fire(kEventDragIn);
    m_dragStartPointer = m_pointer->GetPointerPosition();
    m_dragStartPosition = {GetLeft(), GetTop()};
}

void CLayer::OnUpdate(const CMatrix2D& /*matrix*/, float /*alpha*/, int /*dirty*/) {
    // A handler counts only when it is set and its enabled flag is nonzero.
    auto armed = [this](int kind) { return m_handlers[kind] && m_enabled[kind]; };
    // When no event could fire, the whole pass is skipped, including the update of m_wasInside.
    if (!m_pointer || (!m_draggable && !armed(kEventClick) && !armed(kEventRollover) && !armed(kEventRollout)))
        return;
    const bool inside = HitTest();
    const IPointerInput& pointer = *m_pointer;
    // A draggable layer never fires clicks; a press on it starts a drag instead.
    if (armed(kEventClick) && inside && !m_draggable && pointer.IsPrimaryReleased())
        Fire(kEventClick);
    if (inside && !m_wasInside)
        Fire(kEventRollover);
    else if (!inside && m_wasInside)
        Fire(kEventRollout);

    if (m_draggable) {
        // A start pointer of (-1, -1) marks that no drag is running.
        const bool dragging = !(m_dragStartPointer == TPoint<float>{-1, -1});
        if (dragging) {
            TPoint<float> now = pointer.GetPointerPosition();
            // The layer follows the pointer's movement since the drag began. For example, a start
            // at (100, 50) with the pointer going from (10, 10) to (30, 15) gives (120, 55).
            float x = m_dragStartPosition.x + (now.x - m_dragStartPointer.x);
            float y = m_dragStartPosition.y + (now.y - m_dragStartPointer.y);
            if (!m_dragArea.IsZero()) {
                // The max() collapses an inverted area to its left or top edge instead of passing
                // clamp a low bound above its high bound.
                x = std::clamp(x, m_dragArea.GetLeft(), std::max(m_dragArea.GetLeft(), m_dragArea.GetRight()));
                y = std::clamp(y, m_dragArea.GetTop(), std::max(m_dragArea.GetTop(), m_dragArea.GetBottom()));
            }
            // Move the already built world matrix by the change (in the parent's space) so that this frame
            // draws the new position; SetLeft/SetTop keep the properties and dirty bits right.
            float dx = x - GetLeft();
            float dy = y - GetTop();
            const CMatrix2D& parent = GetParentMatrix();
            CMatrix2D world = GetWorldMatrix();
            // The parent's linear part maps the local offset into world space; under a parent
            // scaled by 2, dx = 10 moves the layer 20 pixels.
            world.tx += parent.a * dx + parent.b * dy;
            world.ty += parent.c * dx + parent.d * dy;
            SetWorldMatrix(world);
            m_inverse = world.Inverse();
            SetLeft(x);
            SetTop(y);
            // On release, the layer first moves to its final position, then DragOut fires and the
            // drag ends.
            if (!pointer.IsPrimaryHeld()) {
                Fire(kEventDragOut);
                m_dragStartPointer = {-1, -1};
            } else {
                Fire(kEventDrag);
            }
        } else if (inside && pointer.IsPrimaryPressed()) {
            BeginDrag();
        }
    }
    m_wasInside = inside;
}

void CLayer::BuildMaskResult() {
    // A mask without pixels yields no result, and any existing result is kept.
    if (!m_mask || m_vague < 0 || !m_mask->HasPixels())
        return;
    if (!m_maskResult || m_maskResult->GetWidth() != m_mask->GetWidth() ||
        m_maskResult->GetHeight() != m_mask->GetHeight() || m_maskResult->GetFormat() != kFormatGrey8) {
        std::shared_ptr<ISurface> result = m_renderer ? m_renderer->CreateSurface() : nullptr;
        // A nonzero return from Create is treated as failure. OnDraw then finds no result and
        // draws without a mask.
        if (!result || result->Create(m_mask->GetWidth(), m_mask->GetHeight(), kFormatGrey8, 0)) {
            m_maskResult.reset();
            return;
        }
        m_maskResult = std::move(result);
    }
    // The result has the mask's size and format (made so just above), and the mask is grey (SetMask accepts no
    // other): computing cannot fail.
    [[maybe_unused]] const bool computed = ComputeMaskResult(*m_maskResult, *m_mask, m_vague, m_step);
    assert(computed);
}

void CLayer::OnDraw(const CMatrix2D& matrix, float alpha, int dirty) {
    if (!m_renderer || !m_surface)
        return;
    TImageDraw draw;
    draw.surface = m_surface.get();
    // While a mask transition runs, its result is the alpha of the source.
    const bool masked = m_mask && m_vague >= 0;
    // The result is recomputed only when it is missing or the appearance changed, because the
    // transition (vague, step) and the mask set appearance bits.
    if (masked && (!m_maskResult || (dirty & kDirtyAppearance) != 0))
        BuildMaskResult();
    draw.mask = masked ? m_maskResult.get() : nullptr;
    if (!masked)
        m_maskedSource.reset(); // a finished mask transition keeps no screen-sized copy
    // The fast path needs an identity linear part (translation is allowed), no clip and a non-grey
    // source.
    if (draw.mask && matrix.IsIdentityLinear() && GetClip().IsZero() && m_surface->GetFormat() != kFormatGrey8) {
        // Unscaled: colours and mask alpha side by side in one surface, which the compositor blends directly
        // instead of resampling the whole image.
        const int w = m_surface->GetWidth(), h = m_surface->GetHeight();
        if (!m_maskedSource || m_maskedSource->GetWidth() != w || m_maskedSource->GetHeight() != h ||
            m_maskedSource->GetFormat() != kFormatBgra) {
            m_maskedSource = m_renderer->CreateSurface();
            if (m_maskedSource && m_maskedSource->Create(w, h, kFormatBgra, 0))
                m_maskedSource.reset();
            // A new surface holds no merged pixels yet, so it is forced through the merge below
            // and counts as changed for the compositor.
            dirty |= kDirtyAppearance;
        }
        // If merging fails, drawing falls back to the source plus a separate mask.
        if (m_maskedSource && (dirty & kDirtyAppearance) != 0 &&
            !MergeMaskAlpha(*m_maskedSource, *m_surface, *m_maskResult))
            m_maskedSource.reset();
        if (m_maskedSource) {
            draw.surface = m_maskedSource.get();
            draw.mask = nullptr;
        }
    }
    draw.matrix = matrix;
    draw.clip = GetClip();
    draw.alpha = alpha;
    draw.layerMode = GetLayerMode();
    draw.colorKey = m_colorKey;
    // The last argument tells the compositor whether the appearance changed, so it knows whether
    // its prepared source can be reused.
    m_compositor.compositor.Draw(*m_renderer, draw, (dirty & kDirtyAppearance) != 0);
}

} // namespace orvinta
