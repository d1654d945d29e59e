#pragma once
// The devices as the input sampler reads them: which Windows virtual-key codes are down (keyboard and mouse
// buttons), where the cursor is in the window's drawable pixels, whether the game window has the focus, and the
// raw state of one game controller. The window's event translation (or a scripted replay) writes it; the input
// subsystem samples it once per frame.
//
// A key that went down and up again between two samples still reads as down in the next sample, so a click
// shorter than a frame is never lost.
#include <array>
#include <cstdint>
#include <functional>

namespace orvinta {

// One game controller in the layout of the classic joystick record: 32 buttons, eight axes on -1000..1000 (X, Y,
// Z, Rx, Ry, Rz, slider 0, slider 1) and four point-of-view hats in hundredths of a degree (0xFFFF = centred).
struct SPadState {
    static constexpr int s_buttons = 32;
    static constexpr int s_axes = 8;
    static constexpr int s_hats = 4;
    static constexpr uint32_t s_centred = 0xFFFF;

    std::array<uint8_t, s_buttons> buttons{}; // non-zero = down
    std::array<int32_t, s_axes> axes{};
    std::array<uint32_t, s_hats> hats{s_centred, s_centred, s_centred, s_centred};
};

class CInputDevices {
public:
    // ---- written by the event source ----
    void SetKey(int vk, bool down);
    // Releases every key and mouse button (focus lost: key-up events may never arrive).
    void ReleaseAll();
    void SetCursor(int x, int y) {
        m_cursorX = x;
        m_cursorY = y;
    }
    void SetClientSize(int width, int height) {
        m_clientWidth = width;
        m_clientHeight = height;
    }
    void SetForeground(bool on) { m_foreground = on; }
    void SetButtonsSwapped(bool on) { m_buttonsSwapped = on; }
    // A controller was attached (or its state changed) / detached.
    void SetPad(const SPadState& pad) {
        m_pad = pad;
        m_havePad = true;
    }
    SPadState& EditPad() {
        m_havePad = true;
        return m_pad;
    }
    void RemovePad() {
        m_havePad = false;
        m_pad = SPadState{};
    }
    // The window's way of moving the real cursor (the `mouse` tag); x, y in drawable pixels.
    void SetCursorMover(std::function<void(int x, int y)> mover) { m_cursorMover = std::move(mover); }

    // ---- read by the sampler ----
    // Down now, or pressed since the last EndSample.
    bool IsKeyDown(int vk) const;
    // Forgets the presses that were already released (called after each sample).
    void EndSample();
    int GetCursorX() const { return m_cursorX; }
    int GetCursorY() const { return m_cursorY; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    bool IsForeground() const { return m_foreground; }
    bool AreButtonsSwapped() const { return m_buttonsSwapped; }
    const SPadState* GetPad() const { return m_havePad ? &m_pad : nullptr; }
    void MoveCursor(int x, int y);

private:
    std::array<uint8_t, 256> m_down{};
    std::array<uint8_t, 256> m_latched{};
    int m_cursorX = -1;
    int m_cursorY = -1;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_foreground = true;
    bool m_buttonsSwapped = false;
    bool m_havePad = false;
    SPadState m_pad;
    std::function<void(int, int)> m_cursorMover;
};

} // namespace orvinta
