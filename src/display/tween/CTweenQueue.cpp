#include "display/tween/CTweenQueue.h"

#include <utility>

namespace orvinta {

void CTweenQueue::Append(std::unique_ptr<ITween> tween) {
    if (tween)
        m_tweens.push_back(std::move(tween));
}

bool CTweenQueue::Step(uint32_t now) {
    while (!m_tweens.empty()) {
        // The front tween is held here while it steps: its completion may stop or finish this very queue (a
        // handler ending its own group), which empties the deque and would destroy the running tween.
        std::unique_ptr<ITween> front = std::move(m_tweens.front());
        m_tweens.pop_front();
        if (!front->Step(now)) {
            m_tweens.push_front(std::move(front));
            return false;
        }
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
