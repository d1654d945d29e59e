/*
 * Checks CSoftwareRenderer against an in-memory window. Initialize needs a window with a non-empty
 * client area, restores a minimised window, and builds a BGRX back buffer of the window's size.
 * Present, PresentRect and CaptureScreen copy from that buffer. Switching render targets interacts
 * with the fresh-target flag: an undrawn fresh target is cleared when left, and the compositor's
 * Draw consumes the flag.
 */
#include "render/soft/CImageCompositor.h"
#include "render/soft/CSoftwareRenderer.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(CSoftwareRenderer, InitializeNeedsAClientAreaAndRestoresMinimisedWindows) {
    CSoftwareRenderer r;
    // Initialize returns true on failure and false on success, like Create.
    EXPECT_TRUE(r.Initialize(nullptr));
    CMemoryWindow empty(0, 0);
    EXPECT_TRUE(r.Initialize(&empty));
    // A failed Initialize leaves no back buffer.
    EXPECT_EQ(r.GetRenderTarget(), nullptr);

    CMemoryWindow minimised(8, 6);
    minimised.SetMinimized(true);
    ASSERT_FALSE(r.Initialize(&minimised));
    EXPECT_FALSE(minimised.IsMinimized());
    EXPECT_EQ(r.GetWidth(), 8);
    EXPECT_EQ(r.GetHeight(), 6);
    EXPECT_EQ(r.GetRenderTarget()->GetFormat(), kFormatBgrx);
    EXPECT_TRUE(r.CompileShader("void main(){}").empty());
    EXPECT_EQ(r.CreateLayer(), nullptr); // no layer factory registered
    auto s = r.CreateSurface();
    EXPECT_EQ(s->GetFormat(), kFormatBgra);
    EXPECT_FALSE(s->HasPixels());
}

TEST(CSoftwareRenderer, PresentAndCaptureCopyTheBackBuffer) {
    CMemoryWindow window(5, 4);
    CSoftwareRenderer r;
    ASSERT_FALSE(r.Initialize(&window));
    r.GetRenderTarget()->Fill(0x00123456);
    // Byte 16 of row 3 is the blue byte of pixel (4, 3), so 0x56 becomes 0x99 there.
    r.GetRenderTarget()->GetRow(3)[4 * 4] = 0x99;
    r.Present();
    ASSERT_NE(window.GetImage(), nullptr);
    EXPECT_EQ(window.GetImage()->GetPixel({4, 3}), 0x00123499u);
    EXPECT_EQ(window.GetImage()->GetPixel({0, 0}), 0x00123456u);

    CSurface shot;
    r.CaptureScreen(shot);
    EXPECT_EQ(shot.GetFormat(), kFormatBgrx);
    EXPECT_EQ(shot.GetWidth(), 5);
    EXPECT_EQ(shot.GetPixel({4, 3}), 0x00123499u);

    // A partial present copies only the overlap of source, back buffer and window.
    r.GetRenderTarget()->Fill(0x00ABCDEF);
    // The source rectangle is cut to the 5 x 4 back buffer, leaving columns 3..4 and rows 2..3;
    // these 2 x 2 pixels land at window (0, 0)..(1, 1), and pixel (2, 0) keeps the earlier
    // present's colour.
    r.PresentRect(TRect<int>(3, 2, 10, 10), TRect<int>(0, 0, 10, 10));
    EXPECT_EQ(window.GetImage()->GetPixel({0, 0}), 0x00ABCDEFu);
    EXPECT_EQ(window.GetImage()->GetPixel({1, 1}), 0x00ABCDEFu);
    EXPECT_EQ(window.GetImage()->GetPixel({2, 0}), 0x00123456u);
}

TEST(CSoftwareRenderer, TargetsSwitchAndAnUndrawnFreshTargetEndsUpCleared) {
    CMemoryWindow window(4, 4);
    CSoftwareRenderer r;
    ASSERT_FALSE(r.Initialize(&window));
    const auto back = r.GetRenderTarget();
    auto off = r.CreateSurface();
    ASSERT_FALSE(off->Create(2, 2, kFormatBgra, 0));
    off->Fill(0xFFFFFFFF);
    r.SetRenderTarget(off);
    EXPECT_EQ(r.GetRenderTarget(), off);
    // Marks the current target's contents as undefined until something is drawn into it.
    r.SetFreshTarget(1);
    // Passing nullptr returns to the back buffer; leaving a target that is still fresh clears it
    // and resets the flag.
    r.SetRenderTarget(nullptr); // nothing was drawn: the stale pixels must not survive
    EXPECT_EQ(r.GetRenderTarget(), back);
    EXPECT_EQ(off->GetPixel({1, 1}), 0u);
    EXPECT_EQ(r.GetFreshTarget(), 0);

    // Drawing through the renderer consumes the fresh flag.
    CSurface sprite;
    ASSERT_FALSE(sprite.Create(1, 1, kFormatBgra, 0));
    sprite.Fill(0x80102030);
    r.SetRenderTarget(off);
    r.SetFreshTarget(1);
    CImageCompositor comp;
    TImageDraw draw;
    draw.surface = &sprite;
    // Draw uses the renderer's current target and fresh flag; the first full-opacity layer copies
    // all four bytes, so alpha 0x80 arrives unchanged.
    comp.Draw(r, draw, false);
    EXPECT_EQ(r.GetFreshTarget(), 0);
    EXPECT_EQ(off->GetPixel({0, 0}), 0x80102030u);
    r.Clear(); // clears the current target
    EXPECT_EQ(off->GetPixel({0, 0}), 0u);
}

} // namespace
} // namespace orvinta
