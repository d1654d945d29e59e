#pragma once
// Conversions of the engine's own texts, which are held in Shift_JIS.
#include <string>
#include <string_view>

namespace orvinta {

// An engine message (Shift_JIS) in the game's text encoding: converted to UTF-8 in the UTF-8 text mode.
std::string ToEngineText(std::string_view sjis);
// A log line in the game's encoding as the terminal shows it (UTF-8).
std::string TerminalText(std::string_view text);
// Operating-system version as "major.minor".
std::string OsVersionText();

} // namespace orvinta
