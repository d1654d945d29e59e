#pragma once
// The layer tree as the engine's event handling uses it: pointer-event handlers on layers found by id, the
// 1000 ms alpha fades of the window layers (as `lytween` tweens, so `lytweendel` and later fades finish them),
// dragging on hold and the avoid image drawn over everything.
#include <memory>
#include <string>

#include "engine/events/IEventScene.h"

namespace orvinta {

class COrvinta;
class CMainWindowScene;

class CEventScene final : public IEventScene {
public:
    // Both outlive this object.
    CEventScene(COrvinta& engine, CMainWindowScene& scene) : m_engine(engine), m_scene(scene) {}

    bool SetLayerEvent(const std::string& id, int kind, THandler handler) override;
    void FadeLayer(const std::string& id, bool in) override;
    void SuspendDragging(bool suspend) override;
    void ShowAvoidImage(const std::string& file) override;

private:
    COrvinta& m_engine;
    CMainWindowScene& m_scene;
};

} // namespace orvinta
