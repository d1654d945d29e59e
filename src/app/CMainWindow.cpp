/*
 * Runs the game in a desktop window. It creates the window at the configured size, builds the
 * engine with its Lua, input and sound, and loops over window events and frames until the window
 * is destroyed. CRenderWindow lets the software renderer draw into the window, and CHost lets the
 * engine's tags retitle it, show messages, switch to full screen and open links; CTimer feeds the
 * frame limiter. Run drains every pending event before each frame. A frame ticks the limiter,
 * steps the engine and draws unless the limiter or a size-less window says not to. Window buttons
 * are offered to the scenario first and act only when it does not take them.
 */
#include "app/CMainWindow.h"

#include <chrono>
#include <thread>

#include "app/AppMessages.h"
#include "app/Boot.h"
#include "config/CDynamicVariables.h"
#include "app/CMainWindowScene.h"
#include "app/InputWiring.h"
#include "input/CInputFrontEnd.h"
#include "platform/sdl/CSdlInput.h"
#include "lua/CLua.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "sound/CSoundChannels.h"
#include "platform/DesktopLaunch.h"

namespace orvinta {

const char* const CMainWindow::s_desktopTooSmall = kMsgDesktopTooSmall.utf8.data();

// The SDL window as the software renderer sees it.
class CMainWindow::CRenderWindow final : public IRenderWindow {
public:
    explicit CRenderWindow(CSdlWindow& window) : m_window(window) {}
    int GetClientWidth() const override { return m_window.GetClientWidth(); }
    int GetClientHeight() const override { return m_window.GetClientHeight(); }
    bool IsMinimized() const override { return m_window.IsMinimized(); }
    void Restore() override { m_window.Restore(); }
    // Each blit is presented at once, so a frame shows as soon as the renderer hands it over.
    void Blit(const uint8_t* pixels, int pitch, const TRect<int>& source, const TRect<int>& destination) override {
        m_window.Blit(pixels, pitch, source.GetLeft(), source.GetTop(), source.GetWidth(), source.GetHeight(),
                      destination.GetLeft(), destination.GetTop());
        m_window.Present();
    }

private:
    CSdlWindow& m_window;
};

// The window as the engine's tags use it.
class CMainWindow::CHost final : public IWindowHost {
public:
    CHost(CSdlWindow& window, const CBootState& state) : m_window(window), m_state(state) {}
    // Game text is converted to UTF-8 by the boot state's text mode before it reaches the window.
    void SetCaption(const std::string& text) override { m_window.SetTitle(GameTextToUtf8(text, m_state.m_textMode)); }
    void ShowMessage(const std::string& title, const std::string& text) override {
        // Without a message box function the message is dropped.
        if (m_state.m_messageBox)
            m_state.m_messageBox(GameTextToUtf8(text, m_state.m_textMode),
                                 GameTextToUtf8(title, m_state.m_textMode), EMessageBoxIcon::None);
    }
    void ToggleFullScreen() override { m_window.ToggleFullScreen(); }
    void ToggleMinimize() override {
        if (m_window.IsMinimized())
            m_window.Restore();
        else
            m_window.Minimize();
    }
    bool IsFullScreen() const override { return m_window.IsFullScreen(); }
    bool IsMinimized() const override { return m_window.IsMinimized(); }
    bool OpenUrl(const std::string& url) override { return OpenWithDesktop(GameTextToUtf8(url, m_state.m_textMode)); }

private:
    CSdlWindow& m_window;
    const CBootState& m_state;
};

uint32_t CMainWindow::CTimer::NowMs() {
    static const auto s_origin = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_origin);
    // The + 1 keeps every reading at 1 or more, since CFps treats a frame start of 0 as not
    // started. The uint32_t count wraps after about 49.7 days.
    return static_cast<uint32_t>(ms.count()) + 1;
}

void CMainWindow::CTimer::SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A test can pass its own timer; otherwise the limiter uses the monotonic CTimer member.
CMainWindow::CMainWindow(const CBootState& state, IFpsTimer* timer)
    : m_state(state), m_fps(timer ? *timer : m_timer) {}

CMainWindow::~CMainWindow() {
    // Released in order, so each part goes before what it refers to. The wiring uses engine, input
    // and scene, the scene uses the engine and the render window, and the window is destroyed
    // last.
    m_wiring.reset();
    m_sdlInput.reset();
    m_scene.reset();
    m_engine.reset();
    m_window.Destroy();
}

