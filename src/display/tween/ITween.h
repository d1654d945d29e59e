#pragma once
// A value moving over time: layer tweens, tween sequences, transitions, text effects and sound fades all advance
// through this interface once per frame on the engine's millisecond clock.
#include <cstdint>

namespace orvinta {

class ITween {
public:
    virtual ~ITween() = default;
    // Advances to `now` (ms) and returns true once the tween is finished; a finished tween keeps returning true.
    virtual bool Step(uint32_t now) = 0;
    // Marks the tween finished without touching the property or running its completion.
    virtual void Stop() = 0;
    // Jumps to the end value, marks the tween finished and runs its completion (once; later calls do nothing).
    virtual void Finish() = 0;
};

} // namespace orvinta
