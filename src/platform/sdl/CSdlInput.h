#pragma once
// Keyboard, mouse-button, focus and game-controller events of SDL turned into the device state the input samples:
// SDL keys become Windows virtual-key numbers, and the first controller is read in the layout of the classic
// joystick record, so key configurations written for Windows players' pads work unchanged.
//
// Virtual keys: letters and the digit row by the character the layout produces ('A'-'Z' 65-90, '0'-'9' 48-57);
// every other key by its position: Backspace 8, Tab 9, Enter and keypad Enter 13, Pause 19, Caps Lock 20,
// Esc 27, Space 32, Page Up 33, Page Down 34, End 35, Home 36, arrows 37-40 (left, up, right, down), Print
// Screen 44, Insert 45, Delete 46, left and right Windows keys 91 and 92, Menu 93, keypad 0-9 96-105 (with
// Num Lock off they are the navigation keys, keypad 5 is Clear 12), keypad * 106, + 107, - 109, . 110, / 111,
// F1-F24 112-135, Num Lock 144, Scroll Lock 145, punctuation as on a US layout (; 186, = 187, , 188, - 189,
// . 190, / 191, ` 192, [ 219, \ 220, ] 221, ' 222, the extra key left of Z 226). Shift, Ctrl and Alt set both
// the side key (160/161, 162/163, 164/165) and the plain one (16, 17, 18), which stays down while either side is.
// Input-method keys as far as SDL names them: kana/hangul 21, hanja 25, convert 28, non-convert 29, the
// half/full-width key 243 and the Japanese yen key 220 and ro key 226.
// Mouse buttons: left 1, right 2, middle 4, the side buttons 5 and 6. X11 applies a left-handed button swap
// itself, so the swap setting is always off here.
//
// Controllers that SDL knows as game controllers are presented as a Windows player's pad reads through the old
// joystick interface: buttons A 0, B 1, X 2, Y 3, LB 4, RB 5, Back 6, Start 7, left stick press 8, right stick
// press 9, Guide 10; axes X/Y the left stick, Z the triggers (left trigger towards +1000, right towards -1000),
// Rx/Ry the right stick; the d-pad on hat 0. Other joysticks keep SDL's order: axes 0-7 as X, Y, Z, Rx, Ry, Rz,
// slider 0, slider 1, buttons 0-31, hats 0-3. A controller connected after start is opened when none is in use;
// one that disconnects is released (its pressed codes go up).
#include <cstdint>

namespace orvinta {

class CInputDevices;
struct SPadState;

class CSdlInput {
public:
    // Starts SDL's game-controller subsystem and opens the first controller present.
    explicit CSdlInput(CInputDevices& devices);
    ~CSdlInput();
    CSdlInput(const CSdlInput&) = delete;
    CSdlInput& operator=(const CSdlInput&) = delete;

    // Takes one SDL_Event: keys, mouse buttons, focus and controller hot-plug. Returns true when it was input.
    bool Feed(const void* sdlEvent);
    // Copies the open controller's state into the device state (once per frame, after events were pumped).
    void Refresh();
    bool HasPad() const { return m_joystick != nullptr; }

    // The virtual-key code of an SDL scancode and key code (SDL_Scancode, SDL_Keycode); 0 when it has none.
    static int VirtualKey(int scancode, int keycode);
    // The virtual-key code of an SDL mouse button; 0 when it has none.
    static int MouseButtonKey(int button);
    // Reads an open SDL_GameController (as the classic layout) or SDL_Joystick into a pad record.
    static void ReadController(void* controller, SPadState& pad);
    static void ReadJoystick(void* joystick, SPadState& pad);

private:
    void OpenFirst();
    void Open(int deviceIndex);
    void Close();
    void SetKey(int vk, bool down);

    CInputDevices& m_devices;
    void* m_joystick = nullptr;   // SDL_Joystick
    void* m_controller = nullptr; // SDL_GameController when SDL knows the device as one
    int32_t m_instance = -1;
    bool m_started = false;
    bool m_sides[6] = {}; // left/right shift, control, alt
};

} // namespace orvinta
