// Scenario syntax: tags, text, markers, labels, comments, escapes and multi-byte text.
#include "ParseHelpers.h"

#include <gtest/gtest.h>

namespace orvinta::test {
namespace {

using TLines = std::vector<std::string>;

struct SCase {
    const char* what;
    std::string text;
    TLines blocks;
};

void PrintTo(const SCase& c, std::ostream* os) { *os << c.what; }

class ParserSyntax : public ::testing::TestWithParam<SCase> {};

TEST_P(ParserSyntax, ProducesBlocks) {
    const SCase& c = GetParam();
    SParsed parsed = ParseText(c.text);
    EXPECT_EQ(parsed.blocks, c.blocks) << c.what;
    EXPECT_TRUE(parsed.messages.empty()) << c.what;
}

// Line tags are on by default, so text lines in these cases start with a non-letter unless kNoLineTags is used.
INSTANTIATE_TEST_SUITE_P(
    Tags, ParserSyntax,
    ::testing::Values(
        SCase{"named parameter", "[wait time=500]", {"1:[wait time=500]"}},
        SCase{"positional parameters count apart from named ones", "[wait 500 a=1 600]",
              {"1:[wait 0=500 1=600 a=1]"}},
        SCase{"quoted value keeps spaces, escaped quote and comment openers", R"([a v="x \"y\" ;z//"])",
              {"1:[a v=x \"y\" ;z//]"}},
        SCase{"quoted value keeps a TAB", "[a v=\"x\ty\"]", {"1:[a v=x\ty]"}},
        SCase{"spaces around '=' and repeated key keeps the last value", "[a x = 1 x=2]", {"1:[a x=2]"}},
        SCase{"unquoted value ends at a comment; the tag goes on on the next line", "[a x=1;c\ny=2]",
              {"2:[a x=1 y=2]"}},
        SCase{"unquoted value ends at TAB and CR", "[a x=1\ty=2\r]", {"1:[a x=1 y=2]"}},
        SCase{"escaped bracket in a value", "[a x=\\]]", {"1:[a x=]]"}},
        SCase{"multi-byte name, key, values and an escape between multi-byte characters",
              "[あ い=う え q=\"か\\\"き\"]", {"1:[あ 0=え q=か\"き い=う]"}},
        SCase{"empty tag emits nothing", "[][ ]", {}},
        SCase{"names alike in length, first and last byte stay apart", "[a0b][a1b x=1][a0b]@[a2b][a1b]",
              {"1:[a0b]", "1:[a1b x=1]", "1:[a0b]", "1:[@]", "1:[a2b]", "1:[a1b]"}},
        SCase{"tag spanning lines takes the closing line", "[a\nx=1\n\n]", {"4:[a x=1]"}},
        SCase{"a tag name may contain '='", "[x=1]", {"1:[x=1]"}},
        SCase{"block comment across lines is skipped and counted", "/*\n[no]\n*/[a]", {"3:[a]"}},
        SCase{"unterminated tag is dropped", "[ok][a x=1", {"1:[ok]"}},
        SCase{"unterminated quote is dropped", "[ok][a x=\"1]", {"1:[ok]"}},
        SCase{"unterminated block comment runs to the end", "[ok]/*[a]", {"1:[ok]"}},
        SCase{"text ends at the first zero byte", std::string("[ok]\0[no]", 9), {"1:[ok]"}}));

