#pragma once
// The engine-wide set of running tweens. Each frame `StepAll` advances every active tween once and destroys the
// finished ones. Tweens registered while that pass runs (for example from a completion) wait in a pending map
// and join the active ones when the pass ends, so they first move in the next frame.
#include <cstdint>
#include <map>
#include <memory>

#include "display/COrvintaLayer.h"
#include "display/ITween.h"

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
    std::map<int, std::unique_ptr<ITween>> m_active;
    std::map<int, std::unique_ptr<ITween>> m_pending;
    int m_nextId = 0;
    bool m_iterating = false;
};

} // namespace orvinta
