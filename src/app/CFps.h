#pragma once
// The frame limiter: sleeps so that frames start at the target rate, carrying fractional milliseconds over.
// A frame that starts late is not drawn (its update still runs) until the schedule is met again; after a stall of
// a second or more the schedule restarts. Unthrottled (skip modes) it neither sleeps nor skips.
#include <cstdint>

namespace orvinta {

// Where the limiter reads the time and sleeps; the real one uses the monotonic clock, tests a virtual one.
class IFpsTimer {
public:
    virtual ~IFpsTimer() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

class CFps {
public:
    explicit CFps(IFpsTimer& timer, int target = 60) : m_timer(timer), m_target(target > 0 ? target : 60) {}

    // Waits for the next frame and decides whether it is drawn.
    void Tick() {
        m_now = m_timer.NowMs();
        if (m_unthrottled) {
            m_frameStart = 0;
            m_skipDraw = false;
            return;
        }
        if (m_frameStart == 0) {
            m_frameStart = m_now;
            m_skipDraw = false;
            return;
        }
        const uint32_t elapsed = m_now - m_frameStart;
        if (elapsed >= 1000) {
            m_carry = 0;
            m_skipDraw = false;
            m_unthrottled = false;
            m_frameStart = m_now;
            m_frameTime = 1000.0f / static_cast<float>(m_target);
            return;
        }
        const float budget = m_frameTime + m_carry;
        const float remaining = budget - static_cast<float>(elapsed);
        if (remaining < 0) {
            // Late: the frame start stays, so the next budget includes this one.
            m_carry = budget;
            m_skipDraw = true;
            return;
        }
        if (remaining < 1) {
            m_frameStart = m_now;
            m_carry = remaining;
            m_skipDraw = false;
            return;
        }
        m_timer.SleepMs(static_cast<uint32_t>(remaining));
        const uint32_t t = m_timer.NowMs();
        m_frameStart = t;
        m_carry = remaining - static_cast<float>(t - m_now);
        m_now = t;
        m_skipDraw = false;
    }

    int GetTarget() const { return m_target; }
    float GetFrameTime() const { return m_frameTime; }
    // Milliseconds of the last tick.
    uint32_t GetNow() const { return m_now; }
    float GetCarry() const { return m_carry; }
    bool GetSkipDraw() const { return m_skipDraw; }
    bool GetUnthrottled() const { return m_unthrottled; }
    void SetUnthrottled(bool on) { m_unthrottled = on; }

private:
    IFpsTimer& m_timer;
    int m_target;
    float m_frameTime = 16.666666f;
    uint32_t m_now = 0;
    uint32_t m_frameStart = 0;
    float m_carry = 0;
    bool m_skipDraw = false;
    bool m_unthrottled = false;
};

} // namespace orvinta