INSTANTIATE_TEST_SUITE_P(
    Text, ParserSyntax,
    ::testing::Values(
        SCase{"text around a tag, marker", kNoLineTags + "\nabc[r]def@", {"2:[print data=abc]", "2:[r]",
                                                                          "2:[print data=def]", "2:[@]"}},
        SCase{"comments cut text, TAB is dropped", kNoLineTags + "\na\tb;c\nd//e\nf\\;g\\//h",
              {"2:[print data=ab]", "3:[print data=d]", "4:[print data=f;g//h]"}},
        SCase{"block comment inside text is cut", kNoLineTags + "\nab/*x*/cd", {"2:[print data=abcd]"}},
        SCase{"a lone slash is text", "1/2", {"1:[print data=1/2]"}},
        SCase{"escaped '*' at line start is text", "\\*abc", {"1:[print data=*abc]"}},
        SCase{"escaped marker and bracket", "1\\@\\[x]", {"1:[print data=1@[x]]"}},
        SCase{"leading spaces are dropped", "  1x", {"1:[print data=1x]"}},
        SCase{"a line of spaces emits nothing", "   \n1", {"2:[print data=1]"}},
        SCase{"an escaped space survives with what follows", "   \\ x", {"1:[print data= x]"}},
        SCase{"CRLF lines", "1a\r\n2b\r\n", {"1:[print data=1a]", "2:[print data=2b]"}},
        SCase{"escaped line feed is text and still counts", "1\\\n2[a]", {"2:[print data=1\n2]", "2:[a]"}}));

INSTANTIATE_TEST_SUITE_P(
    LinesAndLabels, ParserSyntax,
    ::testing::Values(
        SCase{"line tag without arguments", "wait\nr;comment\n  go", {"1:[wait]", "2:[r]", "3:[print data=go]"}},
        SCase{"trailing spaces and CR are not an argument", "wait  \r\n", {"1:[wait]"}},
        SCase{"multi-byte character at line start is text", "あa", {"1:[print data=あa]"}},
        SCase{"after linetag allow=0 letters are text", kNoLineTags + "\nabc", {"2:[print data=abc]"}}));

TEST(ParserLabels, LabelPointsAtTheNextBlockAndLaterDuplicateWins) {
    SParsed parsed = ParseText("[a]\n*start\nテキスト\n* other \n[b]\n*start\n");
    EXPECT_EQ(parsed.blocks, (TLines{"1:[a]", "3:[print data=テキスト]", "5:[b]"}));
    EXPECT_EQ(parsed.labels, (COrvintaParser::TLabels{{"other", 2}, {"start", 3}}));
}

// Multi-byte characters are stepped over whole: their trail bytes never act as syntax. In Shift_JIS the trail
// byte of U+8868 is '\\' (0x5C), of U+30FC is '[' (0x5B) and the full-width space is 0x81 0x40 ('@').
TEST(ParserEncoding, ShiftJisTrailBytesAreNotSyntax) {
    const std::string hyou = "\x95\x5C", choon = "\x81\x5B", space = "\x81\x40";
    SParsed parsed = ParseText(hyou + "[r]" + choon + space + "\n[a v=" + hyou + " w=\"" + hyou + "\"]" + hyou +
                                   ";" + choon,
                               Sjis);
    EXPECT_EQ(parsed.blocks, (TLines{"1:[print data=" + hyou + "]", "1:[r]", "1:[print data=" + choon + space + "]",
                                     "2:[a v=" + hyou + " w=" + hyou + "]", "2:[print data=" + hyou + "]"}));
    // The same bytes read as UTF-8 are not characters: '[' and '@' after a stray byte are syntax there.
    parsed = ParseText("\x80[r]\x80@", Utf8);
    EXPECT_EQ(parsed.blocks, (TLines{"1:[print data=\x80]", "1:[r]", "1:[print data=\x80]", "1:[@]"}));
}

TEST(ParserEncoding, TruncatedMultiByteCharacterAtTheEndIsKept) {
    for (ETextMode mode : {Sjis, EucJp, Utf8}) {
        SParsed parsed = ParseText("1\xE3", mode);
        EXPECT_EQ(parsed.blocks, (TLines{"1:[print data=1\xE3]"})) << mode;
        parsed = ParseText("[a x=\xE3", mode);
        EXPECT_TRUE(parsed.blocks.empty()) << mode;
    }
}

