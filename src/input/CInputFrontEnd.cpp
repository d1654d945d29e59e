/*
 * Creates the default key configuration over m_input, which is declared earlier and so already
 * built.
 */
#include "input/CInputFrontEnd.h"

namespace orvinta {

CInputFrontEnd::CInputFrontEnd() : m_keys(std::make_unique<COrvintaKeyConfig>(m_input)) {}

} // namespace orvinta
