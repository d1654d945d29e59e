#pragma once
// The engine object's view of the caret. The caret's fields are becoming private behind named operations; these
// helpers use the operations where the caret has them and the fields where it does not, so the Lua host builds
// with either shape. Once every caret has the operations, the helpers reduce to one line each.
#include <deque>
#include <string>

#include "engine/CCaret.h"

namespace orvinta::caret {

template <class C> const std::string& File(const C& c) {
    if constexpr (requires { c.GetFile(); })
        return c.GetFile();
    else
        return c.m_file;
}
template <class C> void SetFile(C& c, std::string file) {
    if constexpr (requires { c.SetFile(file); })
        c.SetFile(std::move(file));
    else
        c.m_file = std::move(file);
}
template <class C> int32_t Index(const C& c) {
    if constexpr (requires { c.GetIndex(); })
        return c.GetIndex();
    else
        return c.m_index;
}
template <class C> void SetIndex(C& c, int32_t index) {
    if constexpr (requires { c.SetIndex(index); })
        c.SetIndex(index);
    else
        c.m_index = index;
}
template <class C> const std::deque<CScriptBlock>& Pending(const C& c) {
    if constexpr (requires { c.GetPending(); })
        return c.GetPending();
    else
        return c.m_pending;
}
template <class C> void PushPending(C& c, CScriptBlock block) {
    if constexpr (requires { c.PushPending(block); })
        c.PushPending(std::move(block));
    else
        c.m_pending.push_back(std::move(block));
}
template <class C> EStatus Status(const C& c) {
    if constexpr (requires { c.GetStatus(); })
        return c.GetStatus();
    else
        return c.m_status;
}
template <class C> EStatus PreviousStatus(const C& c) {
    if constexpr (requires { c.GetPreviousStatus(); })
        return c.GetPreviousStatus();
    else
        return c.m_previousStatus;
}
// previous := current, current := status, without anything else a status change does.
template <class C> void EnterStatus(C& c, EStatus status) {
    if constexpr (requires { c.EnterStatus(status); }) {
        c.EnterStatus(status);
    } else {
        c.m_previousStatus = c.m_status;
        c.m_status = status;
    }
}

// The wait state: each flag with its deadline, channel or layer.
struct SWait {
    bool timed = false, text = false, outText = false, sound = false, video = false;
    uint32_t deadline = 0;
    std::string channel, layer;
};
template <class C> SWait Wait(const C& c) {
    if constexpr (requires { c.IsTimedWait(); })
        return {c.IsTimedWait(), c.IsTextWait(),    c.IsOutTextWait(),   c.IsSoundWait(),
                c.IsVideoWait(), c.GetDeadline(),   c.GetSoundChannel(), c.GetVideoLayer()};
    else
        return {c.m_timedWait, c.m_textWait, c.m_textWait2, c.m_soundWait, c.m_videoWait,
                c.m_deadline,  c.m_soundChannel, c.m_videoLayer};
}

} // namespace orvinta::caret
