/*
 * Connects the input front end and the engine to the scene. The constructor registers the input
 * tags, the event scene and the layer event sink once. ApplyFit follows each scene Resize, and
 * UpdatePointer copies the pointer into the layers each frame.
 */
#include "app/InputWiring.h"

#include "app/CEventScene.h"
#include "app/CMainWindowScene.h"
#include "engine/COrvinta.h"
#include "engine/events/CEventTable.h"
#include "input/CInputFrontEnd.h"
#include "input/InputTags.h"

namespace orvinta {

CInputWiring::CInputWiring(COrvinta& engine, CInputFrontEnd& input, CMainWindowScene& scene)
    : m_engine(engine), m_input(input), m_scene(scene) {
    RegisterInputTags(engine.GetTagTable(), engine, input);
    engine.GetEvents().SetScene(std::make_shared<CEventScene>(engine, scene));
    // Fired `lyevent` and `seton` handlers, and finished tweens that name a target (kind -1), reach the engine's
    // event processing.
    scene.GetLayerTags().SetEventSink([&engine](int kind, bool penetration, const CScriptBlock& block) {
        engine.OnLayerEvent(kind, penetration, block);
    });
}

void CInputWiring::ApplyFit(int clientWidth, int clientHeight) {
    // Reads the fit from the scene's last Resize; called before that Resize, it would map the
    // pointer through the old fit.
    const TScreenFit& fit = m_scene.GetFit();
    m_input.GetInput().SetScale(fit.pointerScale);
    m_input.GetInput().SetOffset(fit.pointerOffset.x, fit.pointerOffset.y);
    m_input.GetDevices().SetClientSize(clientWidth, clientHeight);
}

void CInputWiring::UpdatePointer() {
    COrvintaInput& input = m_input.GetInput();
    CPointerState& pointer = m_scene.GetPointer();
    pointer.position = input.GetMousePoint();
    // For button 1, pressed and released are true only in the frame the state changes, while held
    // stays true as long as the button is down.
    pointer.pressed = input.IsDownEdge(1);
    pointer.released = input.IsUpEdge(1);
    pointer.held = input.IsDown(1);
}

} // namespace orvinta
