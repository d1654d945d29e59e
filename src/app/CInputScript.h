#pragma once
// Scripted input of headless runs (`-input FILE`): one event per line, `FRAME EVENT ARGS`, delivered into the input
// devices at the start of frame FRAME (the first frame is 1), before the engine steps, through the same device
// state that the window's events write.
//
//   120 click 640 360     left button at the game point (640, 360): pressed in frame 120, released in 121
//   160 rclick 5 5        the same with the right button
//   150 move 10 20        the pointer to the game point (10, 20)
//   130 down 17           virtual-key code 17 goes down (0-255) ...
//   190 up 17             ... and up
//   140 wheel 1           N wheel notches, positive away from the player (up), negative towards
//   170 pad down 0        controller button 0-31 down / up
//   171 pad up 0
//   175 pad axis 0 -1000  controller axis 0-7 (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1) to -1000..1000
//   176 pad hat 0 9000    controller hat 0-3 to hundredths of a degree (65535 = centred)
//   177 pad unplug        the controller disconnects
//   180 button 0          the window's button: 0 close, 1 maximise, 2 minimise
//   # a comment           (also after an event)
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvinta {

class CInputDevices;

class CInputScript {
public:
    struct SEvent {
        enum EKind { Press, Release, Move, Wheel, PadButton, PadAxis, PadHat, PadUnplug, WindowButton };
        int64_t frame = 0;
        EKind kind = Press;
        int code = 0; // key, button, axis or hat number
        int32_t value = 0;
        float x = 0, y = 0; // game point of Press/Release with a position, and of Move
        bool hasPoint = false;
    };

    // Parses the whole text. On a malformed line: nothing, and `error` names the line ("line N: ...").
    static std::optional<CInputScript> Parse(const std::string& text, std::string& error);
    // Reads and parses a file (host path); `error` says why it could not be read.
    static std::optional<CInputScript> Load(const std::string& hostPath, std::string& error);

    // Delivers every event of `frame`. Points are converted to window pixels with `toWindow`; wheel notches and
    // window buttons go to their callbacks.
    struct STargets {
        CInputDevices* devices = nullptr;
        std::function<void(float gameX, float gameY, int& windowX, int& windowY)> toWindow;
        std::function<void(int key)> wheel;         // 136 up, 137 down
        std::function<void(int button)> windowButton; // 0 close, 1 maximise, 2 minimise
    };
    void Deliver(int64_t frame, const STargets& targets);

    const std::vector<SEvent>& GetEvents() const { return m_events; }

private:
    std::vector<SEvent> m_events; // ordered by frame, then by line
    size_t m_next = 0;
};

} // namespace orvinta
