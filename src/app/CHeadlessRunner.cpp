/*
 * Builds the engine for runs without a window or audio device and drives it frame by frame.
 * ReadOptions turns the command line into COptions. The constructor wires engine, Lua, input and
 * an in-memory screen as the main window does, and Start sizes the scene and loads the boot
 * script. Run loops until the frame limit, the exit status or a scripted window close. Each frame
 * delivers the scripted input first, then steps the engine on the chosen clock, composites the
 * frame and writes the screenshots due for it.
 */
#include "app/CHeadlessRunner.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "config/CDynamicVariables.h"
#include "app/CMainWindowScene.h"
#include "app/InputWiring.h"
#include "engine/COrvinta.h"
#include "engine/EngineText.h"
#include "sound/CSoundChannels.h"
#include "input/CInputFrontEnd.h"
#include "lua/CLua.h"
#include "platform/IClock.h"

namespace orvinta {

void CHeadlessRunner::CHeadlessWindow::ShowMessage(const std::string& title, const std::string& text) {
    std::string line = "[" + TerminalText(title) + "] " + TerminalText(text) + "\n";
    // Written and flushed at once, so the line appears even if the run stops right after it.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::optional<CHeadlessRunner::COptions> CHeadlessRunner::ReadOptions(const CCommandLine::TArguments& arguments,
                                                                      std::string& error) {
    COptions options;
    if (auto it = arguments.find("clock"); it != arguments.end()) {
        if (it->second != "fixed" && it->second != "real") {
            error = "-clock takes 'fixed' or 'real', not '" + it->second + "'";
            return std::nullopt;
        }
        options.m_clock = it->second;
    }
    if (auto it = arguments.find("frames"); it != arguments.end()) {
        const std::string& text = it->second;
        int64_t frames = 0;
        // At most 12 digits keep the count below 10^12, so frames * 10 cannot overflow int64_t. A
        // sign or any other character is refused, so -1 (no limit) cannot be given here.
        bool valid = !text.empty() && text.size() <= 12;
        for (char c : text) {
            if (c < '0' || c > '9') {
                valid = false;
                break;
            }
            frames = frames * 10 + (c - '0');
        }
        if (!valid) {
            error = "-frames takes a frame count, not '" + text + "'";
            return std::nullopt;
        }
        options.m_frames = frames;
    }
    if (auto it = arguments.find("shot"); it != arguments.end()) {
        options.m_shots = CMainWindowScene::ParseShots(it->second, error);
        // An empty list counts as a failure, and `error` is passed on as ParseShots leaves it.
        if (options.m_shots.empty())
            return std::nullopt;
    }
    if (auto it = arguments.find("input"); it != arguments.end()) {
        options.m_input = CInputScript::Load(it->second, error);
        if (!options.m_input) {
            error = "-input " + error;
            return std::nullopt;
        }
    }
    return options;
}

CHeadlessRunner::CHeadlessRunner(COptions options) : m_options(std::move(options)) {
    m_clock = CreateClock(m_options.m_clock);
    // A clock name that CreateClock gives no clock for falls back to the real clock.
    if (!m_clock)
        m_clock = std::make_unique<CRealClock>();
    m_window = std::make_shared<CHeadlessWindow>();
    COrvinta::CSubsystems subsystems;
    subsystems.m_window = m_window;
    auto lua = std::make_shared<CLua>();
    subsystems.m_lua = lua;
    m_input = std::make_shared<CInputFrontEnd>();
    subsystems.m_input = m_input;
    m_engine = std::make_unique<COrvinta>(std::move(subsystems));
    InstallHeadlessSound(*m_engine); // mixed in lockstep with the clock; SDL_AUDIODRIVER=disk keeps the output
    lua->Attach(*m_engine);
    CDynamicVariables& config = CDynamicVariables::Instance();
    // A width or height that is not positive falls back to 800 x 600. The memory screen and the
    // scene get the same size, so the game is composited at its own size.
    const int width = config.GetInt("ini.Width") > 0 ? config.GetInt("ini.Width") : 800;
    const int height = config.GetInt("ini.Height") > 0 ? config.GetInt("ini.Height") : 600;
    m_screen = std::make_unique<CMemoryWindow>(width, height);
    m_scene = std::make_unique<CMainWindowScene>(*m_engine, *m_screen, width, height, false);
    m_wiring = std::make_unique<CInputWiring>(*m_engine, *m_input, *m_scene);
    CLua::SServices services;
    services.m_surfaces = &m_scene->GetSurfaceManager();
    services.m_input = &m_input->GetScriptInput();
    lua->SetServices(std::move(services));
}

CHeadlessRunner::~CHeadlessRunner() = default;

bool CHeadlessRunner::Start() {
    // Resize and Reset both return true on failure. The pointer fit is applied only once the scene
    // has its size, and the boot script runs last.
    if (m_scene->Resize())
        return true;
    m_wiring->ApplyFit(m_screen->GetClientWidth(), m_screen->GetClientHeight());
    return m_engine->Reset(false);
}

void CHeadlessRunner::DeliverInput(int64_t frame) {
    if (!m_options.m_input)
        return;
    CInputScript::STargets targets;
    targets.devices = &m_input->GetDevices();
    // Game points are mapped back to window pixels, so the scripted pointer goes through the same
    // window-to-game mapping as a real one. A zero scale counts as 1 so nothing is divided by
    // zero. With scale 0.5 and offset (80, 0), game point (100, 50) gives window (280, 100).
    targets.toWindow = [this](float gameX, float gameY, int& x, int& y) {
        // The inverse of the pointer mapping game = (window - offset) * scale.
        const COrvintaInput& input = m_input->GetInput();
        const float scale = input.GetScale() != 0.0f ? input.GetScale() : 1.0f;
        x = static_cast<int>(gameX / scale + input.GetOffsetX());
        y = static_cast<int>(gameY / scale + input.GetOffsetY());
    };
    targets.wheel = [this](int key) { m_input->GetInput().SetWheelNotch(key); };
    targets.windowButton = [this](int button) {
        // Offered to the scenario first; an untaken close ends the run as closing the window does.
        if (!m_engine->OnWindowButton(button) && button == 0)
            m_closed = true;
    };
    m_options.m_input->Deliver(frame, targets);
}

int64_t CHeadlessRunner::Run() {
    // Any clock other than fixed is paced.
    const bool paced = m_options.m_clock != "fixed";
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    while (m_options.m_frames < 0 || frames < m_options.m_frames) {
        if (paced) {
            // The real clock keeps 60 frames per second; the fixed clock runs as fast as the machine allows.
            std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / 60));
        }
        // Scripts and shots number frames from 1, so the frame about to run is frames + 1. A close
        // requested by its input ends the run before the engine steps.
        DeliverInput(frames + 1);
        if (m_closed)
            break;
        m_engine->Step(m_clock->Now());
        m_wiring->UpdatePointer();
        m_scene->Frame(true);
        m_clock->AdvanceFrame();
        ++frames;
        // frames now counts the frame just drawn, matching the 1-based shot numbers.
        WriteShots(frames);
        if (m_engine->GetStatus() == EStatus::Exit)
            break;
    }
    return frames;
}

