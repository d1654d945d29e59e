/*
 * Implements the base display node. Setters store a value only when it differs and then mark the
 * matching dirty bits. Render serves both the update and the draw pass: it picks up a moved parent
 * matrix, rebuilds the world matrix when position is pending, and passes the node's own work to
 * OnUpdate or OnDraw. Bits a pass handles are only recorded as consumed; CommitDirty clears them
 * afterwards, so a bit marked again in between survives. UnionBounds and AppendOutline map the
 * node's corners through a matrix, applying the local transform unless the caller says it is
 * already in it.
 */
#include "display/tree/CDisplayObject.h"

#include <cmath>

namespace orvinta {

namespace {

// Each of the six entries is compared within CMatrix2D::kEpsilon. linearChanged reports a change
// in a, b, c or d, which tells a pure shift of the parent apart from a rotation or scale.
bool DiffersFrom(const CMatrix2D& x, const CMatrix2D& y, bool& linearChanged) {
    auto off = [](float p, float q) { return std::fabs(p - q) >= CMatrix2D::kEpsilon; };
    linearChanged = off(x.a, y.a) || off(x.b, y.b) || off(x.c, y.c) || off(x.d, y.d);
    return linearChanged || off(x.tx, y.tx) || off(x.ty, y.ty);
}

} // namespace

// A rect whose width or height is not above 0 counts as empty and becomes a 1x1 rect at p.
// Otherwise only the edges that p lies beyond are moved out to it.
void UnionPoint(TRect<float>& rect, TPoint<float> p) {
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0) {
        rect = TRect<float>(p.x, p.y, 1, 1);
        return;
    }
    if (p.x < rect.GetLeft())
        rect.SetLeft(p.x, false);
    if (p.x > rect.GetRight())
        rect.SetRight(p.x, false);
    if (p.y < rect.GetTop())
        rect.SetTop(p.y, false);
    if (p.y > rect.GetBottom())
        rect.SetBottom(p.y, false);
}

// The copy keeps every property but is marked initial-dirty and changed, with nothing consumed, so
// its first pass handles it in full.
std::shared_ptr<IDisplayObject> CDisplayObject::Clone(bool copyProperties) const {
    if (!copyProperties)
        return std::make_shared<CDisplayObject>();
    auto copy = std::make_shared<CDisplayObject>(*this);
    copy->m_dirty |= kDirtyInitial;
    copy->m_consumed = 0;
    copy->m_changed = true;
    return copy;
}

// A fully transparent object whose only pending change is appearance reports nothing pending,
// since that change cannot show.
int CDisplayObject::GetDirty() const {
    if (m_alpha == 0.0f && m_dirty == kDirtyAppearance)
        return 0;
    return m_dirty;
}

