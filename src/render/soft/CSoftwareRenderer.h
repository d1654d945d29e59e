#pragma once

#include "render/CSurface.h"
#include "render/IGraphicsRenderer.h"
#include "render/IRenderWindow.h"
#include "render/TRect.h"

#include <functional>
#include <memory>

namespace orvinta {

// The software renderer: composites every image layer into a 32-bit back buffer (format 1) on the CPU and hands
// the finished frame to the window. It is the fallback when the GPU renderer is switched off or fails. Image
// layers draw through CImageCompositor into GetRenderTarget().
class CSoftwareRenderer : public IGraphicsRenderer {
public:
    using LayerFactory = std::function<std::shared_ptr<ILayer>(IGraphicsRenderer&)>;

    CSoftwareRenderer() = default;
    ~CSoftwareRenderer() override = default;

    // Sizes the back buffer to the window's client area (restoring a minimised window first). Returns true on
    // failure: no window, or still no client area.
    [[nodiscard]] bool Initialize(IRenderWindow* window) override;
    bool BeginFrame() override { return false; }
    void Present() override;
    void Clear() override;
    int GetWidth() const override { return m_backBuffer ? m_backBuffer->GetWidth() : 0; }
    int GetHeight() const override { return m_backBuffer ? m_backBuffer->GetHeight() : 0; }
    std::shared_ptr<ISurface> GetRenderTarget() const override { return m_target; }
    // Switching away from a target still marked fresh clears it, so a fresh target nobody drew into ends up
    // cleared rather than stale.
    void SetRenderTarget(std::shared_ptr<ISurface> surface) override;
    void CaptureScreen(ISurface& surface) override;
    int GetFreshTarget() const override { return m_fresh; }
    void SetFreshTarget(int fresh) override { m_fresh = fresh; }
    std::shared_ptr<ILayer> CreateLayer() override;
    std::shared_ptr<ISurface> CreateSurface() override { return std::make_shared<CSurface>(); }
    std::string CompileShader(const std::string&) override { return {}; }

    // Description of the renderer (empty for the software renderer).
    std::string GetDescription() const { return {}; }
    // Copies the part of the back buffer inside source to the window at destination, limited to the part that
    // exists on both sides.
    void PresentRect(const TRect<int>& source, const TRect<int>& destination);
    // The display tree provides the image-layer class; it registers how to make one here.
    void SetLayerFactory(LayerFactory factory) { m_layerFactory = std::move(factory); }
    std::shared_ptr<ISurface> GetBackBuffer() const { return m_backBuffer; }

private:
    IRenderWindow* m_window = nullptr;
    std::shared_ptr<CSurface> m_backBuffer;
    std::shared_ptr<ISurface> m_target;
    int m_fresh = 0;
    LayerFactory m_layerFactory;
};

// A window that exists only in memory: the headless runner and tests present into it.
class CMemoryWindow : public IRenderWindow {
public:
    CMemoryWindow(int width, int height) : m_width(width), m_height(height) {}

    int GetClientWidth() const override { return m_minimized ? 0 : m_width; }
    int GetClientHeight() const override { return m_minimized ? 0 : m_height; }
    bool IsMinimized() const override { return m_minimized; }
    void Restore() override { m_minimized = false; }
    void Blit(const uint8_t* pixels, int pitch, const TRect<int>& source, const TRect<int>& destination) override;

    void SetMinimized(bool minimized) { m_minimized = minimized; }
    // The last presented image (format 1, client size), or null before the first present.
    const CSurface* GetImage() const { return m_image.HasPixels() ? &m_image : nullptr; }
    int GetPresentCount() const { return m_presents; }

private:
    int m_width;
    int m_height;
    bool m_minimized = false;
    CSurface m_image;
    int m_presents = 0;
};

} // namespace orvinta
