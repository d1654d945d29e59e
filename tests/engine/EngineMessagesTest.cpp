// The engine's catalogue messages reach the log in the game's encoding whichever way they are reported: the log
// shows them as UTF-8 in a Shift_JIS game and in a UTF-8 game alike, never as raw Shift_JIS bytes.
#include "EngineFixture.h"

#include "engine/CPrecompiledScript.h"

namespace orvinta::test {
namespace {

using EngineMessages = EngineFixture;

TEST_F(EngineMessages, BrokenPrecompiledScriptIsReportedReadably) {
    std::string broken = CPrecompiledScript::Write({CScriptBlock("var", {{"name", "t.a"}, {"data", "1"}}, 1),
                                                    CScriptBlock("var", {{"name", "t.b"}, {"data", "2"}}, 2)},
                                                   {});
    broken.resize(broken.size() - 3);
    for (ETextMode mode : {Utf8, Sjis}) {
        SetTextMode(mode);
        const std::string name = mode == Utf8 ? "utf8.iet" : "sjis.iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", name);
        m_files[name] = broken;
        m_log.clear();
        Boot();
        EXPECT_EQ(LogCount(name + ": コンパイル済みスクリプトが壊れています。\n"), 1) << mode << " " << m_log;
    }
}

TEST_F(EngineMessages, BlockMessagesAreReadableInBothModes) {
    for (ETextMode mode : {Utf8, Sjis}) {
        SetTextMode(mode);
        const std::string name = mode == Utf8 ? "utf8.iet" : "sjis.iet";
        CDynamicVariables::Instance().SetValue("ini.Boot", name);
        m_files[name] = "[nosuchtag]\n";
        m_log.clear();
        Boot();
        EXPECT_EQ(LogCount(name + "(1): [nosuchtag] 未知のタグ、または未定義のマクロです。\n"), 1) << mode << m_log;
    }
}

} // namespace
} // namespace orvinta::test
