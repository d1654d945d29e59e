#include "config/CIni.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace orvinta {
namespace {

struct IniCase {
    const char* name;
    std::string text;
    ETextMode mode;
    std::string section;
    std::string key;
    std::optional<std::string> expected; // nullopt: the key must be absent
};

void PrintTo(const IniCase& c, std::ostream* os) {
    *os << c.name;
}

class IniParse : public testing::TestWithParam<IniCase> {};

TEST_P(IniParse, YieldsValue) {
    const IniCase& c = GetParam();
    CIni ini(c.mode);
    ini.Parse(std::string_view(c.text));
    const std::string* value = ini.Find(c.section, c.key);
    if (c.expected) {
        ASSERT_NE(value, nullptr) << "missing [" << c.section << "] " << c.key;
        EXPECT_EQ(*value, *c.expected);
    } else {
        EXPECT_EQ(value, nullptr) << "unexpected value " << *value;
    }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, IniParse,
    testing::Values(IniCase{"InnerSyntaxKeptInValue", "KEY = a=b ; c\\d\n", Utf8, "", "KEY", "a=b ; c\\d"},
                    IniCase{"EntriesBeforeFirstHeader", "A=1\n[W]\nB=2\n", Utf8, "", "A", "1"},
                    IniCase{"SectionEntry", "A=1\n[W]\nB=2\n", Utf8, "W", "B", "2"},
                    IniCase{"EscapedBracketInHeader", "[A\\]B]\nK=1\n", Utf8, "A]B", "K", "1"},
                    IniCase{"RestOfHeaderLineIsRead", "[S] K=1\n", Utf8, "S", "K", "1"},
                    IniCase{"IndentedComment", " \t; K=1\nK=2\n", Utf8, "", "K", "2"},
                    IniCase{"CommentNotAfterKey", "K=v\n;C=1\n", Utf8, "", "C", std::nullopt},
                    IniCase{"CrLfAndTrim", "[W]\r\n  K \t=\t v w \r\n", Utf8, "W", "K", "v w"},
                    IniCase{"LastLineWithoutLf", "[W]\nK= v ", Utf8, "W", "K", "v"},
                    IniCase{"KeyWithoutValueAtEnd", "[W]\nK", Utf8, "W", "K", ""},
                    IniCase{"LineWithoutEqualsJoinsNextLine", "AB\nC=1\n", Utf8, "", "AB\nC", "1"},
                    IniCase{"LaterDuplicateKeyWins", "K=1\nK=2\n", Utf8, "", "K", "2"},
                    IniCase{"RepeatedHeaderReplacesSection", "[S]\nA=1\n[T]\n[S]\nB=2\n", Utf8, "S", "A", std::nullopt},
                    IniCase{"RepeatedHeaderKeepsNewEntries", "[S]\nA=1\n[S]\nB=2\n", Utf8, "S", "B", "2"},
                    IniCase{"CaseSensitiveKeys", "key=1\n", Utf8, "", "KEY", std::nullopt},
                    IniCase{"EscapedEqualsInKey", "K\\=X=1\n", Utf8, "", "K=X", "1"},
                    IniCase{"ZeroByteEndsText", "K=1\0J=2\n"s, Utf8, "", "J", std::nullopt},
                    IniCase{"ZeroByteEndsValue", "K=1\0J=2\n"s, Utf8, "", "K", "1"},
                    // 0x95 0x5C is a Shift_JIS character whose trail byte is '\': it must not escape the '='.
                    IniCase{"SjisTrailBackslashInKey", "\x95\x5C=1\n", Sjis, "", "\x95\x5C", "1"},
                    IniCase{"SjisTrailBracketInHeader", "[\x81\x5D]\nK=1\n", Sjis, "\x81\x5D", "K", "1"},
                    // The same bytes under UTF-8 rules: 0x81 is a lone byte, the first ']' closes the header and the
                    // second one starts a key that runs on to the next line.
                    IniCase{"Utf8LoneByteThenBracket", "[\x81\x5D]\nK=1\n", Utf8, "\x81", "]\nK", "1"},
                    IniCase{"Utf8MultiByteKey", "\xE5\x90\x8D=\xE5\x89\x8D\n", Utf8, "", "\xE5\x90\x8D",
                            "\xE5\x89\x8D"},
                    // A lead byte at the very end is cut at the end of the text.
                    IniCase{"SjisLeadByteAtEnd", "K=\x81", Sjis, "", "K", "\x81"},
                    IniCase{"Utf8LeadByteAtEnd", "K=a\xF0", Utf8, "", "K", "a\xF0"},
                    IniCase{"BackslashAtEndOfKey", "K\\", Utf8, "", "K", ""},
                    // A malformed lead byte inside a comment must not swallow the line end.
                    IniCase{"MalformedLeadInComment", ";\xFF\nK=1\n", Utf8, "", "K", "1"},
                    // A lead byte right before a line feed ends there: the next line stays its own entry.
                    IniCase{"SjisLeadBeforeLfInValue", "K=\x83\nL=2\n", Sjis, "", "K", "\x83"},
                    IniCase{"SjisLineAfterBrokenLead", "K=\x83\nL=2\n", Sjis, "", "L", "2"},
                    IniCase{"EucLineAfterBrokenLead", "K=\xA4\nL=2\n", EucJp, "", "L", "2"},
                    IniCase{"Utf8LeadBeforeCrLf", "[W]\r\nK=\xE3\r\nL=2\r\n", Utf8, "W", "L", "2"},
                    IniCase{"Utf8LeadBeforeLfInHeader", "[W\xF0\n]\nL=2\n", Utf8, "W\xF0\n", "L", "2"},
                    // An editor's byte-order mark does not swallow the first section header, in either mode.
                    IniCase{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF[WINDOWS]\r\nWIDTH=1\r\n", Utf8, "WINDOWS",
                            "WIDTH", "1"},
                    IniCase{"ByteOrderMarkUnderSjis", "\xEF\xBB\xBF[W]\nK=1\n", Sjis, "W", "K", "1"},
                    IniCase{"ByteOrderMarkBeforeKey", "\xEF\xBB\xBFK=1\n", Utf8, "", "K", "1"}),
    [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

TEST(IniParse, ParseClearsEarlierContent) {
    CIni ini(Utf8);
    ini.Parse("[A]\nK=1\n");
    ini.Parse("[B]\nJ=2\n");
    EXPECT_EQ(ini.Find("A", "K"), nullptr);
    EXPECT_EQ(ini.GetString("B", "J", "x"), "2");
}

TEST(IniParse, CopiesTextModeAtCreation) {
    SetTextMode(Sjis);
    CIni ini;
    SetTextMode(Utf8);
    ini.Parse("\x95\x5C=1\n");
    EXPECT_EQ(ini.GetEncoding(), Sjis);
    EXPECT_EQ(ini.GetString("", "\x95\x5C", "absent"), "1");
}

TEST(IniRead, DefaultsAndIntegerReading) {
    CIni ini(Utf8);
    ini.Parse("[W]\nEMPTY=\nWORD=abc\nNUM= 12px\nNEG=-7\nPLUS=+3\nBIG=99999999999\nSMALL=-99999999999\nZERO=0\n");
    struct {
        const char* key;
        int32_t asInt;
        bool asBool;
    } const cases[] = {
        {"EMPTY", 42, true},                            // empty counts as absent: the defaults
        {"MISSING", 42, true},      {"WORD", 0, false}, // no digits
        {"NUM", 12, true},                              // decimal prefix
        {"NEG", -7, true},          {"PLUS", 3, true},  {"BIG", INT32_MAX, true},
        {"SMALL", INT32_MIN, true}, {"ZERO", 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetInt("W", c.key, 42), c.asInt) << c.key;
        EXPECT_EQ(ini.GetBool("W", c.key, true), c.asBool) << c.key;
    }
    EXPECT_EQ(ini.GetString("W", "EMPTY", "def"), "");
    EXPECT_EQ(ini.GetString("W", "MISSING", "def"), "def");
    EXPECT_EQ(ini.GetString("X", "WORD", "def"), "def");
}

TEST(IniRead, ToIntFollowsAtoiOnItsRange) {
    for (const char* text : {"", "  42", "\t-13x", "+0", "- 5", "0x10", "2147483647", "-2147483648", "\v\f9"})
        EXPECT_EQ(CIni::ToInt(text), std::atoi(text)) << '"' << text << '"';
}

} // namespace
} // namespace orvinta
