/*
 * Checks that CCommandLine::Parse turns a command line into a map from option names and positional
 * indexes ("0", "1", ...) to values, using a table of named cases. It also checks that Join quotes
 * argv entries so that parsing the joined line gives each argument back. The options string lists
 * the characters that start an option: with "-" alone a leading '/' stays part of a path, while
 * "/-" also reads Windows slash options.
 */
#include "app/CCommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvinta {
namespace {

using TArgs = CCommandLine::TArguments;
using namespace std::string_literals;

// One table row: line is parsed with the option characters in options and must give exactly
// expected; name becomes the test's suffix.
struct ParseCase {
    const char* name;
    std::string line;
    std::string_view options;
    TArgs expected;
};

// Makes gtest print only the case name when a case fails, instead of a byte dump of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesMap) {
    EXPECT_EQ(CCommandLine::Parse(GetParam().line, GetParam().options), GetParam().expected);
}

// The lambda names each instance after its row, so row names must be unique and made only of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    testing::Values(ParseCase{"Empty", "", "-", {}}, ParseCase{"OnlySpaces", "   ", "-", {}},
                    ParseCase{"WindowsSlashOption", "/s", "/-", {{"s", ""}}},
                    ParseCase{"OptionValueAndPositional", "-w 800 start.iet", "-", {{"w", "800"}, {"0", "start.iet"}}},
                    ParseCase{"DoubleQuotedValue", "-t \"a b\"", "-", {{"t", "a b"}}},
                    ParseCase{"OptionsWithoutValues", "-a -b", "-", {{"a", ""}, {"b", ""}}},
                    ParseCase{"QuotedValueThenPositional", "-a \"x y\" z", "-", {{"a", "x y"}, {"0", "z"}}},
                    ParseCase{"SingleQuotes", "-a 'x \"y\"'  -b", "-", {{"a", "x \"y\""}, {"b", ""}}},
                    ParseCase{"UnclosedQuote", "-a \"x y", "-", {{"a", "x y"}}}, // no closing quote: runs to the end
                    ParseCase{"SpacedPositionals", "  one   two  ", "-", {{"0", "one"}, {"1", "two"}}},
                    ParseCase{"LaterEntryOverwrites", "-k 1 -k 2", "-", {{"k", "2"}}}, // a later entry overwrites
                    ParseCase{"OnlySpaceSeparates", "-k\tv", "-", {{"k\tv", ""}}},     // only 0x20 is a space
                    ParseCase{"ZeroByteEnds", "x\0-y"s, "-", {{"0", "x"}}},            // the line ends at a zero byte
                    // On Linux '/' starts paths; the Windows reading takes it as an option.
                    ParseCase{"SlashStartsPath", "/games/x -w 1", "-", {{"0", "/games/x"}, {"w", "1"}}},
                    ParseCase{"SlashIsOptionOnWindows", "/games/x -w 1", "/-", {{"games/x", ""}, {"w", "1"}}},
                    ParseCase{"WindowsPreview", "/p 1234", "/-", {{"p", "1234"}}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Join drops argv[0] and quotes by content. An empty argument becomes "", and one with a space
// becomes "/tmp/My Game". One holding double quotes is wrapped in single quotes, one starting with
// a single quote is wrapped in double quotes, and "it's" stays bare.
TEST(CommandLineJoin, SplitArgumentsParseAsOneWindowsCommandLine) {
    struct {
        std::vector<const char*> argv;
        std::string line;
        TArgs expected;
    } const cases[] = {
        {{"orvinta", "-t", "a b"}, "-t \"a b\"", {{"t", "a b"}}},
        {{"orvinta", "-game", "/tmp/My Game", "-headless", "-frames", "3"},
         "-game \"/tmp/My Game\" -headless -frames 3",
         {{"game", "/tmp/My Game"}, {"headless", ""}, {"frames", "3"}}},
        {{"orvinta", "", "it's", "say \"hi\" now", "'q"},
         "\"\" it's 'say \"hi\" now' \"'q\"",
         {{"0", ""}, {"1", "it's"}, {"2", "say \"hi\" now"}, {"3", "'q"}}},
        {{"orvinta"}, "", {}},
    };
    for (const auto& c : cases) {
        const std::string line = CCommandLine::Join(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(line, c.line);
        // Streaming the line makes a failure show which joined string was parsed.
        EXPECT_EQ(CCommandLine::Parse(line), c.expected) << line;
    }
}

} // namespace
} // namespace orvinta
