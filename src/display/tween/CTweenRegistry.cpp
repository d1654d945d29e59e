#include "display/tween/CTweenRegistry.h"

#include <algorithm>
#include <utility>

namespace orvinta {

int CTweenRegistry::RegisterTween(std::unique_ptr<ITween> tween) {
    const int id = m_nextId++;
    if (tween)
        (m_iterating ? m_pending : m_active).push_back({id, std::move(tween)});
    return id;
}

void CTweenRegistry::StepAll(uint32_t now) {
    // A completion that steps the registry again would change the list under the running loop; that inner call
    // does nothing.
    if (m_iterating)
        return;
    m_iterating = true;
    // Finished tweens stay in place (marked done, no longer found) until the pass is over, so a completion that
    // looks up or finishes an id searches an intact list. Nothing appends to the active list during the pass.
    bool anyFinished = false;
    const size_t count = m_active.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_active[i].tween->Step(now)) {
            m_active[i].done = true;
            anyFinished = true;
        }
    }
    if (anyFinished)
        std::erase_if(m_active, [](const TEntry& e) { return e.done; });
    m_iterating = false;
    if (m_active.empty()) {
        m_active.swap(m_pending);
    } else {
        for (TEntry& e : m_pending)
            m_active.push_back(std::move(e));
    }
    m_pending.clear();
}

ITween* CTweenRegistry::Find(const std::vector<TEntry>& entries, int id) {
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const TEntry& e, int key) { return e.id < key; });
    return it != entries.end() && it->id == id && !it->done ? it->tween.get() : nullptr;
}

ITween* CTweenRegistry::Find(int id) const {
    if (ITween* tween = Find(m_active, id))
        return tween;
    return Find(m_pending, id);
}

void CTweenRegistry::FinishTween(int id) {
    if (ITween* tween = Find(id))
        tween->Finish();
}

void CTweenRegistry::StopTween(int id) {
    if (ITween* tween = Find(id))
        tween->Stop();
}

} // namespace orvinta
