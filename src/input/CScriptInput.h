#pragma once
// The input as scenario Lua code reads and overrides it (isPush ... isDecide, getMousePoint, overrideKey).
#include "engine/IScriptInput.h"

namespace orvinta {

class CInputFrontEnd;

class CScriptInput final : public IScriptInput {
public:
    // The front end outlives this object.
    explicit CScriptInput(CInputFrontEnd& input) : m_input(input) {}

    bool IsPush(int code) override;
    bool IsDown(int code) override;
    bool IsDownEdge(int code) override;
    bool IsUpEdge(int code) override;
    bool IsDecide(int code) override;
    SPoint GetMousePoint() override;
    bool OverrideKey(int key, bool hasStatus, int status) override;
    // Touch input has its own front end; without one there are no touches.
    int GetTouchCount() override { return 0; }
    std::map<int, SPoint> GetTouchPoints() override { return {}; }
    void SetMaxTouches(int) override {}
    void SetUseTouchHold(bool) override {}
    void SetFlickSensitivity(int) override {}

private:
    CInputFrontEnd& m_input;
};

} // namespace orvinta
