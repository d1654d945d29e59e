// The main window offers close, maximise, minimise and Alt+Enter to the scenario's window-button event before
// acting. Runs on SDL's dummy video driver; events are fed to the window directly.
#include "config/CDynamicVariables.h"
#include "app/CMainWindow.h"
#include "engine/COrvinta.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvinta {
namespace {

struct TWindowRig {
    CBootState state;
    std::unique_ptr<CMainWindow> window;
    std::vector<int> offered;

    explicit TWindowRig(bool handled) {
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Width", int32_t{64});
        config.SetValue("ini.Height", int32_t{48});
        window = std::make_unique<CMainWindow>(state);
        // No game folder: the boot scenario is missing, but the window, engine and scene exist.
        EXPECT_NE(window->Create(), EMainWindowResult::WindowFailed);
        window->GetEngine().SetWindowButtonHook([this, handled](int button) {
            offered.push_back(button);
            return handled;
        });
    }
    void Send(TWindowEvent::EKind kind) {
        TWindowEvent event;
        event.kind = kind;
        window->OnEvent(event);
    }
};

TEST(MainWindow, ButtonsTakenByTheScenarioDoNothing) {
    TWindowRig rig(true);
    rig.Send(TWindowEvent::kClose);
    EXPECT_FALSE(rig.window->IsDestroyed());
    rig.Send(TWindowEvent::kAltEnter);
    EXPECT_FALSE(rig.window->GetWindow().IsFullScreen());
    rig.Send(TWindowEvent::kMaximized);
    EXPECT_FALSE(rig.window->GetWindow().IsFullScreen());
    rig.Send(TWindowEvent::kMinimized);
    EXPECT_FALSE(rig.window->IsDestroyed());
    EXPECT_EQ(rig.offered, (std::vector<int>{0, 1, 1, 2}));
}

TEST(MainWindow, ButtonsLeftByTheScenarioTakeTheirDefaultAction) {
    TWindowRig rig(false);
    rig.Send(TWindowEvent::kAltEnter);
    EXPECT_TRUE(rig.window->GetWindow().IsFullScreen());
    rig.Send(TWindowEvent::kAltEnter);
    EXPECT_FALSE(rig.window->GetWindow().IsFullScreen());
    rig.Send(TWindowEvent::kMaximized); // maximise means full screen
    EXPECT_TRUE(rig.window->GetWindow().IsFullScreen());
    rig.Send(TWindowEvent::kMaximized); // a maximised state while full screen is our own switch: not offered
    rig.Send(TWindowEvent::kMinimized);
    EXPECT_FALSE(rig.window->IsDestroyed());
    rig.Send(TWindowEvent::kClose);
    EXPECT_TRUE(rig.window->IsDestroyed());
    EXPECT_EQ(rig.offered, (std::vector<int>{1, 1, 1, 2, 0}));
}

TEST(MainWindow, AQuitRequestIsNotAWindowButton) {
    TWindowRig rig(true);
    rig.Send(TWindowEvent::kQuit);
    EXPECT_TRUE(rig.window->IsDestroyed());
    EXPECT_TRUE(rig.offered.empty());
}

} // namespace
} // namespace orvinta
