#pragma once
// The per-key state table of the input, without device access: 256 keyboard and mouse codes with their down
// times, the injected-state queues (virtual keys set by scripts and the touch front end), the mouse position in
// game and window coordinates, and the pointer scale and offset that convert one into the other.
#include <array>
#include <cstdint>
#include <deque>

#include "input/KeyCodes.h"
#include "render/TPoint.h"
#include "render/TRect.h"

namespace orvinta {

class CInputBase {
public:
    CInputBase();
    virtual ~CInputBase() = default;
    CInputBase(const CInputBase&) = delete;
    CInputBase& operator=(const CInputBase&) = delete;

    // Pops one injected state per code.
    virtual void Update(uint32_t now);
    // Every state and down time 0, every virtual hold off.
    virtual void Clear();
    // The queries take any code; codes outside the table are never pressed. They are not const: a wheel notch is
    // reported to the first query that asks.
    virtual bool IsPush(int code);     // Pressed or Repeating
    virtual bool IsDown(int code);     // Pressed, Held or Repeating
    virtual bool IsDownEdge(int code); // Pressed
    virtual bool IsUpEdge(int code);   // Released
    virtual bool IsDecide(int code) = 0;
    // Inclusive on all four edges, in game coordinates.
    virtual bool IsMouseIn(const TRect<float>& rect);
    virtual bool IsMouseInClient() { return true; }
    virtual TPoint<float> GetMousePoint() { return m_mouse; }
    virtual TPoint<int> GetMouseWindowPoint() { return m_mouseWindow; }

    uint32_t GetRepeatDelay() const { return m_repeatDelay; }
    float GetScale() const { return m_scale; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    void SetRepeatDelay(uint32_t ms) { m_repeatDelay = ms; }
    void SetScale(float scale) { m_scale = scale; }
    void SetOffset(float x, float y) {
        m_offsetX = x;
        m_offsetY = y;
    }

    // Injection (codes above 255 are ignored). A held virtual key reads Pressed for one frame, then Held while it
    // stays down (never Repeating), then Released for one frame.
    void SetVirtualKey(int code, bool down);
    // Pressed, Released, Up in three frames; IsDecide reports it once, in the Released frame.
    void TapVirtualKey(int code);
    void ResetVirtualKey(int code);
    // Sets the window point and the game point computed from it with the scale and offset.
    void SetMousePoint(TPoint<int> windowPoint);

    // The window sets a wheel notch (136 up, 137 down) to Pressed; it stays so until a query consumes it.
    void SetWheelNotch(int code);

    // The raw state of a keyboard code (tests, diagnostics).
    int32_t GetState(int code) const { return IsTableCode(code) ? m_state[size_t(code)] : kKeyUp; }

protected:
    static bool IsTableCode(int code) { return code >= 0 && code < keycode::kKeyboardCount; }
    // The state machine of a sampled key: from Up or Released a press goes to Pressed and stamps the down time;
    // a key held longer than the repeat delay is Repeating; a release goes to Released, then Up.
    void Advance(int32_t& state, uint32_t& downTime, bool down, uint32_t now) const;
    bool HasQueue(int code) const { return !m_queue[size_t(code)].empty(); }
    void PopQueues();
    void DropQueuedUpAndHeld(int code);

    uint32_t m_repeatDelay = 500;
    float m_scale = 1.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
    std::array<int32_t, keycode::kKeyboardCount> m_state{};
    std::array<uint32_t, keycode::kKeyboardCount> m_downTime{};
    std::array<uint8_t, keycode::kKeyboardCount> m_virtualHold{};
    TPoint<float> m_mouse{-1, -1};
    TPoint<int> m_mouseWindow{-1, -1};
    std::array<std::deque<int32_t>, keycode::kKeyboardCount> m_queue;
    int m_queued = 0; // codes with a non-empty queue, so a frame without injection skips the queue walk
};

} // namespace orvinta
