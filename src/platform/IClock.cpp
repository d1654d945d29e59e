#include "platform/IClock.h"

#include <chrono>

namespace orvinta {

namespace {
int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CRealClock::CRealClock() : m_originNs(MonotonicNs()) {}

uint32_t CRealClock::Now() const {
    // The millisecond value wraps after 49 days like every 32-bit tick counter; deadlines compare with it.
    return static_cast<uint32_t>((MonotonicNs() - m_originNs) / 1000000 + 1);
}

CFixedClock::CFixedClock(uint32_t startMs) : m_startMs(startMs == 0 ? 1 : startMs) {}

uint32_t CFixedClock::Now() const {
    return static_cast<uint32_t>(m_startMs + m_frames * 1000 / 60 + m_extraMs);
}

std::unique_ptr<IClock> CreateClock(std::string_view kind) {
    if (kind == "real")
        return std::make_unique<CRealClock>();
    if (kind == "fixed")
        return std::make_unique<CFixedClock>();
    return nullptr;
}

} // namespace orvinta
