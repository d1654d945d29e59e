#pragma once
// The boot sequence: command line, game folder as current directory, primary pack, system.ini into the
// configuration registry, text encoding mode, single-instance lock, screen-saver conventions, save folder; then
// the main window, and the boot failure report when it cannot start the game.
#include "app/CBootState.h"
#include "app/CDynamicVariables.h"
#include "app/CIni.h"
#include "platform/SystemFolders.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvinta {

// The outside world as boot sees it. Empty members mean the real thing; tests replace them.
class CBootContext {
public:
    TMessageBoxSink m_messageBox;   // default: the platform message box (stderr when headless)
    std::string m_executablePath;   // default: the running executable
    TEnvironment m_environment;     // default: the process environment
    std::function<EMainWindowResult(const CBootState&)> m_mainWindow; // default: RunMainWindow
};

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

// The boot failure report in the game's encoding (its fixed texts in Shift_JIS under Sjis, UTF-8 otherwise).
std::string ComposeBootFailureReport(const CBootState& state);

// Caption of the boot error boxes and the window failure message, in the game's encoding.
std::string BootErrorCaption(ETextMode mode);
std::string WindowFailureMessage(ETextMode mode);

// Game byte strings at the host edge: under Sjis they are converted from/to CP932 (bytes that do not convert
// are kept as they are); '\' becomes '/' on the way to the host.
std::string GameTextToUtf8(std::string_view text, ETextMode mode);
std::string GameToHostPath(std::string_view gamePath, ETextMode mode);
std::optional<std::string> HostToGameText(const std::string& utf8, ETextMode mode);

// The existing host file for a relative path below `folder`, matching each component exactly or else
// ASCII-case-insensitively (game folders copied from Windows); nullopt when there is none.
std::optional<std::string> FindHostFile(const std::string& folder, const std::string& relativePath);

} // namespace orvinta
