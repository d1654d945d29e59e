// Scripted input through the real program: `orvinta -headless -clock fixed -input FILE` delivers each event at the
// start of its frame, before the engine steps, so what it triggers shows in that same frame. Frame n runs at
// 1 + floor((n - 1) * 1000 / 60) ms.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace shot = orvinta::shot;
namespace fs = std::filesystem;
using shot::Count;

uint32_t FrameTime(int n) {
    return 1 + static_cast<uint32_t>((n - 1) * 1000 / 60);
}

// The first frame whose time is past `deadline` (a deadline passes strictly after its instant).
int FirstFrameAfter(uint32_t deadline) {
    int n = 1;
    while (FrameTime(n) <= deadline)
        ++n;
    return n;
}

std::string RunInput(const fs::path& game, const std::string& input, int frames, int* status = nullptr) {
    int exitStatus = -1;
    std::string log = shot::RunHeadless(game, "-frames " + std::to_string(frames) + " -input '" +
                                                  (game / input).string() + "'",
                                        &exitStatus);
    if (status)
        *status = exitStatus;
    return log;
}

TEST(InputScenario, EachEventActsInTheFrameItArrives) {
    const fs::path game = shot::CopyGame("input_click");
    struct TCase {
        int frame; // the event's frame
        const char* line;
    };
    const TCase cases[] = {
        {5, "main.iet(5): clicked\n"},   // left button
        {10, "main.iet(7): entered\n"},  // Enter
        {15, "main.iet(9): padded\n"},   // controller button 0, bound by keyconfig
        {20, "main.iet(11): wheeled\n"}, // one notch down
    };
    for (const TCase& c : cases) {
        int status = -1;
        const std::string before = RunInput(game, "click.txt", c.frame - 1, &status);
        EXPECT_EQ(status, 0) << before;
        EXPECT_EQ(Count(before, c.line), 0) << "frame " << c.frame - 1 << ":\n" << before;
        const std::string at = RunInput(game, "click.txt", c.frame);
        EXPECT_EQ(Count(at, c.line), 1) << "frame " << c.frame << ":\n" << at;
    }
}

TEST(InputScenario, MalformedLinesStopTheRunWithTheirLineNumber) {
    const fs::path game = shot::CopyGame("input_click");
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"5 click 10 10\n6 clack 1 2\n", "line 2"},
        {"# comment\n\n0 click 1 1\n", "line 3"},
        {"5 down 256\n", "line 1"},
        {"5 pad axis 8 0\n", "line 1"},
        {"5 pad axis 0 1001\n", "line 1"},
        {"5 wheel 0\n", "line 1"},
        {"5 move 1\n", "line 1"},
        {"x click 1 1\n", "line 1"},
    };
    for (const TCase& c : cases) {
        std::ofstream(game / "bad.txt", std::ios::binary) << c.text;
        int status = 0;
        const std::string log = RunInput(game, "bad.txt", 10, &status);
        EXPECT_NE(status, 0) << c.text;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.text << log;
        EXPECT_EQ(Count(log, "waiting"), 0) << "the game must not start: " << c.text;
    }
    int status = 0;
    const std::string missing = RunInput(game, "no-such-file.txt", 10, &status);
    EXPECT_NE(status, 0) << missing;
}

TEST(InputScenario, CloseButtonWithoutAWindowButtonBlockEndsTheRun) {
    const fs::path game = shot::CopyGame("input_click");
    std::ofstream(game / "close.txt") << "3 button 0\n5 click 1 1\n";
    int status = -1;
    const std::string log = RunInput(game, "close.txt", 20, &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Count(log, "waiting"), 1) << log;
    EXPECT_EQ(Count(log, "clicked"), 0) << log;
}

TEST(InputScenario, ControlSkipRunsThroughClickWaitsWhileCtrlIsHeld) {
    const fs::path game = shot::CopyGame("input_skip");
    // Ctrl goes down in frame 3 and stays down: from then on each frame passes the click wait it starts in (a
    // click wait ends its frame), and unread text does not end the control skip.
    struct TCase {
        int frames;
        const char* last; // the last line printed by then
        const char* next; // not yet printed
    };
    for (const TCase& c : {TCase{2, "one0", "two0"}, TCase{3, "two0", "one1"}, TCase{4, "one1", "two1"},
                           TCase{5, "two1", "unread"}, TCase{6, "unread", "end"}}) {
        const std::string log = RunInput(game, "control.txt", c.frames);
        EXPECT_EQ(Count(log, c.last), 1) << c.frames << "\n" << log;
        EXPECT_EQ(Count(log, c.next), 0) << c.frames << "\n" << log;
    }
    const std::string log = RunInput(game, "control.txt", 7);
    EXPECT_EQ(Count(log, "main.iet(14): end\n"), 1) << log;
}

