/*
 * Holds the base key state machine and the injection queues fed by scripts and the touch front
 * end. SetVirtualKey, TapVirtualKey and ResetVirtualKey append states per code, and PopQueues
 * moves one of them per code into m_state on each call. m_queued counts the non-empty queues, and
 * each method that empties or fills a queue adjusts it. Advance is the transition used for sampled
 * devices, while the queries here read m_state through GetState.
 */
#include "input/CInputBase.h"

namespace orvinta {

CInputBase::CInputBase() {
    CInputBase::Clear();
}

void CInputBase::Update(uint32_t) {
    PopQueues();
}

void CInputBase::PopQueues() {
    if (m_queued == 0)
        return;
    for (size_t code = 0; code < m_queue.size(); ++code) {
        std::deque<int32_t>& queue = m_queue[code];
        if (queue.empty())
            continue;
        // Each non-empty queue yields one state per call; e.g. a tap queue Pressed, Released, Up
        // gives Pressed, then Released, then Up over three calls. m_queued drops when the last
        // state is popped.
        m_state[code] = queue.front();
        queue.pop_front();
        if (queue.empty())
            --m_queued;
    }
}

void CInputBase::Clear() {
    m_state.fill(kKeyUp);
    m_downTime.fill(0);
    m_virtualHold.fill(0);
}

bool CInputBase::IsPush(int code) {
    const int32_t s = GetState(code);
    return s == kKeyPressed || s == kKeyRepeating;
}

bool CInputBase::IsDown(int code) {
    const int32_t s = GetState(code);
    return s == kKeyPressed || s == kKeyHeld || s == kKeyRepeating;
}

bool CInputBase::IsDownEdge(int code) {
    return GetState(code) == kKeyPressed;
}

bool CInputBase::IsUpEdge(int code) {
    return GetState(code) == kKeyReleased;
}

bool CInputBase::IsMouseIn(const TRect<float>& rect) {
    const TPoint<float> p = GetMousePoint();
    return p.x >= rect.GetLeft() && p.x <= rect.GetRight() && p.y >= rect.GetTop() && p.y <= rect.GetBottom();
}

void CInputBase::Advance(int32_t& state, uint32_t& downTime, bool down, uint32_t now) const {
    if (down) {
        // A press from Up or Released starts a new down time. E.g. with delay 500 and down time
        // 1000, now 1500 gives a difference of 0 and stays Held, while now 1501 turns Repeating.
        if (state == kKeyUp || state == kKeyReleased) {
            state = kKeyPressed;
            downTime = now;
        } else {
            // Signed difference: the millisecond clock may wrap.
            state = static_cast<int32_t>(now - (downTime + m_repeatDelay)) > 0 ? kKeyRepeating : kKeyHeld;
        }
    } else {
        // Released lasts one sample; the next sample without the key down gives Up.
        state = (state == kKeyPressed || state == kKeyHeld || state == kKeyRepeating) ? kKeyReleased : kKeyUp;
    }
}

void CInputBase::DropQueuedUpAndHeld(int code) {
    std::deque<int32_t>& queue = m_queue[size_t(code)];
    const bool had = !queue.empty();
    // Up and Held are filler after an edge. Dropping them lets a new injection follow a pending
    // Pressed or Released directly, and m_queued follows if the queue empties.
    std::erase_if(queue, [](int32_t s) { return s == kKeyUp || s == kKeyHeld; });
    if (had && queue.empty())
        --m_queued;
}

void CInputBase::SetVirtualKey(int code, bool down) {
    if (!IsTableCode(code))
        return;
    DropQueuedUpAndHeld(code);
    std::deque<int32_t>& queue = m_queue[size_t(code)];
    // The latest state the key will reach decides whether the request is redundant; e.g. a second
    // press while Pressed or Held is last does nothing.
    const int32_t last = queue.empty() ? m_state[size_t(code)] : queue.back();
    const bool wasEmpty = queue.empty();
    if (down) {
        if (last == kKeyPressed || last == kKeyHeld)
            return;
        queue.push_back(kKeyPressed);
        queue.push_back(kKeyHeld);
        // The hold flag makes CInput::Update skip device sampling, so the key stays Held after its
        // queue empties.
        m_virtualHold[size_t(code)] = 1;
    } else {
        if (last == kKeyReleased || last == kKeyUp)
            return;
        queue.push_back(kKeyReleased);
        queue.push_back(kKeyUp);
        m_virtualHold[size_t(code)] = 0;
    }
    if (wasEmpty)
        ++m_queued;
}

void CInputBase::TapVirtualKey(int code) {
    if (!IsTableCode(code))
        return;
    DropQueuedUpAndHeld(code);
    std::deque<int32_t>& queue = m_queue[size_t(code)];
    if (queue.empty())
        ++m_queued;
    queue.insert(queue.end(), {kKeyPressed, kKeyReleased, kKeyUp});
}

void CInputBase::ResetVirtualKey(int code) {
    if (!IsTableCode(code))
        return;
    std::deque<int32_t>& queue = m_queue[size_t(code)];
    if (queue.empty())
        ++m_queued;
    // Pending states are replaced by a single Up. m_queued rises only when the queue was empty,
    // since a non-empty queue was already counted.
    queue.assign(1, kKeyUp);
    m_virtualHold[size_t(code)] = 0;
}

void CInputBase::SetMousePoint(TPoint<int> windowPoint) {
    m_mouseWindow = windowPoint;
    // E.g. with scale 2 and offset 10, window x 60 gives game x (60 - 10) * 2 = 100.
    m_mouse = {(static_cast<float>(windowPoint.x) - m_offsetX) * m_scale,
               (static_cast<float>(windowPoint.y) - m_offsetY) * m_scale};
}

void CInputBase::SetWheelNotch(int code) {
    // Any other code is ignored.
    if (code == keycode::kWheelUp || code == keycode::kWheelDown)
        m_state[size_t(code)] = kKeyPressed;
}

} // namespace orvinta
