#pragma once
// Nodes that can sit in a layer tree: image layers and layer sets. Besides the display properties they carry
// surfaces and pointer-event handlers.
#include <cstdint>
#include <functional>
#include <memory>

#include "display/tree/IDisplayObject.h"
#include "render/ISurface.h"

namespace orvinta {

// Pointer event kinds (the lyevent type values).
enum EEventKind : int {
    kEventClick = 0,
    kEventRollover = 1,
    kEventRollout = 2,
    kEventDragIn = 3,
    kEventDrag = 4,
    kEventDragOut = 5,
    kEventKindCount = 6,
};

using TLayerEventHandler = std::function<void()>;

// A layer only reads its surface and mask: they may be the surface cache's (every layer showing one image file
// holds the same surface), a video's current frame or another layer's. Whatever changes pixels makes its own copy.
class ILayer : public virtual IDisplayObject {
public:
    virtual std::shared_ptr<const ISurface> GetSurface() const = 0;
    virtual std::shared_ptr<const ISurface> GetMask() const = 0;
    virtual uint32_t GetColorKey() const = 0;
    virtual void GetMaskTransition(int& vague, int& step) const = 0;
    virtual int GetClickableThreshold() const = 0;
    virtual bool GetDraggable() const = 0;
    virtual TRect<float> GetDragArea() const = 0;
    // Kinds outside 0-5 give an empty handler and enabled 0.
    virtual TLayerEventHandler GetEventHandler(int kind) const = 0;
    virtual uint8_t GetEventEnabled(int kind) const = 0;
    virtual void SetSurface(std::shared_ptr<const ISurface> surface) = 0;
    virtual void SetMask(std::shared_ptr<const ISurface> mask) = 0;
    virtual void SetColorKey(uint32_t rgb) = 0;
    virtual void SetMaskTransition(int vague, int step) = 0;
    virtual void SetClickableThreshold(int threshold) = 0;
    virtual void SetDraggable(bool draggable) = 0;
    virtual void SetDragArea(const TRect<float>& area) = 0;
    // Kinds outside 0-5 are ignored.
    virtual void SetEventHandler(int kind, TLayerEventHandler handler) = 0;
    virtual void SetEventEnabled(int kind, uint8_t enabled) = 0;
    virtual void BeginDrag() = 0;
};

} // namespace orvinta
