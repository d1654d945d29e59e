/*
 * Turns SDL events into the shared CInputDevices state and reads one pad into it. Feed maps keys
 * and mouse buttons through VirtualKey and MouseButtonKey, tracks focus and follows hot-plug; Open
 * and Close hold at most one device, keeping its instance ID so a removal can be matched; Refresh
 * copies that device into the pad record. m_sides lets the plain Shift, Ctrl and Alt codes follow
 * either side key.
 */
#include "platform/sdl/CSdlInput.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/CInputDevices.h"

namespace orvinta {

namespace {

// Position keys other than letters and digits.
int ScancodeKey(int scancode) {
    // F-keys are contiguous in both numberings: F1-F12 become 112-123, F13-F24 become 124-135.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 0x70 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return 0x7C + (scancode - SDL_SCANCODE_F13);
    // Keypad 1-9 become 97-105; SDL places keypad 0 after 9, so it is mapped to 96 in the switch.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 0x61 + (scancode - SDL_SCANCODE_KP_1);
    // Several keys share a code here: both Enters give 13, backslash and the non-US hash key 220.
    switch (scancode) {
    case SDL_SCANCODE_RETURN: return 0x0D;
    case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_NONUSHASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_CAPSLOCK: return 0x14;
    case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
    case SDL_SCANCODE_SCROLLLOCK: return 0x91;
    case SDL_SCANCODE_PAUSE: return 0x13;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_DELETE: return 0x2E;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0xE2;
    case SDL_SCANCODE_APPLICATION: return 0x5D;
    case SDL_SCANCODE_LGUI: return 0x5B;
    case SDL_SCANCODE_RGUI: return 0x5C;
    case SDL_SCANCODE_LSHIFT: return 0xA0;
    case SDL_SCANCODE_RSHIFT: return 0xA1;
    case SDL_SCANCODE_LCTRL: return 0xA2;
    case SDL_SCANCODE_RCTRL: return 0xA3;
    case SDL_SCANCODE_LALT: return 0xA4;
    case SDL_SCANCODE_RALT: return 0xA5;
    // Ro shares 226 with the non-US backslash, yen shares 220 with backslash, and LANG1 repeats
    // the kana code 21.
    case SDL_SCANCODE_INTERNATIONAL1: return 0xE2; // ro
    case SDL_SCANCODE_INTERNATIONAL2: return 0x15; // katakana/hiragana
    case SDL_SCANCODE_INTERNATIONAL3: return 0xDC; // yen
    case SDL_SCANCODE_INTERNATIONAL4: return 0x1C; // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x1D; // non-convert
    case SDL_SCANCODE_LANG1: return 0x15;          // kana / hangul
    case SDL_SCANCODE_LANG2: return 0x19;          // hanja
    case SDL_SCANCODE_LANG5: return 0xF3;          // half/full width
    default: return 0;
    }
}

// Keypad keys with Num Lock off arrive with the navigation key code.
int NumLockOffKey(int keycode) {
    // Only navigation codes are recognised; a digit key code returns 0 so the caller falls back to
    // the scancode.
    switch (keycode) {
    case SDLK_HOME: return 0x24;
    case SDLK_END: return 0x23;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return 0x2E;
    case SDLK_CLEAR: return 0x0C;
    default: return 0;
    }
}

// Examples: 32767 gives 1000, -32768 gives -1000, 16384 gives 500, -16384 gives -500; division
// truncates toward zero.
int32_t Scale(Sint16 v) {
    // -32768..32767 onto -1000..1000, symmetric and exact at both ends.
    return v >= 0 ? int32_t(v) * 1000 / 32767 : int32_t(v) * 1000 / 32768;
}

// Angles are hundredths of a degree clockwise from up, so right-down is 13500; centred and any
// other bit pattern give the record's centred value.
uint32_t HatAngle(Uint8 hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return SPadState::s_centred;
    }
}

} // namespace

// Order matters: the produced letter first (a key typing 'q' reports 'Q' wherever it sits), then a
// letter key's position, the digit row by position, keypad navigation, and last the position
// table.
int CSdlInput::VirtualKey(int scancode, int keycode) {
    if (keycode >= 'a' && keycode <= 'z')
        return keycode - 'a' + 'A';
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        // A layout whose letter key produces something else (a non-Latin layout): the US letter of the key.
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    // SDL numbers the digit row 1 to 9 and then 0, so 0 is tested separately; SDL_SCANCODE_5 gives
    // '5'.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return scancode == SDL_SCANCODE_0 ? '0' : '1' + (scancode - SDL_SCANCODE_1);
    const bool keypad = (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_PERIOD);
    // With Num Lock off the key code is a navigation key (keypad 7 arrives as Home, 36); with it
    // on NumLockOffKey returns 0 and the scancode gives 96-105.
    if (keypad && scancode != SDL_SCANCODE_KP_ENTER) {
        if (int nav = NumLockOffKey(keycode))
            return nav;
    }
    return ScancodeKey(scancode);
}

int CSdlInput::MouseButtonKey(int button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    case SDL_BUTTON_X1: return 5;
    case SDL_BUTTON_X2: return 6;
    default: return 0;
    }
}

