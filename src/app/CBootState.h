#pragma once
// What the boot sequence worked out, handed to the main window (which creates the engine and loads the boot
// scenario). The same values are in the configuration registry; this is the typed copy for the window and tests.
#include "app/CCommandLine.h"
#include "encoding/TextMode.h"
#include "platform/MessageBox.h"

#include <functional>
#include <string>

namespace orvinta {

// Shows a message box: text and caption in UTF-8.
using TMessageBoxSink =
    std::function<void(const std::string& textUtf8, const std::string& captionUtf8, EMessageBoxIcon icon)>;

class CBootState {
public:
    CCommandLine::TArguments m_arguments;
    // Host paths (the bytes the file system uses, '/' between folders), never converted into the game's encoding:
    // Shift_JIS cannot hold every character a Linux path may contain.
    std::string m_applicationPath;
    std::string m_gameDataPath;
    std::string m_primaryPackPath;
    std::string m_saveDataPath;
    // The game folder; it is the current directory from boot step 4 on.
    std::string m_hostGameFolder;
    std::string m_bootScenario;
    ETextMode m_textMode = Utf8;
    // -headless, or no display: message boxes go to stderr and no window is expected.
    bool m_headless = false;
    TMessageBoxSink m_messageBox;
};

// How the main window ended.
enum class EMainWindowResult {
    Finished,           // the game ran and ended normally
    WindowFailed,       // no native window could be created
    BootScenarioFailed, // the window exists but the engine could not load the boot scenario
};

} // namespace orvinta
