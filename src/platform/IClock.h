#pragma once
// Millisecond clocks for the frame loop. The real clock reads the monotonic system clock; the fixed clock is a
// virtual clock for headless runs and tests that advances by exactly 1000/60 ms per frame and never sleeps.
#include <cstdint>
#include <memory>
#include <string_view>

namespace orvinta {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds since an arbitrary origin; never 0 so that 0 can mean "no time" in deadlines.
    virtual uint32_t Now() const = 0;
    // Called once after every frame. The real clock ignores it; the fixed clock moves on by one frame.
    virtual void AdvanceFrame() = 0;
};

// Monotonic wall clock (std::chrono::steady_clock), origin at construction plus one millisecond.
class CRealClock final : public IClock {
public:
    CRealClock();
    uint32_t Now() const override;
    void AdvanceFrame() override {}

private:
    int64_t m_originNs;
};

// Virtual clock: starts at `startMs` and advances 1000/60 ms per frame. Fractions are kept exactly (the frame
// count is stored, not an accumulated float), so frame 60 is exactly startMs + 1000.
class CFixedClock final : public IClock {
public:
    explicit CFixedClock(uint32_t startMs = 1);
    uint32_t Now() const override;
    void AdvanceFrame() override { ++m_frames; }
    // Moves the clock by whole milliseconds, for tests that need a specific instant.
    void AdvanceMs(uint32_t ms) { m_extraMs += ms; }
    uint64_t GetFrameCount() const { return m_frames; }

private:
    uint32_t m_startMs;
    uint64_t m_frames = 0;
    uint64_t m_extraMs = 0;
};

// "real" or "fixed" (the -clock option); anything else yields null.
std::unique_ptr<IClock> CreateClock(std::string_view kind);

} // namespace orvinta
