#pragma once
// What a subsystem needs from the engine to make the scenario wait for something it started (a tween, a screen
// transition) and to let the scenario go on when that ends. Display code reaches the engine's waits through this
// seam alone.
#include <cstdint>

#include "engine/EStatus.h"

namespace orvinta {

// The thing a wait is for. The engine remembers the owner of the current wait, so a completion that arrives after
// its wait was replaced (by a later wait, a jump, a timed `wait`) resumes nothing.
class IWaitOwner {
public:
    virtual ~IWaitOwner() = default;
    // A click or skip cuts a TransWait short: finish at once. The owner's EndWait follows (or the engine ends the
    // wait itself when none comes).
    virtual void CutShort() {}
};

class IWaitHost {
public:
    virtual ~IWaitHost() = default;
    // Makes the scenario wait in `status` (Waiting runs to the owner's end; TransWait may be cut short by a click
    // or skip) until `owner` calls EndWait.
    virtual void BeginWait(EStatus status, IWaitOwner& owner) = 0;
    // Ends the wait `owner` began, when it still is the scenario's wait: TransWait returns to the status before it,
    // Waiting to running. When a temporary status (hidden window, backlog, ...) came over the wait, that status
    // returns to running instead of to a wait nothing would end any more. Otherwise nothing happens.
    virtual void EndWait(const IWaitOwner& owner) = 0;
    // Forgets `owner` (being destroyed) without resuming the scenario.
    virtual void ReleaseWait(const IWaitOwner& owner) = 0;
    // Makes the scenario wait until the next frame, so what this frame changed is drawn first.
    virtual void WaitForNextFrame() = 0;
    virtual bool IsSkipping() const = 0;
    // The millisecond clock of the current frame.
    virtual uint32_t GetNow() const = 0;
};

} // namespace orvinta
