#pragma once
// The application object: the game window, the frame limiter and the engine. One thread pumps window events and,
// whenever none is waiting, runs one frame (limit, engine step, draw). SDL on X11 and Wayland has no modal loop
// that blocks the main thread while the window is dragged or sized, so no second drawing thread is needed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/CBootState.h"
#include "app/CFps.h"
#include "engine/IWindowHost.h"
#include "platform/sdl/CSdlWindow.h"
#include "render/IRenderWindow.h"

namespace orvinta {

class COrvinta;
class CInputFrontEnd;
class CInputWiring;
class CSdlInput;
class CMainWindowScene;

class CMainWindow {
public:
    // The software renderer's message when the desktop cannot hold the requested client area.
    static const char* const s_desktopTooSmall;

    // The limiter reads the time from `timer` when one is given (tests), else from the monotonic clock.
    explicit CMainWindow(const CBootState& state, IFpsTimer* timer = nullptr);
    ~CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Creates the window, the engine and the scene and loads the boot scenario.
    [[nodiscard]] EMainWindowResult Create();
    // The event and frame loop; returns when the window is destroyed.
    void Run();
    // One engine frame.
    void Update();
    // Composes and presents when something on screen changed; returns whether it drew.
    bool Draw();

    // Called at destroy unless the scenario itself ended (the save of the full state).
    void SetSaveOnDestroy(std::function<void()> save) { m_saveOnDestroy = std::move(save); }
    // Wheel notches as input keys: 136 up, 137 down.
    void SetWheelKeySink(std::function<void(int key)> sink) { m_wheelKey = std::move(sink); }

    COrvinta& GetEngine() { return *m_engine; }
    CMainWindowScene& GetScene() { return *m_scene; }
    CSdlWindow& GetWindow() { return m_window; }
    CFps& GetFps() { return m_fps; }
    bool IsDestroyed() const { return m_destroyed; }

    // The wheel rule: exactly one notch up or down gives key 136 or 137; any other delta gives 0.
    static int WheelKey(int delta) { return delta == 120 ? 136 : delta == -120 ? 137 : 0; }

    // Handles one window event. Close, maximise, minimise and Alt+Enter are first offered to the engine's
    // window-button event; a button the scenario takes does nothing further (a maximise or minimise SDL has
    // already carried out is undone).
    void OnEvent(const TWindowEvent& event);

private:
    class CRenderWindow;
    class CHost;
    class CTimer final : public IFpsTimer {
    public:
        uint32_t NowMs() override;
        void SleepMs(uint32_t ms) override;
    };

    void Destroy();
    void Maximize();
    void Resized();
    void ApplyCursor();

    CBootState m_state;
    CSdlWindow m_window;
    CTimer m_timer;
    CFps m_fps;
    std::unique_ptr<CRenderWindow> m_renderWindow;
    std::shared_ptr<CHost> m_host;
    std::unique_ptr<COrvinta> m_engine;
    std::unique_ptr<CMainWindowScene> m_scene;
    std::shared_ptr<CInputFrontEnd> m_input;
    std::unique_ptr<CSdlInput> m_sdlInput;
    std::unique_ptr<CInputWiring> m_wiring;
    std::function<void()> m_saveOnDestroy;
    std::function<void(int)> m_wheelKey;
    int m_width = 800;
    int m_height = 600;
    bool m_screenSaver = false;
    bool m_haveFirstMouse = false;
    int m_firstMouseX = 0;
    int m_firstMouseY = 0;
    bool m_destroyed = false;
    bool m_drawable = true; // the back buffer has a size
};

// Boot's "run the game" step with a window.
EMainWindowResult RunGameWindow(const CBootState& state);

} // namespace orvinta
