#pragma once
// The command line as a string map. Options start with an option character and take the following word (or quoted
// text) as their value; other words are positional arguments stored under "0", "1", ... Scripts can read every
// entry; the engine itself looks at a few (screen-saver launch, renderer choice, game folder, headless runs).
#include <map>
#include <string>
#include <string_view>

namespace orvinta {

class CCommandLine {
public:
    using TArguments = std::map<std::string, std::string>;

    // On Linux only '-' introduces an option ('/' starts absolute paths); "/-" gives the Windows reading.
    static constexpr std::string_view kOptionCharacters = "-";

    // Parses the raw command line after the program name, up to its first zero byte. Only the byte 0x20 counts
    // as a space. A value quoted with '"' or '\'' runs to the matching quote (or the end); there are no escapes.
    // A later entry with the same key overwrites an earlier one.
    static TArguments Parse(std::string_view line, std::string_view optionCharacters = kOptionCharacters);

    // Rebuilds the single command line a Windows program would receive from argv[1..argc-1]: arguments joined by
    // spaces, an argument that is empty, contains a space or starts with a quote wrapped in quotes ('"', or '\''
    // when the argument itself holds a '"').
    static std::string Join(int argc, const char* const* argv);
};

} // namespace orvinta
