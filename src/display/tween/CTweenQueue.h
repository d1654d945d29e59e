#pragma once
// Tweens that run one after another (a `tweenset` group): the next one starts in the frame the previous ends.
#include <deque>
#include <memory>

#include "display/tween/ITween.h"

namespace orvinta {

class CTweenQueue final : public ITween {
public:
    void Append(std::unique_ptr<ITween> tween);
    bool IsEmpty() const { return m_tweens.empty(); }
    size_t GetSize() const { return m_tweens.size(); }

    bool Step(uint32_t now) override;
    // Stop / Finish every queued tween in order, then empty the queue.
    void Stop() override;
    void Finish() override;

private:
    std::deque<std::unique_ptr<ITween>> m_tweens;
};

} // namespace orvinta
