#pragma once
// The boot sequence: command line, game folder as current directory, primary pack, system.ini into the
// configuration registry, text encoding mode, single-instance lock, screen-saver conventions, save folder; then
// the main window, and the boot failure report when it cannot start the game.
#include "app/CBootState.h"
#include "config/CDynamicVariables.h"
#include "config/CIni.h"
#include "platform/SystemFolders.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvinta {

// The outside world as boot sees it. Empty members mean the real thing; tests replace them.
class CBootContext {
public:
    TMessageBoxSink m_messageBox; // default: the platform message box (stderr when headless)
    std::string m_executablePath; // default: the running executable
    TEnvironment m_environment;   // default: the process environment
    // The step that runs the game (main.cpp passes the main window or the headless runner); without one the start
    // fails as if no window could be made.
    std::function<EMainWindowResult(const CBootState&)> m_mainWindow;
};

// The largest screen side (ini.Width, ini.Height) boot accepts; a larger one is refused with a message.
inline constexpr int32_t kMaxScreenSide = 8192;

// Exit statuses of Boot.
enum EBootExit : int {
    BootExitOk = 0,     // the game ended, or an early end that is not an error (second instance, screen saver)
    BootExitFailed = 1, // the game could not start; the reason was shown
};

// Runs the whole boot and the main window; returns the process exit status. Changes the current directory to
// the game folder and leaves it there.
int Boot(int argc, const char* const* argv, const CBootContext& context = CBootContext());

// Stores every ini.* default in `vars`, then applies the WINDOWS section of `ini` (an empty value counts as
// absent; CHARSET is upper-cased).
void LoadSystemSettings(const CIni& ini, CDynamicVariables& vars);

// The boot failure report as the message box shows it (UTF-8): the paths are host paths, the boot scenario is
// converted from the game's encoding.
std::string ComposeBootFailureReport(const CBootState& state);

// Game text for the terminal or a message box: converted from Shift_JIS under Sjis.
std::string GameTextToUtf8(std::string_view text, ETextMode mode);

} // namespace orvinta
