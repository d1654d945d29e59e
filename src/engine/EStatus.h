#pragma once
// The engine's statuses: what the scenario is doing or waiting for. The caret carries the current one.
namespace orvinta {

// Values 10-12 and above 14 exist only when Lua stores them; the loop then ends the frame.
enum class EStatus : int {
    Running = 0,
    ClickWait = 1,
    TransWait = 2,
    Stopped = 3,
    Waiting = 4,
    Hidden = 5,
    Backlog = 6,
    VideoWait = 7,
    HttpWait = 8,
    DialogWait = 9,
    Halted = 13,
    Exit = 14,
};

// Hidden, Backlog, VideoWait, HttpWait and DialogWait (and the Lua-only values below Halted) come over another
// status and end by returning to it.
inline bool IsTemporaryStatus(EStatus status) { return status > EStatus::Waiting && status < EStatus::Halted; }

} // namespace orvinta
