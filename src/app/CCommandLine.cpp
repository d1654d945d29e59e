/*
 * Turns a command line into a key-to-value map, and rebuilds such a line from argv. Parse walks
 * the line once with an index `i` shared by its lambdas: option words become keys and take the
 * following word or quoted text, and other words get keys "0", "1" and so on. Join wraps arguments
 * that hold spaces or start with a quote, so Parse reads each of them as one value.
 */
#include "app/CCommandLine.h"

namespace orvinta {

CCommandLine::TArguments CCommandLine::Parse(std::string_view line, std::string_view optionCharacters) {
    const size_t zero = line.find('\0');
    if (zero != std::string_view::npos)
        line = line.substr(0, zero);

    TArguments arguments;
    size_t i = 0;
    int positional = 0;
    auto skipSpaces = [&]() {
        while (i < line.size() && line[i] == ' ')
            ++i;
    };
    auto isOption = [&](char c) { return optionCharacters.find(c) != std::string_view::npos; };
    auto readValue = [&](const std::string& key) {
        char terminator = ' ';
        if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
            terminator = line[i];
            ++i;
        }
        const size_t start = i;
        // An opening quote changes the terminator to that quote, and an unmatched quote runs to
        // the end of the line. For example, `-game "My Game" x` gives game="My Game" and "0"="x".
        while (i < line.size() && line[i] != terminator)
            ++i;
        arguments[key] = std::string(line.substr(start, i - start));
        if (i < line.size()) {
            ++i; // the terminator
            skipSpaces();
        }
    };

    while (true) {
        skipSpaces();
        if (i >= line.size())
            break;
        if (isOption(line[i])) {
            const size_t start = ++i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            const std::string key(line.substr(start, i - start));
            skipSpaces();
            if (i < line.size() && isOption(line[i])) {
                arguments[key] = std::string();
                continue;
            }
            readValue(key);
        } else {
            readValue(std::to_string(positional++));
        }
    }
    return arguments;
}

std::string CCommandLine::Join(int argc, const char* const* argv) {
    std::string line;
    for (int n = 1; n < argc; ++n) {
        const std::string_view arg = argv[n] ? argv[n] : "";
        if (n > 1)
            line.push_back(' ');
        const bool quote = arg.empty() || arg.find(' ') != std::string_view::npos || arg[0] == '"' || arg[0] == '\'';
        if (!quote) {
            line.append(arg);
            continue;
        }
        const char q = arg.find('"') == std::string_view::npos ? '"' : '\'';
        line.push_back(q);
        // The argument is wrapped in '"' unless it already holds a '"', in which case it is
        // wrapped in '\''.
        line.append(arg);
        line.push_back(q);
    }
    return line;
}

} // namespace orvinta
