// SDL keys and controllers as the input sees them: the virtual-key table, and a controller made with SDL's virtual
// joystick read in the classic pad layout (buttons, sticks, triggers on Z, d-pad on hat 0), hot-plugged and
// unplugged through the same event path as a real device.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "input/CInput.h"
#include "platform/CInputDevices.h"
#include "platform/sdl/CSdlInput.h"

namespace orvinta {
namespace {

TEST(SdlInput, KeysMapToWindowsVirtualKeyCodes) {
    struct TCase {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        int vk;
    };
    // The keycode decides the letter (the AZERTY row maps scancode Q to 0x41) and also keypad keys
    // with Num Lock off. Keys reported as SDLK_UNKNOWN map by scancode, and MUTE answers 0.
    const TCase cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0x41},
        {SDL_SCANCODE_Z, SDLK_z, 0x5A},
        {SDL_SCANCODE_Q, SDLK_a, 0x41}, // AZERTY: the key that types 'a'
        {SDL_SCANCODE_1, SDLK_1, 0x31},
        {SDL_SCANCODE_0, SDLK_0, 0x30},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {SDL_SCANCODE_UP, SDLK_UP, 0x26},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
        {SDL_SCANCODE_END, SDLK_END, 0x23},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0x24},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0x2D},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
        {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_F5, SDLK_F5, 0x74},
        {SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {SDL_SCANCODE_F13, SDLK_F13, 0x7C},
        {SDL_SCANCODE_F24, SDLK_F24, 0x87},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
        {SDL_SCANCODE_KP_5, SDLK_KP_5, 0x65},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
        {SDL_SCANCODE_KP_1, SDLK_END, 0x23}, // Num Lock off
        {SDL_SCANCODE_KP_8, SDLK_UP, 0x26},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0x6B},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0x6D},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0x6E},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0xA0},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0xA1},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0xA2},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0xA3},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0xA4},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0xA5},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, 0x5B},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, 0xBC},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0xBE},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0xDC},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
        {SDL_SCANCODE_INTERNATIONAL4, SDLK_UNKNOWN, 0x1C},
        {SDL_SCANCODE_INTERNATIONAL5, SDLK_UNKNOWN, 0x1D},
        {SDL_SCANCODE_LANG1, SDLK_UNKNOWN, 0x15},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CSdlInput::VirtualKey(c.scancode, c.keycode), c.vk) << SDL_GetScancodeName(c.scancode);
    // Left is 1, which is the code the other input tests use for the left button.
    EXPECT_EQ(CSdlInput::MouseButtonKey(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(CSdlInput::MouseButtonKey(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(CSdlInput::MouseButtonKey(SDL_BUTTON_MIDDLE), 4);
}

// Events as SDL delivers them, through the same Feed the window calls.
class SdlFeed : public ::testing::Test {
protected:
    // Only the type and keysym are set on a zeroed event, and each key event must make Feed return
    // true.
    void Key(SDL_Scancode scancode, SDL_Keycode keycode, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = keycode;
        EXPECT_TRUE(sdl.Feed(&e));
    }
    CInputDevices devices;
    CSdlInput sdl{devices};
};

TEST_F(SdlFeed, EitherShiftHoldsThePlainShift) {
    Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
    Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    // Closes the sample in which the presses arrived; the checks after it read the current state.
    devices.EndSample();
    // Either side held keeps the plain Shift (16) down, while each side is tracked on its own:
    // 0xA1 is down and 0xA0 is up.
    EXPECT_TRUE(devices.IsKeyDown(16));
    EXPECT_TRUE(devices.IsKeyDown(0xA1));
    EXPECT_FALSE(devices.IsKeyDown(0xA0));
    Key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false);
    // Releasing the last Shift held clears 16.
    EXPECT_FALSE(devices.IsKeyDown(16));
}

TEST_F(SdlFeed, FocusLossReleasesHeldKeys) {
    Key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
    devices.EndSample();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdl.Feed(&e);
    // The left Ctrl also reads as the plain Ctrl, 17, and losing focus releases it.
    EXPECT_FALSE(devices.IsKeyDown(17));
    EXPECT_FALSE(devices.IsForeground());
}

// Pumps SDL's queue into the feed, as the window's event loop does.
void Pump(CSdlInput& sdl) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        sdl.Feed(&e);
    // Runs after the queue is drained, so the checks see the state after every event fed.
    sdl.Refresh();
}

TEST(SdlPad, VirtualControllerReadsInTheClassicLayoutAndHotPlugs) {
    // SDL_Init returns 0 on success.
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    CInputDevices devices;
    {
        CSdlInput sdl(devices);
        ASSERT_FALSE(sdl.HasPad());
        // Declared as a game controller with every controller axis and button, so
        // SDL_IsGameController accepts it.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index));
        Pump(sdl); // the device-added event opens it
        ASSERT_TRUE(sdl.HasPad());
        // The joystick handle is needed to set the virtual button and axis values.
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        ASSERT_NE(joystick, nullptr);

        struct TButton {
            SDL_GameControllerButton button;
            int code;
        };
        // The d-pad buttons read as hat 0: up is 305, right 306, down 307, left 304.
        const TButton buttons[] = {
            {SDL_CONTROLLER_BUTTON_A, 256},         {SDL_CONTROLLER_BUTTON_B, 257},
            {SDL_CONTROLLER_BUTTON_X, 258},         {SDL_CONTROLLER_BUTTON_Y, 259},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 260}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 261},
            {SDL_CONTROLLER_BUTTON_BACK, 262},      {SDL_CONTROLLER_BUTTON_START, 263},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, 264}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 265},
            {SDL_CONTROLLER_BUTTON_DPAD_UP, 305},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 306},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 307}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 304},
        };
        // Each press is checked across all 64 codes from 256 to 319. The release at the end of an
        // iteration is only pumped with the next press, so a release that was not applied would
        // show up as a second code down.
        for (const TButton& b : buttons) {
            ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, b.button, SDL_PRESSED), 0);
            Pump(sdl);
            for (int code = 256; code < 320; ++code)
                EXPECT_EQ(CInput::IsPadCodeDown(*devices.GetPad(), code), code == b.code)
                    << SDL_GameControllerGetStringForButton(b.button) << " code " << code;
            ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, b.button, SDL_RELEASED), 0);
        }

        struct TAxis {
            SDL_GameControllerAxis axis;
            Sint16 value;
            int code; // the one direction pressed
        };
        const TAxis axes[] = {
            {SDL_CONTROLLER_AXIS_LEFTX, -32768, 288},  {SDL_CONTROLLER_AXIS_LEFTX, 32767, 290},
            {SDL_CONTROLLER_AXIS_LEFTY, -32768, 289},  {SDL_CONTROLLER_AXIS_LEFTY, 32767, 291},
            {SDL_CONTROLLER_AXIS_RIGHTX, -20000, 294}, {SDL_CONTROLLER_AXIS_RIGHTX, 20000, 296},
            {SDL_CONTROLLER_AXIS_RIGHTY, -20000, 295}, {SDL_CONTROLLER_AXIS_RIGHTY, 20000, 297},
            {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 293}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 292},
        };
        // Both triggers share Z: the left trigger presses 293 and the right trigger presses 292.
        // Right-stick values of ±20000 are enough to press their codes.
        for (const TAxis& a : axes) {
            ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, a.axis, a.value), 0);
            Pump(sdl);
            for (int code = 256; code < 320; ++code)
                EXPECT_EQ(CInput::IsPadCodeDown(*devices.GetPad(), code), code == a.code)
                    << SDL_GameControllerGetStringForAxis(a.axis) << " " << a.value << " code " << code;
            ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, a.axis, 0), 0);
        }
        // Applies the last axis reset, after which Z reads 0 with both triggers at rest.
        Pump(sdl);
        EXPECT_EQ(devices.GetPad()->axes[2], 0);

        // Unplugged mid-press: the device state loses the pad, so the input releases its codes.
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED), 0);
        Pump(sdl);
        ASSERT_TRUE(devices.GetPad()->buttons[0]);
        // Detaching while button A is held; the Pump after it delivers the removal, and the device
        // state then drops the pad.
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
        Pump(sdl);
        EXPECT_FALSE(sdl.HasPad());
        EXPECT_EQ(devices.GetPad(), nullptr);
    }
    // Called after the scope has closed the CSdlInput.
    SDL_Quit();
}

} // namespace
} // namespace orvinta
