#pragma once
// The input as the engine owns it: the device state the window (or a scripted replay) writes, the sampled input
// with its override table, and the key configuration that turns codes into roles. It answers the engine's role
// and key-binding queries; CScriptInput answers scenario Lua code over it.
#include <memory>

#include "engine/IInputQuery.h"
#include "input/CKeyConfig.h"
#include "input/COrvintaInput.h"
#include "input/CScriptInput.h"
#include "platform/CInputDevices.h"

namespace orvinta {

class CInputFrontEnd final : public IInputQuery {
public:
    CInputFrontEnd();

    // ---- the engine ----
    void Update(uint32_t now) override { m_input.Update(now); }
    bool IsTriggered(int role) const override { return m_keys->IsRoleTriggered(role); }
    bool IsControlSkipHeld() const override { return m_keys->IsControlSkipDown(); }
    void ResetState() override { m_keys = std::make_unique<COrvintaKeyConfig>(m_input); }
    bool IsDecide(int code) override { return m_input.IsDecide(code); }
    bool IsPush(int code) override { return m_input.IsPush(code); }

    CInputDevices& GetDevices() { return m_devices; }
    COrvintaInput& GetInput() { return m_input; }
    COrvintaKeyConfig& GetKeyConfig() { return *m_keys; }
    // What scenario Lua code reads and overrides (the Lua host keeps a pointer; it lives as long as this object).
    IScriptInput& GetScriptInput() { return m_script; }

private:
    CInputDevices m_devices;
    COrvintaInput m_input{m_devices};
    // Held by pointer so that a reset swaps in a fresh default configuration; role queries may consume wheel
    // notches in the (mutable) input it refers to.
    std::unique_ptr<COrvintaKeyConfig> m_keys;
    CScriptInput m_script{*this};
};

} // namespace orvinta
