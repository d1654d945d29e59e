#pragma once
// Joins the input front end and the engine's event handling to the scene a window (or the headless runner) shows:
// the pointer mapping of the screen fit, the layer pointer each frame, the input tags, and the layer events.
#include <memory>

namespace orvinta {

class COrvinta;
class CInputFrontEnd;
class CMainWindowScene;

class CInputWiring {
public:
    // Registers the input tags, gives the engine's events the layer tree and routes fired layer events to the
    // engine. The engine, front end and scene outlive the wiring.
    CInputWiring(COrvinta& engine, CInputFrontEnd& input, CMainWindowScene& scene);

    // After a resize: the pointer scale and offset of the screen fit, and the client size in pixels.
    void ApplyFit(int clientWidth, int clientHeight);
    // After the engine's step, before the scene's update pass: the layers see this frame's pointer.
    void UpdatePointer();

private:
    COrvinta& m_engine;
    CInputFrontEnd& m_input;
    CMainWindowScene& m_scene;
};

} // namespace orvinta
