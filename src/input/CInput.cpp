/*
 * Samples the platform devices into the base state table once per frame and adds foreground,
 * client-area and wheel-consumption rules to the base queries. Update first applies injected
 * states, then advances each keyboard and mouse code from the device unless an injected state owns
 * it, then maps the controller record onto pad codes through IsPadCodeDown. Queries pass through
 * Accepts and read RawState. The cursor position is fetched lazily by RefreshMouse at most once
 * per frame, gated by m_positionCurrent, which Update clears.
 */
#include "input/CInput.h"

#include <cmath>

#include "platform/CInputDevices.h"

namespace orvinta {

CInput::CInput(CInputDevices& devices) : m_devices(devices) {
    // The qualified call resets the pad arrays together with the base table.
    CInput::Clear();
}

void CInput::Clear() {
    CInputBase::Clear();
    m_padState.fill(kKeyUp);
    m_padDownTime.fill(0);
}

bool CInput::IsPadCodeDown(const SPadState& pad, int code) {
    // n indexes the pad arrays; codes below kPadButton0 or past the pad range are never down.
    const int n = code - keycode::kPadButton0;
    if (n < 0 || n >= keycode::kPadCount)
        return false;
    if (n < SPadState::s_buttons)
        return pad.buttons[size_t(n)] != 0;
    if (code < keycode::kPadHat0) {
        // Axis directions: X low, Y low, X high, Y high, Z low, Z high, Rx low, Ry low, Rx high, Ry high, Rz low,
        // Rz high, slider 0 low, slider 0 high, slider 1 low, slider 1 high.
        struct TDirection {
            int axis;
            bool high;
        };
        static constexpr TDirection directions[16] = {{0, false}, {1, false}, {0, true},  {1, true},
                                                      {2, false}, {2, true},  {3, false}, {4, false},
                                                      {3, true},  {4, true},  {5, false}, {5, true},
                                                      {6, false}, {6, true},  {7, false}, {7, true}};
        // The offset from kPadAxis0 selects a direction; e.g. the third entry, {0, true}, reads
        // axis 0 and is down at kAxisThreshold or above.
        const TDirection d = directions[code - keycode::kPadAxis0];
        const int32_t v = pad.axes[size_t(d.axis)];
        return d.high ? v >= keycode::kAxisThreshold : v <= -keycode::kAxisThreshold;
    }
    // Each hat has four codes in the order left, up, right, down; e.g. kPadHat0 + 6 is hat 1,
    // direction 2 (right).
    const int hat = (code - keycode::kPadHat0) / 4;
    const int direction = (code - keycode::kPadHat0) % 4;
    const uint32_t v = pad.hats[size_t(hat)];
    // A centred hat presses none of its four codes; only the low 16 bits are compared for that
    // test.
    if ((v & 0xFFFF) == SPadState::s_centred)
        return false;
    // The four ranges are 9000 wide and centred on 27000, 0, 9000 and 18000. E.g. v = 9000 lies in
    // [4500, 13500) and presses right, while v = 35000 falls in the wrapped up range.
    switch (direction) {
    case 0: // left
        return v >= 22500 && v < 31500;
    case 1: // up
        return v < 4500 || v >= 31500;
    case 2: // right
        return v >= 4500 && v < 13500;
    default: // down
        return v >= 13500 && v < 22500;
    }
}

void CInput::Update(uint32_t now) {
    // Injected states are popped before sampling. A code whose queue still holds states is then
    // skipped below and keeps the popped state for this frame.
    PopQueues();
    m_positionCurrent = false;
    const bool swapped = m_devices.AreButtonsSwapped();
    for (int code = 0; code < keycode::kKeyboardCount; ++code) {
        // Wheel codes are set by SetWheelNotch and cleared by the query that reports them;
        // sampling would overwrite a pending notch.
        if (code == keycode::kWheelUp || code == keycode::kWheelDown)
            continue;
        const size_t i = size_t(code);
        // m_virtualHold stops a held virtual key from being read back as Up from the device once
        // its queue has run empty.
        if (m_virtualHold[i] || HasQueue(code)) {
            // An injected mouse button keeps the point set with SetMousePoint for this frame.
            if (code == keycode::kMouseLeft || code == keycode::kMouseRight)
                m_positionCurrent = true;
            continue;
        }
        int device = code;
        // With swapped buttons, the logical left code reads the device's right button and the
        // logical right code reads the left.
        if (swapped && code == keycode::kMouseLeft)
            device = keycode::kMouseRight;
        else if (swapped && code == keycode::kMouseRight)
            device = keycode::kMouseLeft;
        Advance(m_state[i], m_downTime[i], m_devices.IsKeyDown(device), now);
    }
    m_devices.EndSample();
    // A controller that is gone releases its codes (Released for a frame, then Up) instead of leaving them down.
    const SPadState* pad = m_devices.GetPad();
    for (int n = 0; n < keycode::kPadCount; ++n) {
        // A null pad gives false for every code, so Advance moves each pressed pad code to
        // Released and then to Up.
        const bool down = pad && IsPadCodeDown(*pad, keycode::kPadButton0 + n);
        Advance(m_padState[size_t(n)], m_padDownTime[size_t(n)], down, now);
    }
}

int32_t CInput::RawState(int code) const {
    if (IsTableCode(code))
        return m_state[size_t(code)];
    // Pad codes index the pad arrays at code - kPadButton0.
    if (code >= keycode::kPadButton0 && code < keycode::kCount)
        return m_padState[size_t(code - keycode::kPadButton0)];
    return kKeyUp;
}

bool CInput::Accepts(int code) {
    if (!m_devices.IsForeground())
        return false;
    // IsMouseInClient refreshes the cursor, so any mouse-button query also fetches the position.
    if ((code == keycode::kMouseLeft || code == keycode::kMouseRight) && !IsMouseInClient())
        return false;
    return true;
}

void CInput::ConsumeWheel(int code, bool answered) {
    // Only a true answer resets a wheel code. A notch is therefore reported to one query, and a
    // false answer leaves it pending.
    if (answered && (code == keycode::kWheelUp || code == keycode::kWheelDown))
        m_state[size_t(code)] = kKeyUp;
}

bool CInput::IsPush(int code) {
    if (!Accepts(code))
        return false;
    const int32_t s = RawState(code);
    const bool result = s == kKeyPressed || s == kKeyRepeating;
    ConsumeWheel(code, result);
    return result;
}

bool CInput::IsDown(int code) {
    if (!Accepts(code))
        return false;
    const int32_t s = RawState(code);
    const bool result = s == kKeyPressed || s == kKeyHeld || s == kKeyRepeating;
    ConsumeWheel(code, result);
    return result;
}

bool CInput::IsDownEdge(int code) {
    if (!Accepts(code))
        return false;
    const bool result = RawState(code) == kKeyPressed;
    ConsumeWheel(code, result);
    return result;
}

bool CInput::IsUpEdge(int code) {
    if (!Accepts(code))
        return false;
    return RawState(code) == kKeyReleased;
}

bool CInput::IsDecide(int code) {
    // HasQueue is read after the pop. During a tap, the Pressed frame still has Released and Up
    // queued and reads as not up. The Released frame still has Up queued and reports true. The Up
    // frame falls through to IsDownEdge, which is false.
    if (IsTableCode(code) && HasQueue(code))
        return IsUpEdge(code);
    return IsDownEdge(code);
}

void CInput::RefreshMouse() {
    if (m_positionCurrent)
        return;
    if (m_devices.IsForeground()) {
        SetMousePoint({m_devices.GetCursorX(), m_devices.GetCursorY()});
    } else {
        // Outside the foreground both points become -1, which IsMouseInClient treats as outside
        // the client area.
        m_mouseWindow = {-1, -1};
        m_mouse = {-1, -1};
    }
    m_positionCurrent = true;
}

bool CInput::IsMouseIn(const TRect<float>& rect) {
    RefreshMouse();
    return CInputBase::IsMouseIn(rect);
}

bool CInput::IsMouseInClient() {
    RefreshMouse();
    const TPoint<int> p = m_mouseWindow;
    return p.x >= 0 && p.y >= 0 && p.x < m_devices.GetClientWidth() && p.y < m_devices.GetClientHeight();
}

TPoint<float> CInput::GetMousePoint() {
    RefreshMouse();
    return m_mouse;
}

TPoint<int> CInput::GetMouseWindowPoint() {
    RefreshMouse();
    return m_mouseWindow;
}

void CInput::MoveCursorTo(float gameX, float gameY) {
    // A zero scale is treated as 1 so that the division below stays defined.
    const float scale = m_scale != 0.0f ? m_scale : 1.0f;
    // This is the inverse of SetMousePoint; e.g. with scale 0.5 and offset 10, game x 100 gives
    // 100 / 0.5 + 10 = 210, and SetMousePoint maps 210 back to 100.
    const int x = static_cast<int>(std::floor(gameX / scale + m_offsetX));
    const int y = static_cast<int>(std::floor(gameY / scale + m_offsetY));
    m_devices.MoveCursor(x, y);
    SetMousePoint({x, y});
}

} // namespace orvinta
