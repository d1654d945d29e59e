// The main window's settings and what the engine asks of it: FRAMELESS and RESIZABLE, a screen size of 0, the
// window state behind `var system=fullscreen` and `minimize`, and `openbrowser` reaching the desktop opener. Runs on
// SDL's dummy video driver; SDL's own answers (window flags, desktop bounds) are the oracle.
#include "app/CMainWindow.h"
#include "config/CDynamicVariables.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvinta {
namespace {

namespace fs = std::filesystem;

struct SSettings {
    int32_t width = 64;
    int32_t height = 48;
    bool frameless = false;
    bool resizable = false;
};

// Virtual milliseconds: sleeping advances them, nothing waits.
class CVirtualTimer final : public IFpsTimer {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    uint32_t m_now = 1000;
};

// A main window created from the given settings; the boot scenario is absent, so the window, the engine and the
// scene exist but nothing runs until a test loads its own scenario.
struct SWindowRig {
    CBootState state;
    CVirtualTimer timer;
    std::unique_ptr<CMainWindow> window;
    EMainWindowResult created;
    int runs = 0;

    explicit SWindowRig(const SSettings& settings) {
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Width", settings.width);
        config.SetValue("ini.Height", settings.height);
        config.SetValue("ini.Frameless", settings.frameless);
        config.SetValue("ini.Resizable", settings.resizable);
        window = std::make_unique<CMainWindow>(state, &timer);
        created = window->Create();
    }
    ~SWindowRig() {
        window.reset();
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Frameless", false);
        config.SetValue("ini.Resizable", false);
    }

    // Runs `scenario` as the boot scenario for one engine step (under a new name each time: the engine caches
    // scripts by name).
    void Run(const std::string& scenario) {
        const std::string file = "run" + std::to_string(++runs) + ".iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", file);
        COrvinta& engine = window->GetEngine();
        engine.SetFileReader([scenario, file](const std::string& name, std::string& content) {
            if (name != file)
                return false;
            content = scenario;
            return true;
        });
        ASSERT_FALSE(engine.Reset(false));
        engine.Step(timer.m_now);
    }
    // Runs frames as the loop does (limit, update) for at least ms virtual milliseconds.
    void Frames(uint32_t ms) {
        for (const uint32_t end = timer.m_now + ms; timer.m_now < end;) {
            window->GetFps().Tick();
            window->Update();
        }
    }
    void MoveMouse(int x) {
        TWindowEvent event;
        event.kind = TWindowEvent::kMouseMove;
        event.x = x;
        window->OnEvent(event);
    }
};

TEST(MainWindowSettings, FramelessAndResizableShapeTheWindow) {
    struct SCase {
        bool frameless, resizable;
        bool borderless, sizable; // what SDL reports
    } cases[] = {
        {false, false, false, false},
        {false, true, false, true},
        {true, false, true, false},
        {true, true, true, false}, // a frameless window has no sizing border either
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("FRAMELESS=") + (c.frameless ? "1" : "0") + " RESIZABLE=" + (c.resizable ? "1" : "0"));
        SWindowRig rig({64, 48, c.frameless, c.resizable});
        ASSERT_NE(rig.created, EMainWindowResult::WindowFailed);
        SDL_Window* sdl = SDL_GetWindowFromID(1);
        for (Uint32 id = 1; !sdl && id < 64; ++id)
            sdl = SDL_GetWindowFromID(id);
        ASSERT_NE(sdl, nullptr);
        const Uint32 flags = SDL_GetWindowFlags(sdl);
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless);
        EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, c.sizable);
        EXPECT_EQ(rig.window->GetWindow().GetStyle().frameless, c.borderless);
        EXPECT_EQ(rig.window->GetWindow().GetStyle().resizable, c.sizable);
    }
}