// A broken lead byte right before a line feed never swallows it, wherever it stands: in text, in a tag value, in a
// label name, in a block comment or inside [lua]. The lines after it keep their numbers and their labels and tags.
TEST(ParserEncoding, LineFeedAfterABrokenLeadByteStaysALineBreak) {
    const struct {
        ETextMode mode;
        std::string lead;
    } cases[] = {{Sjis, "\x83"}, {EucJp, "\xA4"}, {Utf8, "\xE3"}, {Utf8, "\xF0\x9F"}};
    for (const auto& c : cases) {
        const std::string& b = c.lead;
        SParsed parsed = ParseText("1" + b + "\n*next\n[a x=" + b + "\ny=1]\n*lb" + b + "\n/*" + b +
                                       "\n*/[b]\n[lua]" + b + "\n[/lua][c]\n1" + b + "\r\n[d]",
                                   c.mode);
        EXPECT_EQ(parsed.blocks, (TLines{"1:[print data=1" + b + "]", "4:[a x=" + b + " y=1]", "7:[b]",
                                         "8:[lua script=" + b + "\n]", "9:[c]", "10:[print data=1" + b + "]", "11:[d]"}))
            << c.mode << " " << testing::PrintToString(b);
        EXPECT_EQ(parsed.labels, (COrvintaParser::TLabels{{"next", 1}, {"lb" + b, 2}})) << c.mode;
    }
}

// An editor's UTF-8 byte-order mark is not text: the first line still starts with its label or line tag.
TEST(ParserEncoding, LeadingByteOrderMarkIsSkipped) {
    for (ETextMode mode : {Utf8, Sjis}) {
        SParsed parsed = ParseText("\xEF\xBB\xBF*start\n[a]", mode);
        EXPECT_EQ(parsed.blocks, (TLines{"2:[a]"})) << mode;
        EXPECT_EQ(parsed.labels, (COrvintaParser::TLabels{{"start", 0}})) << mode;
        EXPECT_EQ(ParseText("\xEF\xBB\xBFwait\n", mode).blocks, (TLines{"1:[wait]"})) << mode;
    }
    // Only at the very start: elsewhere the bytes are text.
    EXPECT_EQ(ParseText("1\xEF\xBB\xBF").blocks, (TLines{"1:[print data=1\xEF\xBB\xBF]"}));
}

TEST(ParserLua, ScriptIsCapturedVerbatimUpToTheClosingTag) {
    SParsed parsed = ParseText("[lua]if t[1] then x=1 end -- ;c /* */\n@[/lua][b]\n[lua]x=1");
    ASSERT_EQ(parsed.raw.size(), 3u);
    EXPECT_EQ(parsed.raw[0].GetName(), "lua");
    EXPECT_EQ(parsed.raw[0].GetParameter("script"), "if t[1] then x=1 end -- ;c /* */\n@");
    EXPECT_EQ(parsed.raw[0].GetLine(), 1);
    EXPECT_EQ(parsed.blocks[1], "2:[b]");
    // Without "[/lua]" the rest is consumed and the block carries no script.
    EXPECT_EQ(parsed.blocks[2], "3:[lua]");
}

TEST(ParserLimits, HugeLineAndManyOpenStructuresStayLinear) {
    std::string line(1 << 20, 'x');
    SParsed parsed = ParseText("1" + line + "\n[a]");
    ASSERT_EQ(parsed.raw.size(), 2u);
    EXPECT_EQ(parsed.raw[0].GetParameter("data").size(), line.size() + 1);
    EXPECT_EQ(parsed.blocks[1], "2:[a]");

    std::string nested;
    for (int i = 0; i < 20000; ++i)
        nested += "[if][loop]";
    parsed = ParseText(nested);
    EXPECT_EQ(parsed.raw.size(), 40000u);
    EXPECT_EQ(parsed.messages.size(), 40000u);
}

} // namespace
} // namespace orvinta::test
