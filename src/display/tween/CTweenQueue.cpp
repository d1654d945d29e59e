#include "display/tween/CTweenQueue.h"

#include <utility>

namespace orvinta {

void CTweenQueue::Append(std::unique_ptr<ITween> tween) {
    if (tween)
        m_tweens.push_back(std::move(tween));
}

bool CTweenQueue::Step(uint32_t now) {
    while (!m_tweens.empty()) {
        if (!m_tweens.front()->Step(now))
            return false;
        m_tweens.pop_front();
    }
    return true;
}

void CTweenQueue::Stop() {
    // Taken out first so that nothing a tween does while stopping can change the queue under the loop.
    std::deque<std::unique_ptr<ITween>> tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& tween : tweens)
        tween->Stop();
}

void CTweenQueue::Finish() {
    std::deque<std::unique_ptr<ITween>> tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& tween : tweens)
        tween->Finish();
}

} // namespace orvinta
