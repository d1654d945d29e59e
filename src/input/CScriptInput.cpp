/*
 * Forwards scenario Lua queries to the front end's COrvintaInput, so script reads see the same
 * overrides as the engine.
 */
#include "input/CScriptInput.h"

#include <cmath>

#include "input/CInputFrontEnd.h"

namespace orvinta {

bool CScriptInput::IsPush(int code) {
    return m_input.GetInput().IsPush(code);
}
bool CScriptInput::IsDown(int code) {
    return m_input.GetInput().IsDown(code);
}
bool CScriptInput::IsDownEdge(int code) {
    return m_input.GetInput().IsDownEdge(code);
}
bool CScriptInput::IsUpEdge(int code) {
    return m_input.GetInput().IsUpEdge(code);
}
bool CScriptInput::IsDecide(int code) {
    return m_input.GetInput().IsDecide(code);
}

IScriptInput::SPoint CScriptInput::GetMousePoint() {
    const TPoint<float> p = m_input.GetInput().GetMousePoint();
    // floor rather than truncation: an x of -0.5 gives -1, not 0.
    return {static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y))};
}

bool CScriptInput::OverrideKey(int key, bool hasStatus, int status) {
    // The local copy keeps the pointer valid for the call; hasStatus false passes null, which
    // removes the override.
    const int32_t value = status;
    return m_input.GetInput().OverrideKey(key, hasStatus ? &value : nullptr);
}

} // namespace orvinta
