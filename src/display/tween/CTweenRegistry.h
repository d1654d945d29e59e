#pragma once
// The engine-wide set of running tweens. Each frame `StepAll` advances every active tween once and destroys the
// finished ones. Tweens registered while that pass runs (for example from a completion) wait in a pending list
// and join the active ones when the pass ends, so they first move in the next frame.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/tree/COrvintaLayer.h"
#include "display/tween/ITween.h"

namespace orvinta {

class CTweenRegistry final : public ITweenControl {
public:
    // Takes ownership and returns the new id (0, 1, 2, ... per registry).
    int RegisterTween(std::unique_ptr<ITween> tween);
    void StepAll(uint32_t now);
    // Look the id up among the active, then the pending tweens; unknown ids are ignored. The tween is destroyed
    // by the next `StepAll`.
    void FinishTween(int id) override;
    void StopTween(int id) override;

    // The tween with this id, active or pending, or null.
    ITween* Find(int id) const;
    size_t GetActiveCount() const { return m_active.size(); }
    size_t GetPendingCount() const { return m_pending.size(); }

private:
    struct TEntry {
        int id;
        std::unique_ptr<ITween> tween;
        bool done = false; // finished in the running pass; removed when it ends
    };
    static ITween* Find(const std::vector<TEntry>& entries, int id);

    // Both lists are ordered by id: ids only grow, and pending ids are always above the active ones, so appending
    // keeps the order. A contiguous list steps several times faster than a tree of nodes spread over the heap.
    std::vector<TEntry> m_active;
    std::vector<TEntry> m_pending;
    int m_nextId = 0;
    bool m_iterating = false;
};

} // namespace orvinta
