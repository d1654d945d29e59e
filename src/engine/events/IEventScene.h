#pragma once
// What the event handling asks of the layer tree: handlers of pointer events on layers, the 1000 ms fades of the
// window layers hidden with the message window, dragging on hold, and the avoid image over everything. The
// application provides it over the display's layer tags; CNullEventScene finds no layer.
#include <functional>
#include <string>

namespace orvinta {

class IEventScene {
public:
    using THandler = std::function<void()>;
    virtual ~IEventScene() = default;
    // Installs the handler of event kind (0 click, 1 rollover, 2 rollout, 3 drag-in, 4 drag, 5 drag-out) on layer
    // `id`; an empty handler removes it. False when no layer has that id.
    [[nodiscard]] virtual bool SetLayerEvent(const std::string& id, int kind, THandler handler) = 0;
    // Fades layer `id` out (to alpha 0, staying visible) or in (to its alpha setting) over 1000 ms, after
    // finishing its running tweens. A path that names no layer is skipped.
    virtual void FadeLayer(const std::string& id, bool in) = 0;
    virtual void SuspendDragging(bool suspend) = 0;
    // Shows the image file full screen over everything, or removes it (empty name).
    virtual void ShowAvoidImage(const std::string& file) = 0;
};

class CNullEventScene final : public IEventScene {
public:
    bool SetLayerEvent(const std::string&, int, THandler) override { return false; }
    void FadeLayer(const std::string&, bool) override {}
    void SuspendDragging(bool) override {}
    void ShowAvoidImage(const std::string&) override {}
};

} // namespace orvinta
