#pragma once
// The common base of display nodes: stores the visual properties, keeps the dirty bits and walks itself in the
// update and draw passes.
#include "display/tree/IDisplayObject.h"

namespace orvinta {

class CDisplayObject : public virtual IDisplayObject {
public:
    CDisplayObject() = default;
    CDisplayObject(const CDisplayObject&) = default;
    CDisplayObject& operator=(const CDisplayObject&) = default;

    std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;
    void Update(const CMatrix2D& parentMatrix, float parentAlpha) override { Render(parentMatrix, parentAlpha, false); }
    void Draw(const CMatrix2D& parentMatrix, float parentAlpha) override { Render(parentMatrix, parentAlpha, true); }

    float GetLeft() const override { return m_left; }
    float GetTop() const override { return m_top; }
    float GetRight() const override { return m_left + GetWidth() - 1; }
    float GetBottom() const override { return m_top + GetHeight() - 1; }
    float GetWidth() const override { return 0; }
    float GetHeight() const override { return 0; }
    float GetAlpha() const override { return m_alpha; }
    float GetAnchorX() const override { return m_anchorX; }
    float GetAnchorY() const override { return m_anchorY; }
    float GetXScale() const override { return m_xScale; }
    float GetYScale() const override { return m_yScale; }
    float GetRotate() const override { return m_rotate; }
    bool GetReverseX() const override { return m_reverseX; }
    bool GetReverseY() const override { return m_reverseY; }
    TRect<float> GetClip() const override { return m_clip; }
    int GetLayerMode() const override { return m_layerMode; }
    bool GetNegative() const override { return m_negative; }
    bool GetGrayscale() const override { return m_grayscale; }
    uint32_t GetColorMultiply() const override { return m_colorMultiply; }
    std::string GetShader() const override { return m_shader; }
    TShaderConstants GetShaderConstants() const override { return m_shaderConstants; }
    bool GetVisible() const override { return m_visible; }
    int GetDirty() const override;

    void SetLeft(float v) override;
    void SetTop(float v) override;
    void SetAlpha(float v) override;
    void SetAnchorX(float v) override;
    void SetAnchorY(float v) override;
    void SetXScale(float v) override;
    void SetYScale(float v) override;
    void SetRotate(float v) override;
    void SetReverseX(bool v) override;
    void SetReverseY(bool v) override;
    void SetClip(const TRect<float>& v) override;
    void SetLayerMode(int v) override;
    void SetNegative(bool v) override;
    void SetGrayscale(bool v) override;
    void SetColorMultiply(uint32_t rgb) override;
    void SetShader(const std::string& v) override;
    void SetShaderConstants(const TShaderConstants& v) override;
    void SetVisible(bool v) override;
    void AddDirty(int bits) override;

    void UnionBounds(TRect<float>& rect, const CMatrix2D& matrix, bool matrixIsFinal,
                     EBoundsEdges edges = EBoundsEdges::PixelCorners) override;
    void AppendOutline(std::vector<TPolygon>& list, const CMatrix2D& matrix, bool matrixIsFinal) override;
    void CommitDirty() override;
    bool IsChangedSinceDraw() const override { return m_changed; }
    void MarkDrawn() override { m_changed = false; }

    // Applies this object's local transform to m: T(left, top) T(anchor) R S mirror T(-anchor).
    virtual void ApplyLocalTransform(CMatrix2D& m) const;
    // The shared body of Update (drawPass false) and Draw (drawPass true).
    virtual void Render(const CMatrix2D& parentMatrix, float parentAlpha, bool drawPass);
    // world = parent matrix with the local transform applied.
    virtual void RebuildMatrix();
    // Per-object work of the passes, given the world matrix, the combined alpha and the pending dirty bits.
    virtual void OnUpdate(const CMatrix2D& /*matrix*/, float /*alpha*/, int /*dirty*/) {}
    virtual void OnDraw(const CMatrix2D& /*matrix*/, float /*alpha*/, int /*dirty*/) {}

    const CMatrix2D& GetWorldMatrix() const { return m_worldMatrix; }
    const CMatrix2D& GetParentMatrix() const { return m_parentMatrix; }
    int GetRawDirty() const { return m_dirty; }
    int GetConsumed() const { return m_consumed; }

protected:
    // Marks bits as pending (and the object as changed for idle detection). A bit marked again after a pass
    // consumed it in this frame is a new change: it must survive the commit at the end of the pass (a click
    // handler run by the update pass may move a layer the pass has already visited).
    void MarkDirty(int bits) {
        m_dirty |= bits;
        m_consumed &= ~bits;
        m_changed = true;
    }
    void Consume(int bits) { m_consumed |= bits; }
    // Sets the world matrix directly (dragging moves the drawn layer without waiting for a rebuild).
    void SetWorldMatrix(const CMatrix2D& m) { m_worldMatrix = m; }

private:
    float m_left = 0;
    float m_top = 0;
    float m_alpha = 1.0f;
    float m_anchorX = 0;
    float m_anchorY = 0;
    float m_xScale = 1.0f;
    float m_yScale = 1.0f;
    float m_rotate = 0;
    bool m_reverseX = false;
    bool m_reverseY = false;
    bool m_negative = false;
    bool m_grayscale = false;
    bool m_visible = true;
    bool m_changed = true;
    TRect<float> m_clip;
    int m_layerMode = kLayerModeNormal;
    uint32_t m_colorMultiply = 0xFFFFFF;
    std::string m_shader;
    TShaderConstants m_shaderConstants;
    int m_dirty = kDirtyInitial;
    int m_consumed = 0;
    CMatrix2D m_worldMatrix;
    CMatrix2D m_parentMatrix;
};

} // namespace orvinta