TEST(InputScenario, CommandSkipStopsAtTheFirstUnreadBlock) {
    const fs::path game = shot::CopyGame("input_skip");
    // Two clicks read the first pass; the second pass waits after one1 until Shift (frame 8) starts the skip,
    // which runs from frame 9 until the block never executed before.
    const std::string before = RunInput(game, "command.txt", 8);
    EXPECT_EQ(Count(before, "one1"), 1) << before;
    EXPECT_EQ(Count(before, "two1"), 0) << before;
    const std::string log = RunInput(game, "command.txt", 40);
    EXPECT_EQ(Count(log, "two1"), 1) << log;
    EXPECT_EQ(Count(log, "unread"), 1) << log;
    EXPECT_EQ(Count(log, "end"), 0) << log;
}

TEST(InputScenario, AutomodeAdvancesAfterTheAutomodeWait) {
    const fs::path game = shot::CopyGame("input_auto");
    // The A key (frame 3) turns automode on; frame 4's click wait shows its glyph and sets the deadline 1000 ms
    // on; the frame past it runs "b" and the next click wait, whose deadline is set in the frame after.
    const int b = FirstFrameAfter(FrameTime(4) + 1000);
    const int c = FirstFrameAfter(FrameTime(b + 1) + 1000);
    ASSERT_EQ(b, 65);
    ASSERT_EQ(c, 127);
    struct TCase {
        int frames;
        int bs, cs;
    };
    for (const TCase& t : {TCase{b - 1, 0, 0}, TCase{b, 1, 0}, TCase{c - 1, 1, 0}, TCase{c, 1, 1}}) {
        const std::string log = RunInput(game, "auto.txt", t.frames);
        EXPECT_EQ(Count(log, "main.iet(5): b\n"), t.bs) << t.frames << "\n" << log;
        EXPECT_EQ(Count(log, "main.iet(7): c\n"), t.cs) << t.frames << "\n" << log;
    }
}

TEST(InputScenario, RightClickRunsTheSubroutineAndLeavingReturnsToTheWait) {
    const fs::path game = shot::CopyGame("input_rclick");
    const std::string early = RunInput(game, "rclick.txt", 14);
    EXPECT_EQ(Count(early, "in-rclick"), 1) << early;
    EXPECT_EQ(Count(early, "leaving"), 1) << early;
    EXPECT_EQ(Count(early, "after"), 0) << early;
    const std::string log = RunInput(game, "rclick.txt", 30);
    EXPECT_EQ(Count(log, "in-rclick"), 1) << log;
    EXPECT_EQ(Count(log, "main.iet(5): after\n"), 1) << log;
}

TEST(InputScenario, LayerClickTweenCompletionKeyAndWindowButtonRunTheirHandlers) {
    const fs::path game = shot::CopyGame("input_events");
    const std::string log = RunInput(game, "events.txt", 60);
    // The tween of 100 ms ends in frame 8 and jumps; each click runs the handler once, not in every frame.
    EXPECT_EQ(Count(log, "tween-done"), 1) << log;
    EXPECT_EQ(Count(log, "click-handler"), 2) << log;
    EXPECT_EQ(Count(log, "space-handler"), 1) << log;
    EXPECT_EQ(Count(log, "close-offered 0"), 1) << log;
    const std::string one = RunInput(game, "events.txt", 29);
    EXPECT_EQ(Count(one, "click-handler"), 1) << one;
}

TEST(InputScenario, HiddenWindowLayersFadeOutAndBackIn) {
    const fs::path game = shot::CopyGame("input_events");
    int status = -1;
    const std::string log = shot::RunHeadless(
        game, "-frames 215 -input '" + (game / "hide.txt").string() + "' -shot '61:" + shot::ShotFile(game, 61).string() +
                  "','130:" + shot::ShotFile(game, 130).string() + "','141:" + shot::ShotFile(game, 141).string() +
                  "','205:" + shot::ShotFile(game, 205).string() + "'",
        &status);
    EXPECT_EQ(status, 0) << log;
    // Showing the window again ends the frame: the click wait it interrupted goes on only with the next click.
    EXPECT_EQ(Count(log, "shown-again"), 1) << log;
    struct TCase {
        int frame;
        uint32_t rgb;
        int tolerance;
    };
    // The window layer at (45, 5): green, faded out a second after Space (frame 62), barely back one frame after
    // the click of frame 140, fully back a second later.
    for (const TCase& c : {TCase{61, 0x00FF00, 0}, TCase{130, 0x000000, 0}, TCase{141, 0x000000, 8},
                           TCase{205, 0x00FF00, 0}}) {
        const shot::TImage image = shot::ReadPng(shot::ShotFile(game, c.frame));
        ASSERT_EQ(image.width, 80) << c.frame;
        EXPECT_TRUE(shot::Near(image.At(45, 5), c.rgb, c.tolerance)) << "frame " << c.frame;
    }
    const std::string early = RunInput(game, "hide.txt", 209);
    EXPECT_EQ(Count(early, "shown-again"), 0) << early;
}

} // namespace
