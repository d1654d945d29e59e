#pragma once

#include "render/ISurface.h"

#include <memory>
#include <string>

namespace orvinta {

class ILayer;
class IRenderWindow;

// The renderer the display tree draws through: the software renderer or the GPU renderer. Layers and surfaces
// are made only through CreateLayer/CreateSurface, so software and GPU objects never mix.
class IGraphicsRenderer {
public:
    virtual ~IGraphicsRenderer() = default;

    // Binds the renderer to the window and sizes the back buffer to its client area. Returns true on failure.
    [[nodiscard]] virtual bool Initialize(IRenderWindow* window) = 0;
    // Prepares a frame. Returns true when the device was lost and must be restored (never for software).
    virtual bool BeginFrame() = 0;
    // Copies the whole back buffer to the window.
    virtual void Present() = 0;
    // Zeroes the current render target (the back buffer unless an off-screen target is selected).
    virtual void Clear() = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual std::shared_ptr<ISurface> GetRenderTarget() const = 0;
    // An empty argument selects the back buffer.
    virtual void SetRenderTarget(std::shared_ptr<ISurface> surface) = 0;
    // Re-creates surface as width x height, format 1, and copies the back buffer into it.
    virtual void CaptureScreen(ISurface& surface) = 0;
    // 1 = the current target is to be treated as cleared: the first layer drawn into it defines it.
    virtual int GetFreshTarget() const = 0;
    virtual void SetFreshTarget(int fresh) = 0;
    // A new empty image layer bound to this renderer (empty when no layer factory is available).
    virtual std::shared_ptr<ILayer> CreateLayer() = 0;
    // A new empty surface of this renderer's kind (format 2, no pixels).
    virtual std::shared_ptr<ISurface> CreateSurface() = 0;
    // Returns an error text; empty on success. The software renderer supports no shaders.
    virtual std::string CompileShader(const std::string& source) = 0;
};

} // namespace orvinta