namespace {

// Stores value and reports whether it differed, so that setters mark dirty bits only for real changes.
template <typename T> bool Store(T& member, const T& value) {
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void CDisplayObject::SetLeft(float v) {
    if (Store(m_left, v))
        MarkDirty(kDirtyPosition);
}
void CDisplayObject::SetTop(float v) {
    if (Store(m_top, v))
        MarkDirty(kDirtyPosition);
}
void CDisplayObject::SetAlpha(float v) {
    if (Store(m_alpha, v))
        MarkDirty(kDirtyAlpha);
}
void CDisplayObject::SetAnchorX(float v) {
    if (Store(m_anchorX, v))
        MarkDirty(kDirtyPosition);
}
void CDisplayObject::SetAnchorY(float v) {
    if (Store(m_anchorY, v))
        MarkDirty(kDirtyPosition);
}
void CDisplayObject::SetXScale(float v) {
    if (Store(m_xScale, v))
        MarkDirty(kDirtyTransform);
}
void CDisplayObject::SetYScale(float v) {
    if (Store(m_yScale, v))
        MarkDirty(kDirtyTransform);
}
void CDisplayObject::SetRotate(float v) {
    // std::fmod keeps the sign of v and truncates the quotient toward zero.
    float r = std::isfinite(v) ? std::fmod(v, 360.0f) : 0.0f;
    // Example: 725 is stored as 5 and -370 as -10; NaN or infinity is stored as 0.
    if (Store(m_rotate, r))
        MarkDirty(kDirtyTransform);
}
void CDisplayObject::SetReverseX(bool v) {
    if (Store(m_reverseX, v))
        MarkDirty(kDirtyTransform);
}
void CDisplayObject::SetReverseY(bool v) {
    if (Store(m_reverseY, v))
        MarkDirty(kDirtyTransform);
}
void CDisplayObject::SetClip(const TRect<float>& v) {
    if (Store(m_clip, v))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetLayerMode(int v) {
    // Switching into colour-key mode also marks the colour-key bit; any other mode marks only the
    // layer-mode bit.
    if (Store(m_layerMode, v))
        MarkDirty(v == kLayerModeColorKey ? (kDirtyLayerMode | kDirtyColorKey) : kDirtyLayerMode);
}
void CDisplayObject::SetNegative(bool v) {
    if (Store(m_negative, v))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetGrayscale(bool v) {
    if (Store(m_grayscale, v))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetColorMultiply(uint32_t rgb) {
    if (Store(m_colorMultiply, rgb))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetShader(const std::string& v) {
    if (Store(m_shader, v))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetShaderConstants(const TShaderConstants& v) {
    if (Store(m_shaderConstants, v))
        MarkDirty(kDirtyAppearance);
}
void CDisplayObject::SetVisible(bool v) {
    if (Store(m_visible, v))
        MarkDirty(kDirtyVisible);
}

void CDisplayObject::AddDirty(int bits) {
    if (bits != 0)
        MarkDirty(bits);
}

// The anchor translations wrap rotation, scale and mirroring, so these pivot around the anchor
// point, which is offset from left and top.
void CDisplayObject::ApplyLocalTransform(CMatrix2D& m) const {
    m.Translate(m_left, m_top);
    m.Translate(m_anchorX, m_anchorY);
    m.Rotate(m_rotate);
    m.Scale(m_xScale, m_yScale);
    if (m_reverseX)
        m.Scale(-1, 1);
    if (m_reverseY)
        m.Scale(1, -1);
    m.Translate(-m_anchorX, -m_anchorY);
}

void CDisplayObject::RebuildMatrix() {
    m_worldMatrix = m_parentMatrix;
    ApplyLocalTransform(m_worldMatrix);
}

void CDisplayObject::Render(const CMatrix2D& parentMatrix, float parentAlpha, bool drawPass) {
    // Mirroring is done with reversex/reversey; a non-positive scale hides the object and its subtree.
    if (!(m_xScale > 0) || !(m_yScale > 0))
        return;
    bool linearChanged = false;
    // A parent that only shifted marks position; a changed linear part marks transform.
    if (DiffersFrom(parentMatrix, m_parentMatrix, linearChanged)) {
        m_parentMatrix = parentMatrix;
        MarkDirty(linearChanged ? kDirtyTransform : kDirtyPosition);
    }
    if (m_dirty & kDirtyPosition) {
        RebuildMatrix();
        Consume(kDirtyPosition);
    }
    // The visibility bit is consumed before the check, so a hidden object still clears it.
    Consume(kDirtyVisible);
    if (!m_visible)
        return;
    float alpha = m_alpha * parentAlpha;
    // The update pass ends here, so appearance, colour-key, layer-mode and alpha bits wait for a
    // draw pass.
    if (!drawPass) {
        OnUpdate(m_worldMatrix, alpha, m_dirty);
        return;
    }
    // Below epsilon nothing is drawn and the appearance and colour-key bits stay pending;
    // layer-mode and alpha bits are consumed either way.
    if (alpha >= CMatrix2D::kEpsilon) {
        OnDraw(m_worldMatrix, alpha, m_dirty);
        // The colour key is applied by the draw like the appearance; left pending it would keep the object
        // (and every intermediate surface and transition capture above it) dirty forever.
        Consume(kDirtyAppearance | kDirtyColorKey);
    }
    Consume(kDirtyLayerMode | kDirtyAlpha);
}

void CDisplayObject::CommitDirty() {
    // Clears only the bits a pass consumed and that were not marked again since.
    m_dirty &= ~m_consumed;
    m_consumed = 0;
}

void CDisplayObject::UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal, EBoundsEdges edges) {
    const float w = GetWidth();
    const float h = GetHeight();
    // A node with zero width or height adds nothing to the bounds.
    if (w == 0 || h == 0)
        return;
    CMatrix2D m = matrix;
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    // PixelCorners ends at the last pixel's coordinate and CoveredArea at the far edge. Example:
    // with w = 10, the right corner is at 9 or at 10.
    const float last = edges == EBoundsEdges::CoveredArea ? 0.0f : 1.0f;
    UnionPoint(rect, m.Transform({0, 0}));
    UnionPoint(rect, m.Transform({w - last, 0}));
    UnionPoint(rect, m.Transform({w - last, h - last}));
    UnionPoint(rect, m.Transform({0, h - last}));
}

void CDisplayObject::AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) {
    float w = GetWidth();
    float h = GetHeight();
    CMatrix2D m = matrix;
    if (!matrixIsFinal)
        ApplyLocalTransform(m);
    // The outline always uses pixel corners (w - 1, h - 1) and is appended even for a zero-size
    // node.
    list.push_back(
        {m.Transform({0, 0}), m.Transform({w - 1, 0}), m.Transform({w - 1, h - 1}), m.Transform({0, h - 1})});
}

} // namespace orvinta
