/*
 * Layers one-frame script overrides over the sampled input: OverrideKey stores a word per code,
 * each query reads its bit through Overridden, and Update clears the table once any word was set.
 */
#include "input/COrvintaInput.h"

namespace orvinta {

void COrvintaInput::Update(uint32_t now) {
    CInput::Update(now);
    // The flag spares the 320-word clear on frames without overrides; removals leave it set until
    // this clear.
    if (m_anyOverride) {
        m_override.fill(0);
        m_anyOverride = false;
    }
}

int COrvintaInput::Overridden(int code, int bit) const {
    if (!m_anyOverride || !IsCode(code))
        return -1;
    const uint32_t word = m_override[size_t(code)];
    if (word == 0)
        return -1;
    return (word >> bit) & 1;
}

bool COrvintaInput::IsPush(int code) {
    const int o = Overridden(code, 1);
    return o >= 0 ? o != 0 : CInput::IsPush(code);
}

bool COrvintaInput::IsDown(int code) {
    const int o = Overridden(code, 2);
    return o >= 0 ? o != 0 : CInput::IsDown(code);
}

bool COrvintaInput::IsDownEdge(int code) {
    const int o = Overridden(code, 3);
    return o >= 0 ? o != 0 : CInput::IsDownEdge(code);
}

bool COrvintaInput::IsUpEdge(int code) {
    const int o = Overridden(code, 4);
    return o >= 0 ? o != 0 : CInput::IsUpEdge(code);
}

bool COrvintaInput::IsDecide(int code) {
    const int o = Overridden(code, 5);
    return o >= 0 ? o != 0 : CInput::IsDecide(code);
}

bool COrvintaInput::OverrideKey(int key, const int32_t* status) {
    if (key < -1 || key >= keycode::kCount)
        return false;
    // Bit 0 is always set, so a status of 0 still overrides and answers false everywhere; status 4
    // stores 5, making IsDown true and IsPush false.
    const uint32_t word = status ? ((static_cast<uint32_t>(*status) & 62u) | 1u) : 0u;
    if (key == -1)
        m_override.fill(word);
    else
        m_override[size_t(key)] = word;
    if (word != 0)
        m_anyOverride = true;
    return true;
}

} // namespace orvinta
