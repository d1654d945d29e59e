/*
 * Prints the paths and text encoding that boot settled on, converting each game-encoded path to
 * UTF-8 for the console. It then reports whether the boot scenario exists; no window or engine is
 * created here.
 */
#include "app/RunMainWindow.h"

#include "app/Boot.h"
#include "fs/FileHelpers.h"

#include <cstdio>

namespace orvinta {

EMainWindowResult RunMainWindow(const CBootState& state) {
    const ETextMode mode = state.m_textMode;
    const bool bootFound = GameFileExists(state.m_bootScenario);
    std::printf("orvinta: boot finished; the main window and the engine are not built yet\n"
                "  game folder:   %s\n"
                "  primary pack:  %s\n"
                "  boot scenario: %s%s\n"
                "  text encoding: %s\n"
                "  save folder:   %s\n",
                GameTextToUtf8(state.m_gameDataPath, mode).c_str(),
                GameTextToUtf8(state.m_primaryPackPath, mode).c_str(),
                GameTextToUtf8(state.m_bootScenario, mode).c_str(), bootFound ? "" : " (not found)",
                mode == Utf8 ? "UTF-8" : "Shift_JIS", GameTextToUtf8(state.m_saveDataPath, mode).c_str());
    // Flushed so the lines reach a piped or redirected stdout before the caller continues.
    std::fflush(stdout);
    // Finished only when the boot scenario is found; the report marks a missing one with "(not
    // found)".
    return bootFound ? EMainWindowResult::Finished : EMainWindowResult::BootScenarioFailed;
}

} // namespace orvinta