void CHeadlessRunner::WriteShots(int64_t frame) {
    auto& shots = m_options.m_shots;
    // Each shot for this frame is written and removed, so several files can share a frame and
    // whatever remains after Run is the pending list.
    for (auto it = shots.begin(); it != shots.end();) {
        if (it->first != frame) {
            ++it;
            continue;
        }
        // WriteShot returns true on failure; the shot is still removed, so it is reported only
        // once.
        if (m_scene->WriteShot(it->second))
            std::fprintf(stderr, "orvinta: cannot write frame %lld to %s\n", static_cast<long long>(frame),
                         it->second.c_str());
        it = shots.erase(it);
    }
}

EMainWindowResult RunHeadless(const CBootState& state) {
    std::string error;
    std::optional<CHeadlessRunner::COptions> options = CHeadlessRunner::ReadOptions(state.m_arguments, error);
    if (!options) {
        std::fprintf(stderr, "orvinta: %s\n", error.c_str());
        // Invalid options are reported as a window failure.
        return EMainWindowResult::WindowFailed;
    }
    CHeadlessRunner runner(*options);
    // Start returns true when the boot script failed.
    if (runner.Start())
        return EMainWindowResult::BootScenarioFailed;
    runner.Run();
    // Shots left in the list were never reached, because the run ended first.
    for (const auto& [frame, file] : runner.GetPendingShots())
        std::fprintf(stderr, "orvinta: the run ended before frame %lld; %s not written\n",
                     static_cast<long long>(frame), file.c_str());
    return EMainWindowResult::Finished;
}

} // namespace orvinta
