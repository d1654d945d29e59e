#pragma once
// One property moving from a start value to an end value along an easing curve, with an optional delay before
// the first run, restarts (repeat), reversals (yoyo) and a pause between runs (loop delay).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

#include "display/tween/Easing.h"
#include "display/tween/ITween.h"

namespace orvinta {

struct TTweenParams {
    int ease = 0;      // easing index, 0 = linear
    double shape = 0;  // overshoot of the back curves / amplitude of the elastic curves; 0 = default
    double period = 0; // period of the elastic curves; 0 = default
    double from = 0;
    double to = 0;
    int duration = 0;  // ms
    int delay = 0;     // ms before the first run
    int repeat = 0;    // restarts left, -1 = endless
    int yoyo = 0;      // reversals left, -1 = endless (used once the restarts are spent)
    int loopDelay = 0; // ms between runs
};

// T = float for layer properties and transitions, int for integer targets (eased values truncate toward zero).
template <class T> class TTween final : public ITween {
public:
    using Setter = std::function<void(T)>;
    using Completion = std::function<void()>;

    // Negative times from scripts count as 0: a negative delay would otherwise put the start time before the clock's
    // origin, where unsigned arithmetic wraps it about 49 days into the future.
    TTween(const TTweenParams& params, Setter setter, Completion completion = {})
        : m_ease(params.ease), m_shape(params.shape), m_period(params.period), m_from(params.from), m_to(params.to),
          m_duration(std::max(params.duration, 0)), m_delay(std::max(params.delay, 0)), m_repeat(params.repeat),
          m_yoyo(params.yoyo), m_loopDelay(std::max(params.loopDelay, 0)), m_setter(std::move(setter)),
          m_completion(std::move(completion)) {}

    bool Step(uint32_t now) override {
        if (m_finished)
            return true;
        if (!m_started) {
            // A separate flag rather than "start time 0": a clock at 0 with no delay would restart every frame.
            m_started = true;
            m_start = now + uint32_t(m_delay);
            m_end = m_start + uint32_t(m_duration);
        }
        if (now <= m_start) {
            Set(m_from);
            return false;
        }
        if (now >= m_end) {
            if (m_repeat == 0 && m_yoyo == 0) {
                Set(m_to);
                Complete();
                return true;
            }
            // A frame that overshot the end by less than one run keeps the overshoot, so the next run stays in
            // phase; a longer jump starts the next run afresh after the loop delay.
            const uint32_t elapsed = now - m_end;
            const uint32_t over = elapsed < uint32_t(m_duration) ? elapsed : 0;
            m_start = now + uint32_t(m_loopDelay) - over;
            m_end = m_start + uint32_t(m_duration);
            if (m_repeat != 0) {
                if (m_repeat != -1)
                    --m_repeat;
            } else {
                if (m_yoyo != -1)
                    --m_yoyo;
                std::swap(m_from, m_to);
                m_direction = !m_direction;
            }
            if (now <= m_start) {
                Set(m_from);
                return false;
            }
        }
        Set(Ease(m_ease, double(now - m_start), m_from, m_to - m_from, double(m_duration), m_shape, m_period));
        return false;
    }

    void Stop() override { m_finished = true; }

    void Finish() override {
        if (m_finished)
            return;
        // An odd number of reversals still to come ends where the current run started.
        Set(m_yoyo > 0 && m_yoyo % 2 == 1 ? m_from : m_to);
        Complete();
    }

    bool IsFinished() const { return m_finished; }
    // Flips on every yoyo reversal; false while running in the original direction.
    bool GetDirection() const { return m_direction; }

private:
    void Set(double value) {
        if (m_setter)
            m_setter(Convert(value));
    }

    static T Convert(double value) {
        if constexpr (std::is_integral_v<T>) {
            // Truncation toward zero; NaN and values beyond the type's range would be undefined when cast.
            if (std::isnan(value))
                return T(0);
            constexpr double lo = double(std::numeric_limits<T>::min());
            constexpr double hi = double(std::numeric_limits<T>::max());
            return T(std::clamp(std::trunc(value), lo, hi));
        } else {
            return T(value);
        }
    }

    void Complete() {
        m_finished = true;
        if (m_completion) {
            // Moved out first: the completion may destroy what owns this tween's captures or re-enter the tween.
            Completion completion = std::move(m_completion);
            m_completion = nullptr;
            completion();
        }
    }

    int m_ease;
    double m_shape;
    double m_period;
    double m_from;
    double m_to;
    int m_duration;
    int m_delay;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int m_repeat;
    int m_yoyo;
    int m_loopDelay;
    bool m_direction = false;
    bool m_started = false;
    bool m_finished = false;
    Setter m_setter;
    Completion m_completion;
};

} // namespace orvinta
