/*
 * Keeps tweens in two id-ordered maps: StepAll steps the active ones and erases each whose Step
 * returns true, while m_iterating sends new registrations into the pending map, which joins the
 * active map once the pass ends.
 */
#include "display/CTweenRegistry.h"

#include <utility>

namespace orvinta {

int CTweenRegistry::RegisterTween(std::unique_ptr<ITween> tween) {
    const int id = m_nextId++;
    // A null tween still uses up an id but is never stored, so Find returns null for it.
    if (tween)
        (m_iterating ? m_pending : m_active).emplace(id, std::move(tween));
    return id;
}

void CTweenRegistry::StepAll(uint32_t now) {
    // A completion that steps the registry again would erase under the running loop; that inner call does nothing.
    if (m_iterating)
        return;
    m_iterating = true;
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (it->second->Step(now))
            it = m_active.erase(it);
        else
            ++it;
    }
    m_iterating = false;
    // Ids are unique, so merge moves every pending entry; when nothing is active a swap does the
    // same without moving nodes one by one.
    if (m_active.empty())
        m_active.swap(m_pending);
    else
        m_active.merge(m_pending);
    m_pending.clear();
}

ITween* CTweenRegistry::Find(int id) const {
    if (auto it = m_active.find(id); it != m_active.end())
        return it->second.get();
    if (auto it = m_pending.find(id); it != m_pending.end())
        return it->second.get();
    return nullptr;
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
