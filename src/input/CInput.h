#pragma once
// The input sampled from the devices once per frame: keyboard keys and mouse buttons by virtual-key code, the
// cursor position relative to the game window, and one game controller (codes 256-319). Queries answer false
// while the game window is not in the foreground, and the mouse buttons only count over the client area.
#include <array>
#include <cstdint>

#include "input/CInputBase.h"

namespace orvinta {

class CInputDevices;
struct SPadState;

class CInput : public CInputBase {
public:
    // The devices outlive the input.
    explicit CInput(CInputDevices& devices);

    void Update(uint32_t now) override;
    void Clear() override;
    bool IsPush(int code) override;
    bool IsDown(int code) override;
    bool IsDownEdge(int code) override;
    bool IsUpEdge(int code) override;
    // A decision is the release of an injected key (a tap reports once), otherwise the press.
    bool IsDecide(int code) override;
    bool IsMouseIn(const TRect<float>& rect) override;
    bool IsMouseInClient() override;
    TPoint<float> GetMousePoint() override;
    TPoint<int> GetMouseWindowPoint() override;

    // Moves the system cursor to a game point (the `mouse` tag): window point = floor(game / scale + offset).
    void MoveCursorTo(float gameX, float gameY);

    // Whether the controller record presses code 256-319 (buttons, axis directions past 500, hat ranges).
    static bool IsPadCodeDown(const SPadState& pad, int code);

    CInputDevices& GetDevices() { return m_devices; }

protected:
    // The state of code 0-319 (0 for any other), without any foreground test.
    int32_t RawState(int code) const;
    void RefreshMouse();

private:
    // Common gate of the four queries; false stops the query.
    bool Accepts(int code);
    void ConsumeWheel(int code, bool answered);

    CInputDevices& m_devices;
    std::array<int32_t, keycode::kPadCount> m_padState{};
    std::array<uint32_t, keycode::kPadCount> m_padDownTime{};
    bool m_positionCurrent = false;
};

} // namespace orvinta