EMainWindowResult CMainWindow::Create() {
    CDynamicVariables& config = CDynamicVariables::Instance();
    // A width or height of 0 asks for the size the window gets: it covers the desktop, and the game screen is its
    // client area (stored back, so that everything reading the setting sees the real size).
    m_width = config.GetInt("ini.Width");
    m_height = config.GetInt("ini.Height");
    const bool coverDesktop = m_width == 0 || m_height == 0;
    m_screenSaver = config.GetBool("ini.ScreenSaver");
    SWindowStyle style;
    style.frameless = config.GetBool("ini.Frameless");
    style.resizable = config.GetBool("ini.Resizable");
    // A size of 0 asks the window to cover the desktop.
    const std::string error = m_window.Create("", coverDesktop ? 0 : m_width, coverDesktop ? 0 : m_height, style);
    if (!error.empty()) {
        if (m_state.m_messageBox)
            m_state.m_messageBox(error, "", EMessageBoxIcon::Error);
        return EMainWindowResult::WindowFailed;
    }
    m_window.SetFixedAspect(config.GetBool("ini.FixedAspectRatio"));
    if (coverDesktop) {
        m_width = m_window.GetClientWidth();
        m_height = m_window.GetClientHeight();
        config.SetValue("ini.Width", int32_t{m_width});
        config.SetValue("ini.Height", int32_t{m_height});
    }
    // The software renderer composites at the requested size or larger; a smaller client area is refused.
    if (m_window.GetClientWidth() < m_width || m_window.GetClientHeight() < m_height) {
        if (m_state.m_messageBox)
            m_state.m_messageBox(s_desktopTooSmall, "", EMessageBoxIcon::None);
        return EMainWindowResult::WindowFailed;
    }
    m_renderWindow = std::make_unique<CRenderWindow>(m_window);
    m_host = std::make_shared<CHost>(m_window, m_state);
    COrvinta::CSubsystems subsystems;
    subsystems.m_window = m_host;
    auto lua = std::make_shared<CLua>();
    subsystems.m_lua = lua;
    m_input = std::make_shared<CInputFrontEnd>();
    subsystems.m_input = m_input;
    m_engine = std::make_unique<COrvinta>(std::move(subsystems));
    InstallDeviceSound(*m_engine);
    lua->Attach(*m_engine);
    // The scene must exist before the Lua services, which hand out its surface manager, and before
    // the wiring.
    m_scene = std::make_unique<CMainWindowScene>(*m_engine, *m_renderWindow, m_width, m_height,
                                                 config.GetBool("ini.SideCut"));
    CLua::SServices services;
    services.m_surfaces = &m_scene->GetSurfaceManager();
    services.m_input = &m_input->GetScriptInput();
    lua->SetServices(std::move(services));
    m_wiring = std::make_unique<CInputWiring>(*m_engine, *m_input, *m_scene);
    m_sdlInput = std::make_unique<CSdlInput>(m_input->GetDevices());
    // SDL events go to CSdlInput, which writes them into the same devices the engine samples; the
    // result of Feed is ignored.
    m_window.SetInputSink([this](const void* sdlEvent) { static_cast<void>(m_sdlInput->Feed(sdlEvent)); });
    // When the game moves the cursor, the system cursor is warped to match.
    m_input->GetDevices().SetCursorMover([this](int x, int y) { m_window.WarpCursor(x, y); });
    m_wheelKey = [this](int key) { m_input->GetInput().SetWheelNotch(key); };
    // Resize returns true on failure. The pointer fit needs the sized scene, and the boot script
    // runs only after everything is wired.
    if (m_scene->Resize())
        return EMainWindowResult::WindowFailed;
    m_wiring->ApplyFit(m_window.GetClientWidth(), m_window.GetClientHeight());
    return m_engine->Reset(false) ? EMainWindowResult::BootScenarioFailed : EMainWindowResult::Finished;
}

void CMainWindow::Run() {
    TWindowEvent event;
    while (!m_destroyed) {
        // One event is handled per pass and the loop goes back without ticking, so the whole queue
        // is drained before the next frame.
        if (m_window.PollEvent(event)) {
            OnEvent(event);
            continue;
        }
        m_fps.Tick();
        Update();
        // Update may destroy the window, so m_destroyed is checked again. A frame that is not
        // drawn still goes through Frame(false).
        if (!m_destroyed && !m_fps.GetSkipDraw() && m_drawable)
            Draw();
        else if (!m_destroyed)
            m_scene->Frame(false);
    }
}

void CMainWindow::Update() {
    m_sdlInput->Refresh();
    m_engine->Step(m_fps.GetNow());
    m_wiring->UpdatePointer();
    if (m_engine->GetStatus() == EStatus::Exit) {
        Destroy();
        return;
    }
    // Frames run unthrottled while the engine skips (command or control skip, when skipping is
    // allowed) or heads for a debug skip target.
    const bool skipping = m_engine->IsSkipAllowed() && (m_engine->IsCommandSkip() || m_engine->IsControlSkip());
    m_fps.SetUnthrottled(skipping || m_engine->GetDebugSkipTarget() != 0);
    ApplyCursor();
}

