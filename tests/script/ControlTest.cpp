// Compilation of if/elseif/else and loop into internal jumps, checked both structurally and by running the blocks.
#include "ParseHelpers.h"
#include "script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <map>

namespace orvinta::test {
namespace {

using TLines = std::vector<std::string>;

TEST(ParserControl, CompiledFormsMatchTheJumpLayout) {
    EXPECT_EQ(ParseText("[if estimate=a][elseif estimate=b][else][/if][x]").blocks,
              (TLines{"1:[if ~index=2 estimate=a]", "0:[~goto ~index=4]", "1:[elseif ~index=4 estimate=b]",
                      "0:[~goto ~index=4]", "1:[x]"}));
    EXPECT_EQ(ParseText("[loop][/loop]").blocks, (TLines{"1:[loop ~index=2]", "0:[~goto ~index=0]"}));
    // Line tags compile the same way.
    EXPECT_EQ(ParseText("if\nelse\n[/if]").blocks, (TLines{"1:[if ~index=2]", "0:[~goto ~index=2]"}));
}

// A tiny interpreter with the engine's jump rules: if/elseif/loop go to their index when `estimate` is 0, the
// internal goto always jumps. A loop's estimate N means "true for the first N visits".
TLines RunBlocks(const COrvintaParser::TBlockValues& blocks) {
    TLines trace;
    std::map<size_t, int> visits;
    size_t pc = 0;
    for (int steps = 0; pc < blocks.size() && steps < 1000; ++steps) {
        const CScriptBlock& b = blocks[pc];
        const std::string& name = b.GetName();
        if (name == "if" || name == "elseif" || name == "loop") {
            int value = std::stoi(b.GetParameter("estimate"));
            if (name == "loop")
                value = visits[pc]++ < value;
            pc = value == 0 ? std::stoul(b.GetParameter(CScriptBlock::s_indexName)) : pc + 1;
        } else if (name == CScriptBlock::s_gotoName) {
            pc = std::stoul(b.GetParameter(CScriptBlock::s_indexName));
        } else {
            trace.push_back(name);
            ++pc;
        }
    }
    return trace;
}

TEST(ParserControl, CompiledBlocksRunTheRightBranches) {
    struct SCase {
        std::string text;
        TLines trace;
    } cases[] = {
        {"[if estimate=1][a][elseif estimate=1][b][else][c][/if][d]", {"a", "d"}},
        {"[if estimate=0][a][elseif estimate=1][b][else][c][/if][d]", {"b", "d"}},
        {"[if estimate=0][a][elseif estimate=0][b][else][c][/if][d]", {"c", "d"}},
        {"[if estimate=0][a][elseif estimate=0][b][/if][d]", {"d"}},
        {"[if estimate=0][a][/if][d]", {"d"}},
        {"[loop estimate=3][a][/loop][d]", {"a", "a", "a", "d"}},
        {"[loop estimate=2][if estimate=0][a][else][b][loop estimate=1][c][/loop][/if][/loop][d]",
         {"b", "c", "b", "d"}},
        {"[if estimate=1][if estimate=0][a][elseif estimate=1][b][/if][c][else][d][/if][e]", {"b", "c", "e"}},
    };
    for (const auto& c : cases) {
        SParsed parsed = ParseText(c.text);
        EXPECT_TRUE(parsed.messages.empty()) << c.text;
        EXPECT_EQ(RunBlocks(parsed.raw), c.trace) << c.text;
    }
}

TEST(ParserControl, MisplacedTagsAreReportedAndDropped) {
    struct SCase {
        std::string text;
        TLines blocks;
        SMessageText message;
    } cases[] = {
        {"[x]\n[elseif]", {"1:[x]"}, kMsgElseifWithoutIf},
        {"[if][else]\n[elseif][/if]", {"1:[if ~index=2]", "0:[~goto ~index=2]"}, kMsgElseifAfterElse},
        {"\n[else]", {}, kMsgElseWithoutIf},
        {"[if][else]\n[else][/if]", {"1:[if ~index=2]", "0:[~goto ~index=2]"}, kMsgElseAfterElse},
        {"\n[/if]", {}, kMsgEndIfWithoutIf},
        {"\n[/loop]", {}, kMsgEndLoopWithoutLoop},
    };
    for (const auto& c : cases) {
        SParsed parsed = ParseText(c.text, Utf8);
        EXPECT_EQ(parsed.blocks, c.blocks) << c.text;
        EXPECT_EQ(parsed.messages, TLines{std::string("(2): ") + std::string(c.message.utf8)}) << c.text;
        // In Shift_JIS mode the same message stays in Shift_JIS.
        parsed = ParseText(c.text, Sjis);
        EXPECT_EQ(parsed.messages, TLines{std::string("(2): ") + ToTextMode(c.message, Sjis)}) << c.text;
    }
}

// A structure left open would leave its target unset, which the engine reads as block 0: a false condition would
// restart the file forever. Open structures jump past the last block instead, and are reported at their line.
TEST(ParserControl, StructuresLeftOpenJumpToTheEnd) {
    SParsed parsed = ParseText("[loop]\n[if][a][elseif][b][else][c]");
    EXPECT_EQ(parsed.blocks, (TLines{"1:[loop ~index=8]", "2:[if ~index=4]", "2:[a]", "0:[~goto ~index=8]",
                                     "2:[elseif ~index=7]", "2:[b]", "0:[~goto ~index=8]", "2:[c]"}));
    EXPECT_EQ(parsed.messages, (TLines{std::string("(2): ") + std::string(kMsgIfWithoutEndIf.utf8),
                                       std::string("(1): ") + std::string(kMsgLoopWithoutEndLoop.utf8)}));
}

} // namespace
} // namespace orvinta::test
