#pragma once
// Where things live on the host: the running executable, the user's special folders (looked up by the Windows
// CSIDL numbers that games write in system.ini) and the runtime folder for lock files.
//
// CSIDL numbers and the folders they name here (the CSIDL_FLAG_* bits above 0xFF are ignored):
//   0x00 desktop, 0x10 desktop folder   XDG_DESKTOP_DIR   (default $HOME/Desktop)
//   0x05 personal ("My Documents")      XDG_DOCUMENTS_DIR (default $HOME/Documents)
//   0x0D my music                       XDG_MUSIC_DIR     (default $HOME/Music)
//   0x0E my video                       XDG_VIDEOS_DIR    (default $HOME/Videos)
//   0x27 my pictures                    XDG_PICTURES_DIR  (default $HOME/Pictures)
//   0x28 profile                        $HOME
//   0x1A application data, 0x1C local application data, 0x23 common application data, and every other number:
//                                       $XDG_DATA_HOME    (default $HOME/.local/share)
// The XDG_*_DIR names are read from $XDG_CONFIG_HOME/user-dirs.dirs (default $HOME/.config/user-dirs.dirs).
#include <functional>
#include <optional>
#include <string>

namespace orvinta {

// Reads one environment variable; "" when unset. Tests pass their own.
using TEnvironment = std::function<std::string(const std::string& name)>;
TEnvironment ProcessEnvironment();

// Full path of the running executable (UTF-8), or "" when the system does not tell.
std::string GetExecutablePath();

// The folder for a CSIDL number (see the table above), or nullopt when the home folder is unknown.
[[nodiscard]] std::optional<std::string> GetSpecialFolder(int csidl, const TEnvironment& env);

// The per-user runtime folder for lock files: $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME or $HOME/.cache; nullopt
// when none is known.
std::optional<std::string> GetRuntimeFolder(const TEnvironment& env);

} // namespace orvinta
