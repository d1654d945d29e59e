// The sampled input: the key state machine over frames of the 60 fps clock, the foreground and client-area gates,
// wheel notches, injected keys, the override table and the controller's axis and hat thresholds.
#include <gtest/gtest.h>

#include <vector>

#include "input/COrvintaInput.h"
#include "platform/CInputDevices.h"

namespace orvinta {
namespace {

// Frame n of the fixed clock runs at 1 + floor((n - 1) * 1000 / 60) ms.
uint32_t FrameTime(int n) {
    return 1 + static_cast<uint32_t>((n - 1) * 1000 / 60);
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { devices.SetClientSize(640, 480); }
    // Advances the counter before sampling, so the first call samples frame 1 at 1 ms and frame n
    // always runs at FrameTime(n).
    void Frame() { input.Update(FrameTime(++frame)); }

    CInputDevices devices;
    // Declared after devices, so the device state it reads is constructed first.
    COrvintaInput input{devices};
    int frame = 0;
};

TEST_F(InputTest, HeldKeyGoesPressedHeldRepeatingThenReleasedAndUp) {
    devices.SetKey(13, true);
    std::vector<int32_t> states;
    std::vector<bool> pushes;
    // Held for 1.2 s: 72 frames.
    for (int i = 0; i < 72; ++i) {
        Frame();
        states.push_back(input.GetState(13));
        pushes.push_back(input.IsPush(13));
    }
    devices.SetKey(13, false);
    // The first frame after the release reads Released and the second reads Up, with no frame in
    // between.
    Frame();
    const int32_t released = input.GetState(13);
    Frame();
    EXPECT_EQ(released, kKeyReleased);
    EXPECT_EQ(input.GetState(13), kKeyUp);

    // Pressed at frame 1 (1 ms); Repeating once now - (1 + 500) > 0, the first frame after 501 ms: frame 32
    // (517 ms). Frame 31 runs at 501 ms, still Held.
    ASSERT_EQ(states[0], kKeyPressed);
    // Frame 1 is checked on its own because it is Pressed. The rest split at 501 ms: FrameTime(31)
    // is 1 + floor(30000 / 60) = 501, which is not past it, so Held. FrameTime(32) is 1 +
    // floor(31000 / 60) = 517, so Repeating.
    for (int i = 1; i < 72; ++i) {
        const int32_t expected = FrameTime(i + 1) > 501 ? kKeyRepeating : kKeyHeld;
        EXPECT_EQ(states[size_t(i)], expected) << "frame " << i + 1;
        // IsPush follows the state: it is true in the press frame and in every Repeating frame,
        // and false while merely Held.
        EXPECT_EQ(pushes[size_t(i)], expected == kKeyRepeating) << "frame " << i + 1;
    }
    EXPECT_EQ(states[30], kKeyHeld);
    EXPECT_EQ(states[31], kKeyRepeating);
    EXPECT_TRUE(pushes[0]);
}

TEST_F(InputTest, ClickShorterThanAFrameIsStillSeen) {
    devices.SetKey(1, true);
    // The press and the release both land before the frame samples. The press still gives a down
    // edge, and the release shows as an up edge one frame later.
    devices.SetKey(1, false);
    // Inside the 640x480 client area set in SetUp, so the mouse button passes the client-area
    // gate.
    devices.SetCursor(10, 10);
    Frame();
    EXPECT_TRUE(input.IsDownEdge(1));
    Frame();
    EXPECT_TRUE(input.IsUpEdge(1));
    Frame();
    EXPECT_FALSE(input.IsDown(1));
}

TEST_F(InputTest, BackgroundWindowAnswersNothingAndHasNoPointerUnlessOverridden) {
    devices.SetCursor(100, 50);
    devices.SetKey(32, true);
    // In the background both the sampled key and the pointer read as absent. The pointer is (-1,
    // -1) in game and in window coordinates.
    devices.SetForeground(false);
    Frame();
    EXPECT_FALSE(input.IsDown(32));
    EXPECT_FALSE(input.IsDownEdge(32));
    EXPECT_EQ(input.GetMousePoint(), (TPoint<float>{-1, -1}));
    EXPECT_EQ(input.GetMouseWindowPoint(), (TPoint<int>{-1, -1}));
    const int32_t status = 2 | 4;
    // The override answers even in the background. With bits 2 and 4 together, IsPush and IsDown
    // both read true.
    ASSERT_TRUE(input.OverrideKey(32, &status));
    EXPECT_TRUE(input.IsPush(32));
    EXPECT_TRUE(input.IsDown(32));
    devices.SetForeground(true);
    Frame();
    EXPECT_TRUE(input.IsDown(32));
    // The default scale and offset leave the window point unchanged: (100, 50) in gives (100, 50)
    // out.
    EXPECT_EQ(input.GetMousePoint(), (TPoint<float>{100, 50}));
}

TEST_F(InputTest, MouseButtonsCountOnlyOverTheClientArea) {
    struct TCase {
        int x, y;
        bool counts;
    };
    // The area is half-open: 0 and 639/479 count, while 640, 480 and (-1, -1) do not.
    const TCase cases[] = {{0, 0, true}, {639, 479, true}, {640, 10, false}, {10, 480, false}, {-1, -1, false}};
    for (const TCase& c : cases) {
        devices.SetCursor(c.x, c.y);
        devices.SetKey(1, true);
        Frame();
        EXPECT_EQ(input.IsDownEdge(1), c.counts) << c.x << "," << c.y;
        // The release and two frames return the button to Up, so the next case's press is a fresh
        // down edge.
        devices.SetKey(1, false);
        Frame();
        Frame();
    }
}

TEST_F(InputTest, PointerScaleAndOffsetGiveGameCoordinatesSampledOncePerFrame) {
    // Worked: game = (window - offset) * scale. For x, (180 - 80) * 0.5 = 50. For y, 40 * 0.5 =
    // 20.
    input.SetScale(0.5f);
    input.SetOffset(80, 0);
    devices.SetCursor(180, 40);
    Frame();
    EXPECT_EQ(input.GetMousePoint(), (TPoint<float>{50, 20}));
    devices.SetCursor(280, 40); // moves within the frame: the frame keeps its sample
    EXPECT_EQ(input.GetMousePoint(), (TPoint<float>{50, 20}));
    // The rectangle's left edge is inclusive: x = 50 is in with left edge 50, and out with left
    // edge 51.
    EXPECT_TRUE(input.IsMouseIn(TRect<float>::FromEdges(50, 20, 60, 30)));
    EXPECT_FALSE(input.IsMouseIn(TRect<float>::FromEdges(51, 20, 60, 30)));
    Frame();
    // (280 - 80) * 0.5 = 100 once the next frame resamples.
    EXPECT_EQ(input.GetMousePoint(), (TPoint<float>{100, 20}));
}

TEST_F(InputTest, WheelNotchGoesToTheFirstQueryOnlyAndIsNeverSampled) {
    Frame();
    input.SetWheelNotch(136);
    Frame(); // sampling leaves it alone
    // The first query of any kind consumes the notch, so the second IsDecide and the IsDown after
    // it both read false.
    EXPECT_TRUE(input.IsDecide(136));
    EXPECT_FALSE(input.IsDecide(136));
    EXPECT_FALSE(input.IsDown(136));
    input.SetWheelNotch(137);
    // IsDown consumes notch 137, so IsPush right after finds nothing.
    EXPECT_TRUE(input.IsDown(137));
    EXPECT_FALSE(input.IsPush(137));
}

TEST_F(InputTest, VirtualKeyReadsPressedThenHeldNeverRepeatingThenReleased) {
    input.SetVirtualKey(65, true);
    std::vector<int32_t> states;
    // Forty frames reach FrameTime(40) = 651 ms, past the 501 ms after which a sampled key
    // repeats. The virtual key still stays Held.
    for (int i = 0; i < 40; ++i) {
        Frame();
        states.push_back(input.GetState(65));
    }
    input.SetVirtualKey(65, false);
    Frame();
    states.push_back(input.GetState(65));
    Frame();
    states.push_back(input.GetState(65));
    EXPECT_EQ(states[0], kKeyPressed);
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(states[size_t(i)], kKeyHeld) << i;
    EXPECT_EQ(states[40], kKeyReleased);
    EXPECT_EQ(states[41], kKeyUp);
    // Setting a key down twice queues nothing more.
    input.SetVirtualKey(66, true);
    // A single release after two downs reads Released, so the second down added no extra hold.
    input.SetVirtualKey(66, true);
    Frame();
    Frame();
    input.SetVirtualKey(66, false);
    Frame();
    EXPECT_EQ(input.GetState(66), kKeyReleased);
}

TEST_F(InputTest, TappedKeyDecidesOnceInTheSecondFrame) {
    input.TapVirtualKey(13);
    std::vector<bool> decided;
    for (int i = 0; i < 5; ++i) {
        Frame();
        decided.push_back(input.IsDecide(13));
    }
    EXPECT_EQ(decided, (std::vector<bool>{false, true, false, false, false}));
}

TEST_F(InputTest, ResetVirtualKeyReleasesTheHoldAndSamplingResumes) {
    input.SetVirtualKey(17, true);
    Frame();
    Frame();
    // Reset goes straight to Up with no Released frame, and the physical press after it reads
    // Pressed again.
    input.ResetVirtualKey(17);
    Frame();
    EXPECT_EQ(input.GetState(17), kKeyUp);
    devices.SetKey(17, true);
    Frame();
    EXPECT_EQ(input.GetState(17), kKeyPressed);
}

TEST_F(InputTest, OverrideAnswersFromItsBitsForOneFrame) {
    devices.SetKey(1, true);
    devices.SetCursor(5, 5);
    Frame();
    ASSERT_TRUE(input.IsDown(1));
    const int32_t status = 2; // push only
    ASSERT_TRUE(input.OverrideKey(1, &status));
    EXPECT_TRUE(input.IsPush(1));
    // The override replaces the sampled answer: the button is physically down, yet IsDown reads
    // false.
    EXPECT_FALSE(input.IsDown(1));
    EXPECT_FALSE(input.IsDecide(1));
    EXPECT_EQ(input.GetOverride(1), 3u);
    // One Frame drops the override, and the sampled state answers again.
    Frame();
    EXPECT_TRUE(input.IsDown(1));

    const int32_t decide = 32;
    // Code -1 applies the override to every code from 0 to 319.
    ASSERT_TRUE(input.OverrideKey(-1, &decide));
    EXPECT_TRUE(input.IsDecide(319));
    EXPECT_TRUE(input.IsDecide(0));
    ASSERT_TRUE(input.OverrideKey(0, nullptr)); // removes code 0's override only
    EXPECT_FALSE(input.IsDecide(0));
    EXPECT_TRUE(input.IsDecide(300));
    // Codes 320 and -2 are outside that range, and OverrideKey refuses them with false.
    EXPECT_FALSE(input.OverrideKey(320, &decide));
    EXPECT_FALSE(input.OverrideKey(-2, &decide));
}

TEST(PadCodes, AxisAndHatThresholds) {
    struct TCase {
        int axis; // -1: hat 0
        int32_t value;
        int code;
        bool down;
    };
    // Axes press at |value| >= 500, with separate codes per direction: axis 0 gives 288/290 and
    // axis 1 gives 289/291. Hat 0's codes split the circle into sectors. 305 covers 0 and from
    // 31500 on; 306 covers 4500-13499; 307 covers 13500-22499; 304 covers 22500-31499. 0xFFFF and
    // 0x1FFFF do not press 305.
    const TCase cases[] = {
        {0, -500, 288, true},   {0, -499, 288, false}, {1, -1000, 289, true}, {0, 500, 290, true},
        {0, 499, 290, false},   {1, 700, 291, true},   {2, -600, 292, true},  {2, 600, 293, true},
        {3, -500, 294, true},   {4, -500, 295, true},  {3, 500, 296, true},   {4, 500, 297, true},
        {5, -500, 298, true},   {5, 500, 299, true},   {6, -500, 300, true},  {6, -499, 300, false},
        {6, 500, 301, true},    {7, -500, 302, true},  {7, 500, 303, true},   {0, 0, 290, false},
        {-1, 0, 305, true},     {-1, 0, 306, false},   {-1, 4500, 306, true}, {-1, 4500, 305, false},
        {-1, 31500, 305, true}, {-1, 31499, 304, true}, {-1, 22500, 304, true}, {-1, 22499, 307, true},
        {-1, 13500, 307, true}, {-1, 13499, 306, true}, {-1, 0xFFFF, 305, false}, {-1, 0x1FFFF, 305, false},
    };
    for (const TCase& c : cases) {
        // A fresh default pad for each case, so only the one axis or hat differs from rest.
        SPadState pad;
        if (c.axis >= 0)
            pad.axes[size_t(c.axis)] = c.value;
        else
            pad.hats[0] = static_cast<uint32_t>(c.value);
        EXPECT_EQ(CInput::IsPadCodeDown(pad, c.code), c.down) << "axis " << c.axis << " value " << c.value << " code "
                                                               << c.code;
    }
    SPadState pad;
    pad.hats[3] = 18000;
    // Hat h's codes start at 304 + 4h, and 18000 falls in the fourth sector. So hat 3 pressed down
    // gives 304 + 12 + 3 = 319.
    EXPECT_TRUE(CInput::IsPadCodeDown(pad, 304 + 12 + 3));
    pad.buttons[31] = 0x80;
    // Buttons map to 256 + index, so button 31 is 287; 320 is past the last pad code.
    EXPECT_TRUE(CInput::IsPadCodeDown(pad, 287));
    EXPECT_FALSE(CInput::IsPadCodeDown(pad, 320));
}

TEST_F(InputTest, PadThatDisconnectsMidPressReleasesItsCodes) {
    SPadState pad;
    pad.buttons[0] = 0x80;
    pad.axes[0] = -1000;
    devices.SetPad(pad);
    Frame();
    // In the press frame, button 0 (code 256) gives both a down edge and a decide, and axis 0 at
    // -1000 presses 288.
    EXPECT_TRUE(input.IsDownEdge(256));
    EXPECT_TRUE(input.IsDecide(256));
    EXPECT_TRUE(input.IsDownEdge(288));
    Frame();
    EXPECT_TRUE(input.IsDown(256));
    devices.RemovePad();
    // The frame after RemovePad reports up edges for every code the pad held, and the frame after
    // that leaves them Up.
    Frame();
    EXPECT_TRUE(input.IsUpEdge(256));
    EXPECT_TRUE(input.IsUpEdge(288));
    Frame();
    EXPECT_FALSE(input.IsDown(256));
    EXPECT_FALSE(input.IsUpEdge(256));
}

TEST_F(InputTest, MoveCursorConvertsTheGamePointToTheWindow) {
    int movedX = 0, movedY = 0;
    devices.SetCursorMover([&](int x, int y) {
        movedX = x;
        movedY = y;
    });
    input.SetScale(0.5f);
    input.SetOffset(80.5f, 0);
    input.MoveCursorTo(10, 21);
    // The window point is computed as floor(game / scale + offset).
    EXPECT_EQ(movedX, 100); // floor(10 / 0.5 + 80.5)
    EXPECT_EQ(movedY, 42);
    // The window point updates at once, without waiting for a Frame.
    EXPECT_EQ(input.GetMouseWindowPoint(), (TPoint<int>{100, 42}));
}

} // namespace
} // namespace orvinta
