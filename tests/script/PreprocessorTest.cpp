// Line tags through tag.ini, the '&' preprocessor commands and the insertions they set up.
#include "ParseHelpers.h"
#include "script/ScriptMessages.h"

#include <gtest/gtest.h>

namespace orvinta::test {
namespace {

using TLines = std::vector<std::string>;

std::string Msg(int line, SMessageText m) { return "(" + std::to_string(line) + "): " + std::string(m.utf8); }

TEST(PreprocessorLineTags, ArgumentsAreNamedByTagIni) {
    auto ini = MakeIni("[msg]\n0=name\n1=face\n[bg]\n0=file\n[&autoinsert]\n0=target\n1=command\n");
    SParsed parsed = ParseText("msg Alice, smile\nbg \\,x\nmsg a,b,c\n&autoinsert lineend,[e]\n1x\n", Utf8, ini);
    // Each block keeps the line of its own command; the too-long line is reported at its line and dropped; a line
    // tag naming a preprocessor command is a preprocessor command.
    EXPECT_EQ(parsed.blocks, (TLines{"1:[msg face= smile name=Alice]", "2:[bg file=,x]", "5:[print data=1x]",
                                     "5:[e]"}));
    EXPECT_EQ(parsed.messages, TLines{Msg(3, kMsgLineTagNoSetting)});

    parsed = ParseText("msg a\nwait\n", Utf8, nullptr);
    EXPECT_EQ(parsed.blocks, TLines{"2:[wait]"});
    EXPECT_EQ(parsed.messages, TLines{Msg(1, kMsgLineTagNoIni)});
}

TEST(PreprocessorLineTags, LinetagSwitchesWhatStartsALineCommand) {
    auto ini = MakeIni("[msg]\n0=name\n1=face\n");
    struct SCase {
        std::string text;
        TLines blocks;
    } cases[] = {
        {"[&linetag allow=1 prefix=#]\n#msg a,b\nabc\n*l\n#wait", {"2:[msg face=b name=a]", "3:[print data=abc]",
                                                                  "5:[wait]"}},
        {"[&linetag allow=0]\nabc\n*l\n#x", {"2:[print data=abc]", "4:[print data=#x]"}},
        {"[&linetag allow=1 prefix=#][&linetag allow=1]\nwait\n#x", {"2:[wait]", "3:[print data=#x]"}},
        {"[&linetag]\nwait", {"2:[print data=wait]"}},
    };
    for (const auto& c : cases) {
        SParsed parsed = ParseText(c.text, Utf8, ini);
        EXPECT_EQ(parsed.blocks, c.blocks) << c.text;
        EXPECT_TRUE(parsed.messages.empty()) << c.text;
        EXPECT_EQ(parsed.labels.count("l"), c.text.find("*l") != std::string::npos ? 1u : 0u) << c.text;
    }
}

TEST(PreprocessorInsertions, PerCharacterThenLineEndInsertions) {
    SParsed parsed = ParseText(kNoLineTags +
                               "[&scpsupport mode=add char=。 command=@][&scpsupport mode=addsp char=。 command=r]"
                               "[&scpsupport mode=add command=l][&autoinsert target=lineend command=\"[e]\"]\n"
                               "あ。\nい[x]う\nえ[x]\n[&scpsupport mode=init]\nお。\n[&scpsupport]");
    EXPECT_EQ(parsed.blocks, (TLines{"2:[print data=あ。]", "2:[@]", "2:[r]", "2:[e]",           //
                                     "3:[print data=い]", "3:[x]", "3:[print data=う]", "3:[l]", "3:[e]", //
                                     "4:[print data=え]", "4:[x]",                                       //
                                     "6:[print data=お。]", "6:[e]"}));
    EXPECT_TRUE(parsed.messages.empty());
}

TEST(PreprocessorInsertions, LineHeadAndBlankLineInsertions) {
    SParsed parsed = ParseText("[&autoinsert target=linehead command=\"[h]\"][&autoinsert target=blankline "
                               "command=\"[b]\"]\n1a[t]b\n\n[x]\n\r\n  2c\n;only a comment\n*label\n3\n");
    EXPECT_EQ(parsed.blocks, (TLines{"2:[h]", "2:[print data=1a]", "2:[t]", "2:[print data=b]", "3:[b]", "4:[x]",
                                     "5:[b]", "6:[h]", "6:[print data=2c]", "7:[b]", "9:[h]", "9:[print data=3]"}));
    // An empty command switches the insertion off; an unknown target changes nothing.
    parsed = ParseText("[&autoinsert target=linehead command=\"[h]\"][&autoinsert target=other]\n1\n"
                       "[&autoinsert target=linehead]\n2");
    EXPECT_EQ(parsed.blocks, (TLines{"2:[h]", "2:[print data=1]", "4:[print data=2]"}));
}

TEST(PreprocessorInsertions, InsertionsMayRedefineThemselvesAndKeepLineNumbers) {
    // The line-head text replaces itself while it is being parsed.
    SParsed parsed = ParseText(
        "[&autoinsert target=linehead command=\"[&autoinsert target=linehead command=\\\"[x]\\\"]\"]\n1\n2");
    EXPECT_EQ(parsed.blocks, (TLines{"2:[print data=1]", "3:[x]", "3:[print data=2]"}));
    // Line feeds inside an insertion do not shift the lines that follow, and its blocks carry the line where it was
    // inserted; a letter at the start of an insertion is text, not a line tag.
    parsed = ParseText("[&autoinsert target=lineend command=\"abc\n[a]\"]\n1\n2[z]");
    EXPECT_EQ(parsed.blocks, (TLines{"3:[print data=1]", "3:[print data=abc]", "3:[a]", "4:[print data=2]",
                                     "4:[z]"}));
}

TEST(PreprocessorCommands, BadCommandsAreReported) {
    SParsed parsed = ParseText("[&scpsupport command=x]\n[&scpsupport mode=other]\n[&nosuch a=1]\n&x\n", Utf8);
    EXPECT_TRUE(parsed.blocks.empty());
    EXPECT_EQ(parsed.messages, (TLines{Msg(1, kMsgScpSupportMode), Msg(2, kMsgScpSupportMode),
                                       "(3): 未知のプリプロセッサ &nosuch が見つかりました。無視されます。",
                                       "(4): 未知のプリプロセッサ &x が見つかりました。無視されます。"}));
    // Shift_JIS mode: the fixed parts stay Shift_JIS, the name is inserted as written.
    parsed = ParseText("[&nosuch]", Sjis);
    EXPECT_EQ(parsed.messages, TLines{std::string("(1): ") + ToTextMode(kMsgUnknownPreprocessorHead, Sjis) + "&nosuch" +
                                      ToTextMode(kMsgUnknownPreprocessorTail, Sjis)});
}

} // namespace
} // namespace orvinta::test
