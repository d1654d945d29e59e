#pragma once
// Conversions of the engine's own texts into the game's text encoding.
#include "encoding/MessageText.h"

#include <string>
#include <string_view>

namespace orvinta {

// A catalogue message (UTF-8) in the game's text encoding (the process-wide mode).
std::string ToEngineText(SMessageText message);
// A message held as Shift_JIS bytes (subsystems whose messages have not moved to a catalogue of SMessageText yet)
// in the game's text encoding: converted to UTF-8 in the UTF-8 text mode.
std::string ToEngineText(std::string_view sjis);
// A log line in the game's encoding as the terminal shows it (UTF-8).
std::string TerminalText(std::string_view text);
// Operating-system version as "major.minor".
std::string OsVersionText();

} // namespace orvinta