// Clears the record, then fills the classic layout: entry i of the table below becomes
// pad.buttons[i] (0x80 when pressed), sticks go to axes 0, 1, 3 and 4, triggers to axis 2, the
// d-pad to hat 0.
void CSdlInput::ReadController(void* handle, SPadState& pad) {
    auto* c = static_cast<SDL_GameController*>(handle);
    pad = SPadState{};
    static constexpr SDL_GameControllerButton buttons[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
    for (size_t i = 0; i < std::size(buttons); ++i)
        pad.buttons[i] = SDL_GameControllerGetButton(c, buttons[i]) ? 0x80 : 0;
    pad.axes[0] = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
    pad.axes[1] = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    const int32_t left = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    const int32_t right = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL triggers run 0..32767, so each scales to 0..1000: left fully pressed alone gives +1000,
    // right alone -1000, both pressed 0.
    pad.axes[2] = std::clamp(left - right, -1000, 1000);
    pad.axes[3] = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
    pad.axes[4] = Scale(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    const bool up = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    const bool leftPad = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    const bool rightPad = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    // Opposite d-pad directions cancel, so up with down sets no vertical bit; up with right
    // combines into SDL_HAT_RIGHTUP, 4500.
    Uint8 hat = SDL_HAT_CENTERED;
    if (up && !down)
        hat |= SDL_HAT_UP;
    if (down && !up)
        hat |= SDL_HAT_DOWN;
    if (leftPad && !rightPad)
        hat |= SDL_HAT_LEFT;
    if (rightPad && !leftPad)
        hat |= SDL_HAT_RIGHT;
    pad.hats[0] = HatAngle(hat);
}

// Counts are capped at the record's sizes, so extra buttons, axes or hats are ignored, and the
// reset leaves absent ones at their defaults.
void CSdlInput::ReadJoystick(void* handle, SPadState& pad) {
    auto* j = static_cast<SDL_Joystick*>(handle);
    pad = SPadState{};
    const int buttons = std::min(SDL_JoystickNumButtons(j), SPadState::s_buttons);
    for (int i = 0; i < buttons; ++i)
        pad.buttons[size_t(i)] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    const int axes = std::min(SDL_JoystickNumAxes(j), SPadState::s_axes);
    for (int i = 0; i < axes; ++i)
        pad.axes[size_t(i)] = Scale(SDL_JoystickGetAxis(j, i));
    const int hats = std::min(SDL_JoystickNumHats(j), SPadState::s_hats);
    for (int i = 0; i < hats; ++i)
        pad.hats[size_t(i)] = HatAngle(SDL_JoystickGetHat(j, i));
}

// When the subsystem fails to start, m_started stays false and no pad is opened, now or on
// hot-plug.
CSdlInput::CSdlInput(CInputDevices& devices) : m_devices(devices) {
    m_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (m_started)
        OpenFirst();
}

CSdlInput::~CSdlInput() {
    Close();
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void CSdlInput::OpenFirst() {
    for (int i = 0; i < SDL_NumJoysticks() && !m_joystick; ++i)
        Open(i);
}

// A device SDL knows as a game controller is opened as one and its joystick taken from it;
// otherwise, or if that fails, it is opened as a plain joystick.
void CSdlInput::Open(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex)) {
        m_controller = SDL_GameControllerOpen(deviceIndex);
        if (m_controller)
            m_joystick = SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(m_controller));
    }
    if (!m_joystick)
        m_joystick = SDL_JoystickOpen(deviceIndex);
    if (!m_joystick)
        return;
    // Removal events name devices by instance ID, not index, so the ID is kept for Feed to match;
    // Refresh fills the pad at once.
    m_instance = SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(m_joystick));
    Refresh();
}

// Closing the controller also releases the joystick it owns, so one close suffices; RemovePad then
// drops the pad from the device state.
void CSdlInput::Close() {
    if (m_controller)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(m_controller));
    else if (m_joystick)
        SDL_JoystickClose(static_cast<SDL_Joystick*>(m_joystick));
    m_controller = m_joystick = nullptr;
    m_instance = -1;
    m_devices.RemovePad();
}

void CSdlInput::Refresh() {
    if (m_controller)
        ReadController(m_controller, m_devices.EditPad());
    else if (m_joystick)
        ReadJoystick(m_joystick, m_devices.EditPad());
}

// Side codes 160-165 pair up as Shift, Ctrl, Alt, giving plain 16, 17, 18. Example: both Shifts
// down, left released: m_sides becomes {false, true, ...}, so 16 stays down until right Shift goes
// up.
void CSdlInput::SetKey(int vk, bool down) {
    // Side keys also drive the plain Shift (16), Ctrl (17) and Alt (18).
    if (vk >= 0xA0 && vk <= 0xA5) {
        m_sides[vk - 0xA0] = down;
        const int pair = (vk - 0xA0) / 2;
        m_devices.SetKey(16 + pair, m_sides[pair * 2] || m_sides[pair * 2 + 1]);
    }
    m_devices.SetKey(vk, down);
}

bool CSdlInput::Feed(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat)
            return true; // the input keeps its own repeat timing
        if (int vk = VirtualKey(e.key.keysym.scancode, e.key.keysym.sym))
            SetKey(vk, e.type == SDL_KEYDOWN);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (int vk = MouseButtonKey(e.button.button))
            m_devices.SetKey(vk, e.type == SDL_MOUSEBUTTONDOWN);
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            m_devices.SetForeground(true);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Key-up events of keys released elsewhere never arrive.
            m_devices.SetForeground(false);
            m_devices.ReleaseAll();
            // A stale left Shift flag would hold plain Shift (16) down after the right Shift is
            // next released.
            std::fill(std::begin(m_sides), std::end(m_sides), false);
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            m_devices.SetCursor(-1, -1);
        }
        // Window events update focus and cursor yet report false, as they are not input.
        return false;
    case SDL_JOYDEVICEADDED:
        // Here `which` is a device index; a new device is taken only when none is open.
        if (!m_joystick && m_started)
            Open(e.jdevice.which);
        return true;
    case SDL_JOYDEVICEREMOVED:
        // Here `which` is an instance ID, compared with m_instance; another present device is
        // opened in its place.
        if (m_joystick && e.jdevice.which == m_instance) {
            Close();
            OpenFirst();
        }
        return true;
    default:
        return false;
    }
}

} // namespace orvinta