TEST(MainWindowSettings, ZeroSizeTakesTheDesktopArea) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{0, 48}, std::pair{64, 0}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        SWindowRig rig({width, height, false, false});
        ASSERT_NE(rig.created, EMainWindowResult::WindowFailed);
        SDL_Rect usable{};
        ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
        CSdlWindow& window = rig.window->GetWindow();
        EXPECT_EQ(window.GetClientWidth(), usable.w);
        EXPECT_EQ(window.GetClientHeight(), usable.h);
        // The game screen is that size, and the scenario sees it.
        rig.Run("[var name=w system=screen_width]\n[var name=h system=screen_height]\n[stop]\n");
        COrvintaVariables& vars = rig.window->GetEngine().GetVariables();
        EXPECT_EQ(vars.GetInt("w"), usable.w);
        EXPECT_EQ(vars.GetInt("h"), usable.h);
    }
    CDynamicVariables::Instance().SetValue("ini.Width", int32_t{800});
    CDynamicVariables::Instance().SetValue("ini.Height", int32_t{600});
}

TEST(MainWindowSettings, NegativeSizeFailsTheWindow) {
    SWindowRig rig({-64, 48, false, false});
    EXPECT_EQ(rig.created, EMainWindowResult::WindowFailed);
}

TEST(MainWindowSettings, FullScreenAndMinimizeAnswerFromTheWindow) {
    SWindowRig rig({64, 48, false, false});
    ASSERT_NE(rig.created, EMainWindowResult::WindowFailed);
    const std::string query = "[var name=f system=fullscreen]\n[var name=m system=minimize]\n[stop]\n";
    COrvintaVariables& vars = rig.window->GetEngine().GetVariables();
    rig.Run(query);
    EXPECT_EQ(vars.GetInt("f"), 0);
    EXPECT_EQ(vars.GetInt("m"), 0);
    rig.window->GetWindow().ToggleFullScreen();
    rig.Run(query);
    EXPECT_EQ(vars.GetInt("f"), 1);
    EXPECT_EQ(vars.GetInt("m"), 0);
    // The scenario's own switch goes through the same window.
    rig.Run("[exec command=fullscreen]\n" + query);
    EXPECT_EQ(vars.GetInt("f"), 0);
    EXPECT_FALSE(rig.window->GetWindow().IsFullScreen());
}

TEST(MainWindowSettings, CursorAutoHideHidesAndShowsTheSystemCursor) {
    SWindowRig rig({64, 48, false, false});
    ASSERT_NE(rig.created, EMainWindowResult::WindowFailed);
    CSdlWindow& window = rig.window->GetWindow();
    rig.Run("[mouse autohide=500]\n[stop]\n");
    rig.Frames(400);
    EXPECT_TRUE(window.IsCursorShown());
    rig.Frames(200);
    EXPECT_FALSE(window.IsCursorShown()) << "500 ms without a move";
    rig.MoveMouse(10);
    EXPECT_TRUE(window.IsCursorShown()) << "a move shows the cursor at once";
    rig.Frames(400);
    rig.MoveMouse(11);
    rig.Frames(400);
    EXPECT_TRUE(window.IsCursorShown()) << "each move starts the delay anew";
    rig.Frames(200);
    EXPECT_FALSE(window.IsCursorShown());
    // The scenario's own hidden cursor stays hidden whatever the mouse does, and shows again when it says so.
    rig.Run("[mouse hide=1]\n[stop]\n");
    rig.MoveMouse(12);
    rig.Frames(50);
    EXPECT_FALSE(window.IsCursorShown());
    rig.Run("[mouse hide=0 autohide=0]\n[stop]\n");
    rig.Frames(50);
    EXPECT_TRUE(window.IsCursorShown());
}

TEST(MainWindowSettings, OpenBrowserHandsTheUrlToTheDesktopOpener) {
    // A stand-in "xdg-open" first on PATH records its arguments.
    const fs::path folder = fs::path(ORVINTA_BIN_DIR) / ".." / "tests" / "window-runs" / "opener";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path record = folder / "args.txt";
    {
        std::ofstream script(folder / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n";
    }
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);

    SWindowRig rig({64, 48, false, false});
    ASSERT_NE(rig.created, EMainWindowResult::WindowFailed);
    rig.Run("[openbrowser url=\"https://example.org/a b?c=d&e\"]\n[openbrowser url=file:///etc/passwd]\n"
            "[openbrowser url=mailto:someone@example.org]\n[stop]\n");
    setenv("PATH", savedPath.c_str(), 1);
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    // One argument per URL, exactly as written; the file URL is not handed out.
    EXPECT_EQ(text.str(), "https://example.org/a b?c=d&e\nmailto:someone@example.org\n");
}

} // namespace
} // namespace orvinta
