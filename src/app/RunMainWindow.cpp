#include "app/RunMainWindow.h"

#include "app/Boot.h"

#include <cstdio>

namespace orvinta {

EMainWindowResult RunMainWindow(const CBootState& state) {
    const ETextMode mode = state.m_textMode;
    const std::string boot = GameToHostPath(state.m_bootScenario, mode);
    const bool bootIsLoose = FindHostFile(state.m_hostGameFolder, boot).has_value();
    const bool packExists = FindHostFile("", GameToHostPath(state.m_primaryPackPath, mode)).has_value();

    std::printf("orvinta: boot finished; the main window and the engine are not built yet\n"
                "  game folder:   %s\n"
                "  primary pack:  %s%s\n"
                "  boot scenario: %s%s\n"
                "  text encoding: %s\n"
                "  save folder:   %s\n",
                GameTextToUtf8(state.m_gameDataPath, mode).c_str(),
                GameTextToUtf8(state.m_primaryPackPath, mode).c_str(), packExists ? "" : " (absent)", boot.c_str(),
                bootIsLoose ? "" : " (not a loose file)", mode == Utf8 ? "UTF-8" : "Shift_JIS",
                GameTextToUtf8(state.m_saveDataPath, mode).c_str());
    std::fflush(stdout);
    return bootIsLoose || packExists ? EMainWindowResult::Finished : EMainWindowResult::BootScenarioFailed;
}

} // namespace orvinta
