#pragma once
// Conversion between UTF-8 and the ANSI code page of the games this engine runs (Windows code page 932, the
// Shift_JIS dialect). Host names, the terminal and message boxes speak UTF-8; games in Shift_JIS mode keep their
// strings and paths in CP932.
#include <optional>
#include <string>
#include <string_view>

namespace orvinta {

// nullopt when the text is not valid UTF-8 or holds a character that CP932 cannot express.
std::optional<std::string> ConvertUtf8ToAnsi(std::string_view utf8);
// nullopt when the bytes are not valid CP932.
std::optional<std::string> ConvertAnsiToUtf8(std::string_view ansi);

} // namespace orvinta
