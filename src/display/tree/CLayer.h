#pragma once
// The image layer: one surface drawn with the layer's properties, an optional mask (rule) surface for mask
// transitions, and pointer events with hit testing and dragging.
#include <array>

#include "display/tree/CDisplayObject.h"
#include "display/tree/ILayer.h"
#include "display/tree/IPointerInput.h"
#include "render/soft/CImageCompositor.h"

namespace orvinta {

class IGraphicsRenderer;

class CLayer : public ILayer, public CDisplayObject {
public:
    // renderer draws the layer and must outlive it; pointer may be empty (then the layer has no events).
    explicit CLayer(IGraphicsRenderer* renderer, std::shared_ptr<const IPointerInput> pointer = nullptr);

    std::shared_ptr<IDisplayObject> Clone(bool copyProperties) const override;

    float GetWidth() const override;
    float GetHeight() const override;

    std::shared_ptr<const ISurface> GetSurface() const override { return m_surface; }
    std::shared_ptr<const ISurface> GetMask() const override { return m_mask; }
    uint32_t GetColorKey() const override { return m_colorKey; }
    void GetMaskTransition(int& vague, int& step) const override {
        vague = m_vague;
        step = m_step;
    }
    int GetClickableThreshold() const override { return m_clickableThreshold; }
    bool GetDraggable() const override { return m_draggable; }
    TRect<float> GetDragArea() const override { return m_dragArea; }
    TLayerEventHandler GetEventHandler(int kind) const override;
    uint8_t GetEventEnabled(int kind) const override;
    void SetSurface(std::shared_ptr<const ISurface> surface) override;
    // Accepted only when the layer has a 32-bit surface and the mask is 8-bit grey of the same size; otherwise
    // ignored. An empty mask clears it.
    void SetMask(std::shared_ptr<const ISurface> mask) override;
    void SetColorKey(uint32_t rgb) override;
    void SetMaskTransition(int vague, int step) override;
    void SetClickableThreshold(int threshold) override { m_clickableThreshold = threshold; }
    void SetDraggable(bool draggable) override { m_draggable = draggable; }
    void SetDragArea(const TRect<float>& area) override { m_dragArea = area; }
    void SetEventHandler(int kind, TLayerEventHandler handler) override;
    void SetEventEnabled(int kind, uint8_t enabled) override;
    void BeginDrag() override;

    std::shared_ptr<ISurface> GetMaskResult() const { return m_maskResult; }
    void SetMaskResult(std::shared_ptr<ISurface> result) { m_maskResult = std::move(result); }
    // Computes the mask-transition alpha of every pixel from the mask and (vague, step) into the mask result
    // (format 0, the mask's size, made through the renderer). Does nothing without a mask or with vague < 0.
    void BuildMaskResult();
    void SetRolloutHandler(TLayerEventHandler handler) { SetEventHandler(kEventRollout, std::move(handler)); }
    // True when the pointer is over a pixel of this layer whose alpha reaches the clickable threshold.
    bool HitTest() const;

    void SetPointerInput(std::shared_ptr<const IPointerInput> pointer) { m_pointer = std::move(pointer); }
    const std::shared_ptr<const IPointerInput>& GetPointerInput() const { return m_pointer; }
    IGraphicsRenderer* GetRenderer() const { return m_renderer; }
    // The inverse of the world matrix, rebuilt with it.
    const CMatrix2D& GetInverseMatrix() const { return m_inverse; }

    void RebuildMatrix() override;
    void OnUpdate(const CMatrix2D& matrix, float alpha, int dirty) override;
    void OnDraw(const CMatrix2D& matrix, float alpha, int dirty) override;
    const CImageCompositor& GetCompositor() const { return m_compositor.compositor; }

private:
    void Fire(int kind) const;

    IGraphicsRenderer* m_renderer;
    std::shared_ptr<const IPointerInput> m_pointer;
    std::shared_ptr<const ISurface> m_surface;
    std::shared_ptr<const ISurface> m_mask;
    std::shared_ptr<ISurface> m_maskResult;
    // Software drawing of an unscaled mask transition: the surface's colours with the mask result as alpha.
    std::shared_ptr<ISurface> m_maskedSource;
    uint32_t m_colorKey = 0;
    int m_vague = -1;
    int m_step = 0;
    int m_clickableThreshold = 0;
    bool m_draggable = false;
    bool m_wasInside = false;
    TRect<float> m_dragArea;
    std::array<TLayerEventHandler, kEventKindCount> m_handlers;
    std::array<uint8_t, kEventKindCount> m_enabled{1, 1, 1, 1, 1, 1};
    TPoint<float> m_dragStartPointer{-1, -1};
    TPoint<float> m_dragStartPosition;
    CMatrix2D m_inverse;
    // The software renderer's per-layer compositor with its prepared-source cache. A copied layer starts
    // with an empty cache of its own.
    struct TCompositorSlot {
        CImageCompositor compositor;
        TCompositorSlot() = default;
        TCompositorSlot(const TCompositorSlot&) {}
        TCompositorSlot& operator=(const TCompositorSlot&) {
            compositor.Invalidate();
            return *this;
        }
    };
    TCompositorSlot m_compositor;
};

} // namespace orvinta
