#pragma once

#include "render/TRect.h"

#include <cstdint>

namespace orvinta {

// What the software renderer needs from a window: its client size and a way to show a 32-bit BGRX image.
// The SDL window implements it in src/platform; CMemoryWindow (below) is the headless form.
class IRenderWindow {
public:
    virtual ~IRenderWindow() = default;

    // Client area size in pixels (0 x 0 when minimised on some systems).
    virtual int GetClientWidth() const = 0;
    virtual int GetClientHeight() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual void Restore() = 0;
    // Shows the part source of a top-down BGRX image (pitch in bytes) at destination of the client area.
    // Both rects have the same size and are already clipped to the image and the client area.
    virtual void Blit(const uint8_t* pixels, int pitch, const TRect<int>& source, const TRect<int>& destination) = 0;
};

} // namespace orvinta
