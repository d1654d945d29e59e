/*
 * Keeps key state as two bitmaps: m_down follows events, m_latched remembers presses until the
 * next sample.
 */
#include "platform/CInputDevices.h"

namespace orvinta {

void CInputDevices::SetKey(int vk, bool down) {
    // Only codes 1..255 are stored; others are ignored.
    if (vk <= 0 || vk > 255)
        return;
    m_down[size_t(vk)] = down ? 1 : 0;
    if (down)
        m_latched[size_t(vk)] = 1;
}

void CInputDevices::ReleaseAll() {
    // Latched presses survive, so a press made just before losing focus is still sampled once.
    m_down.fill(0);
}

bool CInputDevices::IsKeyDown(int vk) const {
    if (vk <= 0 || vk > 255)
        return false;
    return m_down[size_t(vk)] != 0 || m_latched[size_t(vk)] != 0;
}

void CInputDevices::EndSample() {
    m_latched.fill(0);
}

void CInputDevices::MoveCursor(int x, int y) {
    m_cursorX = x;
    m_cursorY = y;
    // The stored position changes even without a mover.
    if (m_cursorMover)
        m_cursorMover(x, y);
}

} // namespace orvinta
