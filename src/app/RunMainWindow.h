#pragma once
// The step after boot: create the main window (which creates the engine and loads the boot scenario) and run its
// message and frame loop until the game ends. Boot calls this once and reports failures itself.
#include "app/CBootState.h"

namespace orvinta {

// Until the window and engine exist this is a stand-in: it prints what boot loaded (game folder, primary pack,
// boot scenario, encoding, save folder) and finishes. It reports BootScenarioFailed when the game-data file system
// does not find the boot scenario.
EMainWindowResult RunMainWindow(const CBootState& state);

} // namespace orvinta
