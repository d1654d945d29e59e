#include "input/CInputFrontEnd.h"

#include <cmath>

namespace orvinta {

CInputFrontEnd::CInputFrontEnd() : m_keys(std::make_unique<COrvintaKeyConfig>(m_input)) {}

IScriptInput::SPoint CInputFrontEnd::GetMousePoint() {
    const TPoint<float> p = m_input.GetMousePoint();
    return {static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y))};
}

} // namespace orvinta
