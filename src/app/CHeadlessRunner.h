#pragma once
// Runs the game without a window or audio device: the test harness of every behaviour a scenario can show.
//
//   orvinta -game DIR -headless [-clock fixed|real] [-frames N]
//
// -clock fixed   a virtual millisecond clock that advances exactly 1000/60 ms per frame and never sleeps;
//                the default (real) paces frames at 60 per second on the monotonic clock.
// -frames N      stops after N frames as if the scenario had exited (exit status 0).
// -shot F:FILE   writes the composited frame F (counted from 1) as PNG; several as F:FILE,F:FILE. The game is
//                drawn into memory at its own size (ini.Width x ini.Height).
// -input FILE    scripted input, one `FRAME EVENT ARGS` line per event (see CInputScript.h), delivered at the
//                start of its frame before the engine steps. A malformed line stops the run before it starts.
// The run ends when the scenario reaches its exit status. With DEBUG_MODE=1 in system.ini the engine log goes
// to stderr.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CBootState.h"
#include "app/CCommandLine.h"
#include "app/CInputScript.h"
#include "engine/IWindowHost.h"

namespace orvinta {

class COrvinta;
class IClock;
class CMainWindowScene;
class CMemoryWindow;
class CInputFrontEnd;
class CInputWiring;

class CHeadlessRunner {
public:
    struct COptions {
        std::string m_clock = "real";
        int64_t m_frames = -1; // -1 = until the scenario exits
        std::vector<std::pair<int64_t, std::string>> m_shots;
        std::optional<CInputScript> m_input;
    };

    // The window as a headless run has it: the title is kept, message boxes go to stderr as UTF-8 lines, nothing
    // is opened on the desktop.
    class CHeadlessWindow final : public IWindowHost {
    public:
        void SetCaption(const std::string& text) override { m_caption = text; }
        void ShowMessage(const std::string& title, const std::string& text) override;
        void ToggleFullScreen() override { m_fullScreen = !m_fullScreen; }
        void ToggleMinimize() override { m_minimized = !m_minimized; }
        bool IsFullScreen() const override { return m_fullScreen; }
        bool IsMinimized() const override { return m_minimized; }
        bool OpenUrl(const std::string&) override { return true; }
        std::string m_caption;
        bool m_fullScreen = false;
        bool m_minimized = false;
    };

    // Reads -clock and -frames; nothing (and `error`) when a value is not valid.
    static std::optional<COptions> ReadOptions(const CCommandLine::TArguments& arguments, std::string& error);

    explicit CHeadlessRunner(COptions options);
    ~CHeadlessRunner();

    // Creates the engine and loads the boot script; true on failure (the boot failure report is the caller's).
    bool Start();
    // Runs frames until the scenario exits or the frame limit is reached; returns the number of frames run.
    int64_t Run();

    COrvinta& GetEngine() { return *m_engine; }
    // Shots still waiting for their frame after Run (the scenario ended first).
    const std::vector<std::pair<int64_t, std::string>>& GetPendingShots() const { return m_options.m_shots; }
    IClock& GetClock() { return *m_clock; }
    CInputFrontEnd& GetInput() { return *m_input; }
    // True once the scripted input closed the window (button 0 not taken by the scenario).
    bool IsClosed() const { return m_closed; }

private:
    void WriteShots(int64_t frame);
    void DeliverInput(int64_t frame);

    COptions m_options;
    std::unique_ptr<IClock> m_clock;
    std::shared_ptr<CHeadlessWindow> m_window;
    std::shared_ptr<CInputFrontEnd> m_input;
    std::unique_ptr<COrvinta> m_engine;
    std::unique_ptr<CMemoryWindow> m_screen;
    std::unique_ptr<CMainWindowScene> m_scene;
    std::unique_ptr<CInputWiring> m_wiring;
    bool m_closed = false;
};

// Boot's "run the game" step for headless runs: reads the options, starts the engine and runs it.
EMainWindowResult RunHeadless(const CBootState& state);

} // namespace orvinta
