#pragma once
// What image layers need to know about the pointer for their events and dragging. The input subsystem
// provides it, with the position already in game pixels.
#include "render/TPoint.h"

namespace orvinta {

class IPointerInput {
public:
    virtual ~IPointerInput() = default;
    virtual TPoint<float> GetPointerPosition() const = 0;
    virtual bool IsPrimaryReleased() const = 0; // released this frame
    virtual bool IsPrimaryPressed() const = 0;  // pressed this frame
    virtual bool IsPrimaryHeld() const = 0;
};

// A pointer whose state is set directly: for tests and for replaying input.
class CPointerState final : public IPointerInput {
public:
    TPoint<float> position{-1, -1};
    bool released = false;
    bool pressed = false;
    bool held = false;

    TPoint<float> GetPointerPosition() const override { return position; }
    bool IsPrimaryReleased() const override { return released; }
    bool IsPrimaryPressed() const override { return pressed; }
    bool IsPrimaryHeld() const override { return held; }
};

} // namespace orvinta
