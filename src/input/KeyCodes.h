#pragma once
// The key-code space of the input: Windows virtual-key numbers 0-255 (1 and 2 are the left and right mouse
// buttons, 136 and 137 the wheel notches), then the game controller: buttons 256-287, axis directions 288-303 and
// point-of-view hat directions 304-319. Key states and their meaning are shared by every input query.
#include <cstdint>

namespace orvinta {

enum EKeyState : int32_t {
    kKeyUp = 0,        // not pressed
    kKeyPressed = 1,   // went down this frame
    kKeyHeld = 2,      // down, since the repeat delay or less
    kKeyRepeating = 3, // down for longer than the repeat delay
    kKeyReleased = 4,  // went up this frame
};

namespace keycode {
constexpr int kCount = 320;
constexpr int kKeyboardCount = 256;
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kEnter = 13;
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kAlt = 18;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kWheelUp = 136;
constexpr int kWheelDown = 137;
constexpr int kPadButton0 = 256;
constexpr int kPadAxis0 = 288;
constexpr int kPadHat0 = 304;
constexpr int kPadCount = 64;
// An axis direction is pressed at this distance from the centre on -1000..1000.
constexpr int32_t kAxisThreshold = 500;
} // namespace keycode

} // namespace orvinta