void CMainWindow::ApplyCursor() {
    // The system cursor follows the scenario's `mouse hide` and the auto-hide delay.
    const bool shown = m_engine->IsCursorVisible();
    if (shown != m_window.IsCursorShown())
        m_window.ShowCursor(shown);
}

bool CMainWindow::Draw() {
    return m_scene->Frame(true);
}

void CMainWindow::Destroy() {
    if (m_destroyed)
        return;
    // The save callback runs only when the scenario has not reached its exit status itself. The
    // m_destroyed flag makes a second call do nothing.
    if (m_engine && m_engine->GetStatus() != EStatus::Exit && m_saveOnDestroy)
        m_saveOnDestroy();
    m_destroyed = true;
}

void CMainWindow::Maximize() {
    // Maximising means full screen unless the scenario allows a maximised window.
    if (m_engine && m_engine->GetVariables().GetInt("s.enablemaximizedwindow") != 0)
        Resized();
    else if (!m_window.IsFullScreen())
        m_window.ToggleFullScreen();
}

void CMainWindow::Resized() {
    // A minimised window has no size to fit, so nothing changes until it is restored.
    if (!m_scene || m_window.IsMinimized())
        return;
    // Without a client area (some window managers report one for a moment) frames are updated but not drawn until
    // the next size change gives the back buffer a size again.
    m_drawable = !m_scene->Resize();
    if (m_drawable && m_wiring)
        m_wiring->ApplyFit(m_window.GetClientWidth(), m_window.GetClientHeight());
}

void CMainWindow::OnEvent(const TWindowEvent& event) {
    switch (event.kind) {
    case TWindowEvent::kQuit:
        // The process is asked to end (a signal): not a window button, nothing to offer.
        Destroy();
        break;
    case TWindowEvent::kClose:
        // The close button is offered to the scenario as button 0; the window is destroyed only
        // when the scenario does not take it.
        if (!m_engine || !m_engine->OnWindowButton(0))
            Destroy();
        break;
    case TWindowEvent::kExposed:
        if (m_scene)
            m_scene->Invalidate();
        break;
    case TWindowEvent::kResized:
    case TWindowEvent::kRestored:
        Resized();
        break;
    case TWindowEvent::kMaximized:
        // While full screen, a maximised state comes from our own switch, not from the button.
        if (m_window.IsFullScreen())
            Resized();
        else if (m_engine && m_engine->OnWindowButton(1))
            m_window.Restore();
        else
            Maximize();
        break;
    case TWindowEvent::kMinimized:
        // The same holds for minimise, button 2: a taken button restores the window.
        if (m_engine && m_engine->OnWindowButton(2))
            m_window.Restore();
        break;
    case TWindowEvent::kAltEnter:
        // Alt+Enter counts as button 1; if it is not taken, it toggles full screen.
        if (!m_engine || !m_engine->OnWindowButton(1))
            m_window.ToggleFullScreen();
        break;
    case TWindowEvent::kKeyDown:
        // In screen-saver mode a key, a button press, a wheel turn or a real mouse movement ends
        // the program.
        if (m_screenSaver)
            Destroy();
        break;
    case TWindowEvent::kMouseButton:
        // The button itself reaches the input through the SDL event; the layers see it after the next sample.
        if (m_input)
            m_input->GetDevices().SetCursor(event.x, event.y);
        if (m_screenSaver && event.down)
            Destroy();
        break;
    case TWindowEvent::kMouseMove:
        if (m_input)
            m_input->GetDevices().SetCursor(event.x, event.y);
        if (m_screenSaver) {
            // The first move only records the position; only a later move to a different point
            // ends the screen saver.
            if (!m_haveFirstMouse) {
                m_haveFirstMouse = true;
                m_firstMouseX = event.x;
                m_firstMouseY = event.y;
            } else if (event.x != m_firstMouseX || event.y != m_firstMouseY) {
                Destroy();
            }
        }
        if (m_engine) {
            // The engine is told of the move at the last tick's time, and the cursor visibility is
            // applied again at once, so a change shows without waiting for the next Update.
            m_engine->OnMouseMove(m_fps.GetNow());
            ApplyCursor();
        }
        break;
    case TWindowEvent::kWheel:
        if (m_screenSaver) {
            Destroy();
        } else if (int key = WheelKey(event.delta); key != 0 && m_wheelKey) {
            m_wheelKey(key);
        }
        break;
    default:
        break;
    }
}

EMainWindowResult RunGameWindow(const CBootState& state) {
    CMainWindow window(state);
    const EMainWindowResult result = window.Create();
    // A failed window or boot is returned without running.
    if (result != EMainWindowResult::Finished)
        return result;
    window.Run();
    return EMainWindowResult::Finished;
}

} // namespace orvinta
