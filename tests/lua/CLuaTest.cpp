// The Lua host with a real engine: chunks at load, calllua, filters, handlers, the engine object's methods and
// every error path.
#include "LuaFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/IScriptInput.h"
#include "lua/CaretAccess.h"
#include "render/CSurface.h"
#include "render/CSurfaceManager.h"

namespace orvinta::test {

using LuaHost = LuaFixture;

// The engine object `e` is a global that Eval can reach, and its text form is the fixed name;
// getmetatable yields the class name as text rather than a table, and the class table is global,
// so its methods can be called directly.
TEST_F(LuaHost, EngineObjectIsNamedAndItsClassIsGlobal) {
    EXPECT_EQ(Eval("e"), "Engine Object");
    EXPECT_EQ(Eval("type(CLua.var) == 'function' and type(CLua.overrideKey) == 'function'"), "true");
    EXPECT_EQ(Eval("getmetatable(e)"), "CLua");
    // The standard libraries and the persistence module are there; LuaSocket loads through require and the global.
    EXPECT_EQ(Eval("type(string.dump) .. type(io.open) .. type(pluto.persist)"), "functionfunctionfunction");
    // LuaSocket is checked both ways: once as the return value of require and once as the global
    // `socket` table.
    EXPECT_EQ(Eval("type(require('socket').gettime)"), "function");
    EXPECT_EQ(Eval("type(socket.tcp)"), "function");
}

TEST_F(LuaHost, LuaBlocksRunAtLoadAndReportSyntaxAndRuntimeErrorsWithTheirLine) {
    m_files["main.iet"] = "[var name=t.a data=1]\n"
                          "[lua]\nloaded = (loaded or 0) + 1\n[/lua]\n"
                          "[lua]\nthis is not lua\n[/lua]\n"
                          "[lua]\nerror('boom')\n[/lua]\n"
                          "[jump file=main.iet label=again]\n*again\n[var name=t.b data=2]\n";
    // The syntax error and the runtime error are logged, and loading goes on, so the variable set
    // after the jump still gets its value.
    Boot();
    EXPECT_EQ(Var("t.b"), "2");
    EXPECT_EQ(Eval("loaded"), "1"); // a second jump into the cached file does not run it again
    // Lua reports the lines of the scenario file.
    EXPECT_EQ(LogCount("main.iet(5): [Lua] main.iet:6: "), 1) << m_log;
    EXPECT_EQ(LogCount("main.iet(8): [Lua] main.iet:9: boom"), 1) << m_log;
}

TEST_F(LuaHost, CallLuaPassesParametersAndWalksDottedNames) {
    // show gets the engine object and the tag's parameters; p['function'] holds the full dotted
    // name it was called by, and `who` passes through unchanged.
    m_files["main.iet"] = "[lua]\n"
                          "game = {ui = {}}\n"
                          "function game.ui.show(e, p) e:tag{'var', name='t.got', data=p.who .. ':' .. p['function']} end\n"
                          "[/lua]\n"
                          "[calllua function=game.ui.show who=alice]\n"
                          "[calllua function=game.nothing.here]\n"
                          "[calllua function=game]\n";
    Boot();
    EXPECT_EQ(Var("t.got"), "alice:game.ui.show");
    // The lookup fails when a middle table is missing (game.nothing), and the same message is
    // logged when the name resolves to a table rather than a function (game).
    EXPECT_EQ(LogCount("main.iet(6): [calllua function=\"game.nothing.here\"] 指定されたfunctionが見つかりません"), 1)
        << m_log;
    EXPECT_EQ(LogCount("main.iet(7): [calllua function=\"game\"] 指定されたfunctionが見つかりません"), 1) << m_log;
}

TEST_F(LuaHost, ErrorsFromEveryEntryPointAreReportedAndTheScenarioGoesOn) {
    m_files["main.iet"] = "[lua]\n"
                          "function fails(e) error('from calllua') end\n"
                          "function deep(n) return deep(n + 1) + 1 end\n"
                          "function overflow(e) deep(1) end\n"
                          "function viaTag(e) e:tag{'calllua', ['function']='fails'} end\n"
                          "function again(e) e:tag{'calllua', ['function']='again'} end\n"
                          "function throwsTable(e) error({}) end\n"
                          "[/lua]\n"
                          "[calllua function=fails]\n"
                          "[calllua function=overflow]\n"
                          "[calllua function=viaTag]\n"
                          "[calllua function=again]\n"
                          "[calllua function=throwsTable]\n"
                          "[var name=t.after data=1]\n";
    Boot();
    // Reaching the last var shows that no failure at any of these entry points stops the scenario.
    EXPECT_EQ(Var("t.after"), "1");
    EXPECT_EQ(LogCount("main.iet(9): [calllua function=\"fails\"] main.iet:2: from calllua"), 1) << m_log;
    EXPECT_EQ(LogCount("main.iet(10): [calllua function=\"overflow\"] main.iet:3: stack overflow"), 1) << m_log;
    // The tag run from Lua reports its own failure with the Lua position; the outer call succeeds.
    EXPECT_EQ(LogCount("main.iet(5): [calllua function=\"fails\"] main.iet:2: from calllua"), 1) << m_log;
    // Unbounded recursion through tags ends at Lua's limit of nested C calls: the innermost call fails and
    // reports, the outer ones return normally.
    EXPECT_EQ(LogCount("main.iet(6): [calllua function=\"again\"] C stack overflow"), 1) << m_log;
    // A non-string error object is reported through Lua's generic text for a table value instead
    // of a message.
    EXPECT_EQ(LogCount("(error object is a table value)"), 1) << m_log;
}

TEST_F(LuaHost, TagFromLuaRunsTheTagAndNumbersBecomeTheirTextRoundedDown) {
    std::vector<CScriptBlock> seen;
    m_files["main.iet"] = "[lua]\n"
                          "function go(e)\n"
                          "  e:tag{'lyprop', id='bg', left=10.7, top=-0.5, alpha='x'}\n"
                          "  e:tag('@')\n"
                          "end\n"
                          "[/lua]\n"
                          "[calllua function=go]\n"
                          "[var name=t.after data=1]\n";
    // The tag handler is registered before Boot, so the lyprop block built from the Lua table is
    // captured exactly as the engine receives it.
    m_engine->GetTagTable().Add("lyprop", [&](const CScriptBlock& block, bool) { seen.push_back(block); });
    Boot();
    ASSERT_EQ(seen.size(), 1u);
    // Numbers are floored before becoming text: 10.7 becomes "10" and -0.5 becomes "-1". Strings
    // such as alpha='x' pass through untouched.
    EXPECT_EQ(seen[0].GetParameter("left"), "10");
    EXPECT_EQ(seen[0].GetParameter("top"), "-1");
    EXPECT_EQ(seen[0].GetParameter("alpha"), "x");
    EXPECT_EQ(seen[0].GetParameter("id"), "bg");
    // In debug mode the block points into the Lua code (negated line, chunk name as file).
    EXPECT_EQ(seen[0].GetLine(), -3);
    EXPECT_EQ(seen[0].GetFile(), "main.iet");
    // `@` through `tag` entered the click wait; the next block waits.
    EXPECT_EQ(Status(), EStatus::ClickWait);
    EXPECT_EQ(Var("t.after"), "");
    // Input 0 releases the click wait, and one more frame runs the var that followed calllua.
    m_input->Trigger(0);
    Run(1);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(LuaHost, EnqueueTagRunsBeforeTheNextBlockAndShowsInTheStack) {
    m_files["main.iet"] = "[lua]\n"
                          "function queue(e)\n"
                          "  e:enqueueTag{'var', name='t.order', data='queued'}\n"
                          "  local s = e:getScriptStack()\n"
                          "  local top = s[#s]\n"
                          "  e:tag{'var', name='t.stack', data=#s .. ' ' .. top.file .. ' ' .. top.index .. ' ' ..\n"
                          "        top.reservedCommands[1].command .. ' ' .. top.reservedCommands[1].parameter.data}\n"
                          "end\n"
                          "[/lua]\n"
                          "[calllua function=queue]\n"
                          "[var name=t.order data=$t.order+'-file']\n";
    Boot();
    // Reading the expected text: the stack is one frame deep, in main.iet at index 2, with the
    // queued var and its data already visible in reservedCommands before it runs.
    EXPECT_EQ(Var("t.stack"), "1 main.iet 2 var queued");
    EXPECT_EQ(Var("t.order"), "queued-file");
}

TEST_F(LuaHost, TagFilterConsumesOnlyTagsItHasAnEntryForAndReturnsNonZero) {
    // block consumes only t.x by returning 1. broken raises an error for jump, bad returns no
    // value for call, and every other tag has no entry and runs without a filter call.
    m_files["main.iet"] = "[lua]\n"
                          "filtered = {}\n"
                          "function block(e, p) table.insert(filtered, p.name) if p.name == 't.x' then return 1 end return 0 end\n"
                          "function broken(e, p) error('filter broke') end\n"
                          "function bad(e, p) end\n"
                          "function setup(e) e:setTagFilter{var = block, jump = broken, call = bad} end\n"
                          "[/lua]\n"
                          "[calllua function=setup]\n"
                          "[var name=t.x data=1]\n"
                          "[var name=t.y data=2]\n"
                          "[wait time=0]\n"
                          "[jump label=next]\n"
                          "*next\n"
                          "[call label=sub]\n"
                          "[stop]\n"
                          "*sub\n[return]\n";
    // Three frames let the script pass the zero-time wait, the jump, the call and the return, and
    // reach [stop].
    Boot(3);
    EXPECT_EQ(Var("t.x"), "");
    EXPECT_EQ(Var("t.y"), "2");
    // Both var tags reached the filter in order; only t.x was consumed. The calllua that installed
    // the filter never passed through it.
    EXPECT_EQ(Eval("table.concat(filtered, ',')"), "t.x,t.y");
    // A failing filter is reported and the tag runs anyway.
    EXPECT_EQ(LogCount("[Lua] TagFilter jump: main.iet:4: filter broke"), 1) << m_log;
    // A filter that returns no number is logged like an error, and the call still runs, which the
    // final Stopped status confirms.
    EXPECT_EQ(LogCount("[Lua] TagFilter call: the filter did not return a number"), 1) << m_log;
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(LuaHost, EventFilterDecidesWhetherAnEventRuns) {
    m_files["main.iet"] = "[lua]\n"
                          "function filter(e, name, p)\n"
                          "  e:tag{'var', name='t.seen', data=name .. ':' .. (p.label or '')}\n"
                          "  return tonumber(p.decision)\n"
                          "end\n"
                          "function setup(e) e:setEventFilter(filter) end\n"
                          "[/lua]\n"
                          "[calllua function=setup]\n"
                          "[stop]\n"
                          "*target\n[var name=t.jumped data=1]\n[stop]\n";
    Boot();
    struct SCase {
        const char* decision;
        bool nothingHappened;
        bool jumped;
    };
    // Decision 2 makes DispatchEvent return true and skip the jump. Decision 1 returns false with
    // no jump, and decision 0 returns false and jumps to *target, which sets t.jumped.
    for (SCase c : {SCase{"2", true, false}, SCase{"1", false, false}, SCase{"0", false, true}}) {
        // t.jumped is cleared each round so that a jump from an earlier case cannot satisfy a
        // later one.
        m_engine->GetVariables().SetString("t.jumped", "");
        CScriptBlock event("setonclick", {{"label", "target"}, {"decision", c.decision}}, 1);
        EXPECT_EQ(m_engine->DispatchEvent(event), c.nothingHappened) << c.decision;
        // The jump decided by the filter takes effect only when a frame runs, so the var at
        // *target is checked after Run(1).
        Run(1);
        EXPECT_EQ(Var("t.seen"), "setonclick:target");
        EXPECT_EQ(Var("t.jumped"), c.jumped ? "1" : "") << c.decision;
    }
    CScriptBlock broken("setonclick", {{"label", "target"}, {"decision", "not a number"}}, 1);
    // A filter result that tonumber cannot convert gives nil; the event is then not suppressed and
    // the failure is logged.
    EXPECT_FALSE(m_engine->DispatchEvent(broken));
    EXPECT_EQ(LogCount("[Lua] EventFilter setonclick: the filter did not return a number"), 1) << m_log;
}

TEST_F(LuaHost, LogFilterSuppressesLinesAndAFailingOneIsRemovedAndReportedOnce) {
    m_files["main.iet"] = "[lua]\n"
                          "function quiet(e, text) if text:find('hidden') then return 1 end return 0 end\n"
                          "function broken(e, text) error('log filter broke') end\n"
                          "[/lua]\n"
                          "[calllua function=setQuiet]\n"
                          "[debugprint level=1 data=hidden-line]\n"
                          "[debugprint level=1 data=shown-line]\n"
                          "[calllua function=setBroken]\n"
                          "[debugprint level=1 data=first-after-break]\n"
                          "[debugprint level=1 data=second-after-break]\n";
    // setQuiet and setBroken are loaded through the fixture's Lua call before Boot, so the
    // scenario's calllua tags can find them alongside the chunk's functions.
    Lua("function setQuiet(e) e:setLogFilter(quiet) end function setBroken(e) e:setLogFilter(broken) end");
    Boot();
    EXPECT_EQ(LogCount("hidden-line"), 0) << m_log;
    EXPECT_EQ(LogCount("shown-line"), 1) << m_log;
    // The error is logged once, and both later lines are printed. After its first failure the
    // filter is dropped instead of being called again for each line.
    EXPECT_EQ(LogCount("[Lua] LogFilter: main.iet:3: log filter broke"), 1) << m_log;
    EXPECT_EQ(LogCount("first-after-break"), 1) << m_log;
    EXPECT_EQ(LogCount("second-after-break"), 1) << m_log;
    EXPECT_FALSE(m_lua->HasLogFilter());
}

TEST_F(LuaHost, HandlersRunAtTheirPointsAndABrokenOneReportsOnce) {
    m_files["main.iet"] = "[lua]\n"
                          "frames, ins, outs = 0, 0, 0\n"
                          "function frame(e) frames = frames + 1 end\n"
                          "function waitIn(e) ins = ins + 1 end\n"
                          "function waitOut(e) outs = outs + 1 end\n"
                          "function broken(e) error('handler broke') end\n"
                          "function setup(e) e:setEventHandler{onEnterFrame='frame', onClickWait='waitIn',\n"
                          "                                    onClickWaitOut='waitOut', onDebugSkipOut='broken'} end\n"
                          "[/lua]\n"
                          "[calllua function=setup]\n"
                          "[@]\n"
                          "[@]\n";
    Boot(3);
    EXPECT_EQ(Eval("frames"), "2"); // set during the first frame's execution loop, called from the second on
    // The first [@] entered the click wait once during boot; no wait has ended yet.
    EXPECT_EQ(Eval("ins"), "1");
    m_input->Trigger(0);
    Run(1);
    // Releasing the first wait calls onClickWaitOut, and reaching the second [@] calls onClickWait
    // again: "2 1".
    EXPECT_EQ(Eval("ins .. ' ' .. outs"), "2 1");
    // The engine keeps the name string it was given, under the matching handler slot.
    EXPECT_EQ(m_engine->GetLuaHandler(COrvinta::ELuaHandler::ClickWaitIn), "waitIn");

    // Redefining the global frame under the same name is enough: handlers are looked up by name on
    // each call.
    Lua("function frame(e) error('frame broke') end");
    Run(3);
    EXPECT_EQ(LogCount("[Lua] onEnterFrame frame: test:1: frame broke"), 1) << m_log;
    // A failing frame handler is logged once, and its name is cleared, so the later frames of
    // Run(3) do not call it again.
    EXPECT_EQ(m_engine->GetLuaHandler(COrvinta::ELuaHandler::EnterFrame), "");

    // onSave and onLoad get the file name; a missing function reports and clears the name.
    Lua("function CLua.noop() end");
    Lua("function saved(e, p) savedFile = p.file end");
    m_engine->SetLuaHandler(COrvinta::ELuaHandler::Save, "saved");
    m_engine->SetLuaHandler(COrvinta::ELuaHandler::Load, "missing");
    m_engine->CallLuaHandler(COrvinta::ELuaHandler::Save, {{"file", "save001.dat"}});
    // The Load handler is called twice, but the name is cleared after the first failure, so the
    // second call logs nothing; this is why the count below is 1.
    m_engine->CallLuaHandler(COrvinta::ELuaHandler::Load, {{"file", "save001.dat"}});
    m_engine->CallLuaHandler(COrvinta::ELuaHandler::Load, {{"file", "save001.dat"}});
    EXPECT_EQ(Eval("savedFile"), "save001.dat");
    EXPECT_EQ(LogCount("[Lua] onLoad missing: 指定されたfunctionが見つかりません"), 1) << m_log;

    // Reset empties every handler name.
    ASSERT_FALSE(m_engine->Reset(true));
    // Every slot from 0 up to Count is checked, so the test covers any handler added to the enum.
    for (int i = 0; i < int(COrvinta::ELuaHandler::Count); ++i)
        EXPECT_EQ(m_engine->GetLuaHandler(COrvinta::ELuaHandler(i)), "") << i;
}

TEST_F(LuaHost, SetScriptStatusStopsWithoutCallbacksOrAutosave) {
    m_files["main.iet"] = "[lua]\n"
                          "calls = 0\n"
                          "function count(e) calls = calls + 1 end\n"
                          "function stop(e) e:setEventHandler{onClickWaitIn='count', onClickWaitOut='count'}\n"
                          "  e:setScriptStatus(3) end\n"
                          "[/lua]\n"
                          "[autosave allow=2]\n"
                          "[calllua function=stop]\n"
                          "[var name=t.after data=1]\n";
    Boot(2);
    EXPECT_EQ(Status(), EStatus::Stopped);
    // The caret records Running as the status before the change.
    EXPECT_EQ(caret::PreviousStatus(m_engine->GetCaret()), EStatus::Running);
    EXPECT_EQ(Var("t.after"), "");
    EXPECT_EQ(Eval("calls"), "0");
    // No saved state was recorded, even with autosave allowed before the stop.
    EXPECT_EQ(m_save->m_states, 0);
    // Status 3 reads back as 3 from Lua, the same value that produced Stopped.
    EXPECT_EQ(Eval("e:getScriptStatus()"), "3");
}

TEST_F(LuaHost, DebugSkipFindsIndexLineOrLabelAndReportsAMissingTarget) {
    m_files["main.iet"] = "[var name=t.a data=1]\n"
                          "*mark\n"
                          "[var name=t.b data=2]\n"
                          "[stop]\n";
    Boot();
    const std::string missing =
        "debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを確認してください";
    struct SCase {
        const char* argument;
        int target;
    };
    for (SCase c : {SCase{"{index=7}", 7}, SCase{"{line=3}", 1}, SCase{"{label='mark'}", 1}, SCase{"{line=2}", 0},
                    SCase{"{label='nowhere'}", 0}}) {
        // The target is reset before each case, so a failed lookup reads back as 0.
        m_engine->SetDebugSkipTarget(0);
        EXPECT_EQ(Eval("e:debugSkip(" + std::string(c.argument) + ")"), "nil") << c.argument;
        EXPECT_EQ(m_engine->GetDebugSkipTarget(), c.target) << c.argument;
    }
    // Exactly two cases miss, line=2 and label='nowhere', so the message appears twice.
    EXPECT_EQ(LogCount(missing), 2) << m_log;
}

TEST_F(LuaHost, ScriptPositionBlocksAndWaitReasons) {
    m_files["main.iet"] = "[var name=t.a data=1]\n[wait time=500]\n[var name=t.b data=2]\n";
    Boot();
    EXPECT_EQ(Eval("e:getScriptBlock{file='main.iet', index=2}.parameter.name"), "t.b");
    EXPECT_EQ(Eval("e:getScriptBlock{file='main.iet', index=2}.line"), "3");
    EXPECT_EQ(Eval("e:getScriptBlock{file='main.iet', index=2}.command"), "var");
    // Index 3 is past the three blocks, and other.iet was never loaded. Both give nil and each
    // logs the same message.
    EXPECT_EQ(Eval("e:getScriptBlock{file='main.iet', index=3}"), "nil");
    EXPECT_EQ(Eval("e:getScriptBlock{file='other.iet', index=0}"), "nil");
    EXPECT_EQ(LogCount("getScriptBlockの引数が不正です。指定されたブロックは見つかりません"), 2) << m_log;
    // The fixture clock reads 1000, as e:now() shows in another test, so a 500 ms wait ends at
    // 1500.
    EXPECT_EQ(Eval("e:getScriptWaitReason().time"), std::to_string(1000 + 500));
    // No key follows 'time' in traversal, which holds when time is the only key of the wait
    // reason.
    EXPECT_EQ(Eval("next(e:getScriptWaitReason(), 'time')"), "nil");
    Lua("function rewind(e) e:setScriptStack{index=0} end");
    // CallHandler gives a falsy result when the handler ran without error.
    ASSERT_FALSE(m_lua->CallHandler("rewind"));
    EXPECT_EQ(caret::Index(m_engine->GetCaret()), 0);
}

TEST_F(LuaHost, ArgumentErrorsNameTheMethodAndReturnNothing) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    struct SCase {
        const char* call;
        const char* message;
    };
    const SCase cases[] = {
        {"e:var({})", "varの引数が不正です"},
        {"e:tag(5)", "tagの引数が不正です"},
        {"e:tag{}", "tagの引数が不正です"},
        {"e:enqueueTag(true)", "enqueueTagの引数が不正です"},
        {"e:debugSkip('x')", "debugSkipの引数が不正です"},
        {"e:file()", "fileの引数が不正です"},
        {"e:setTagFilter(print)", "setTagFilterの引数が不正です"},
        {"e:setEventFilter({})", "setEventFilterの引数が不正です"},
        {"e:setScriptStatus('3')", "setScriptStatusの引数が不正です"},
        {"e:restoreFontCache(nil)", "loadFontCacheの引数が不正です"},
        {"e:isPush('a')", "isPushの引数が不正です"},
        {"e:overrideKey{key=320, status=2}", "overrideKeyの引数が不正です"},
        {"e:overrideKey(1)", "overrideKeyの引数が不正です"},
        {"e:setUseTouchHold(1)", "setUseTouchHoldの引数が不正です"},
        {"e:callShellExecute{option='x'}", "callShellExecuteの引数が不正です"},
        {"CLua.var('not the engine object', '1')", "varの引数が不正です"},
    };
    for (const SCase& c : cases) {
        m_log.clear();
        // select('#', ...) counts returned values, so "0" means the method returns nothing at all,
        // not even nil. The log is cleared per case so each count belongs to one call.
        EXPECT_EQ(Eval("select('#', " + std::string(c.call) + ")"), "0") << c.call;
        EXPECT_EQ(LogCount(std::string("Lua: ") + c.message + "\n"), 1) << c.call << "\n" << m_log;
    }
}

TEST_F(LuaHost, VariablesFilesEncodingsAndRandom) {
    m_files["main.iet"] = "[var name=t.n data=20]\n[stop]\n";
    m_files["data.txt"] = "payload";
    Boot();
    // The expression is evaluated by the engine with t.n at 20: 20 * 2 + 1 = 41.
    EXPECT_EQ(Eval("e:var('t.n * 2 + 1')"), "41");
    EXPECT_EQ(Eval("e:random() <= 65535"), "true");
    EXPECT_EQ(Eval("e:now()"), "1000");
    // Shift_JIS 0x82A0 is HIRAGANA A, U+3042, UTF-8 E3 81 82 (Python's cp932 codec).
    EXPECT_EQ(Eval("e:convertEncoding{to='utf8', from='sjis', source='\\130\\160'} == '\\227\\129\\130'"), "true");
    // A missing `to` and an unknown `to` both return nil; each logs its own message, checked once
    // below.
    EXPECT_EQ(Eval("e:convertEncoding{from='sjis', source='x'}"), "nil");
    EXPECT_EQ(Eval("e:convertEncoding{to='klingon', source='x'}"), "nil");
    EXPECT_EQ(LogCount("変換先文字コード(to)の指定がありません。"), 1) << m_log;
    EXPECT_EQ(LogCount("変換先文字コード(to)の指定が不正です。"), 1) << m_log;
    EXPECT_EQ(Eval("e:file('missing.txt')"), "nil");
    EXPECT_EQ(LogCount("指定されたファイルが見つかりません"), 1) << m_log;
    EXPECT_EQ(Eval("e:include('missing.lua')"), "nil");
    EXPECT_EQ(LogCount("includeで対象のファイルが見つかりません"), 1) << m_log;
    EXPECT_EQ(Eval("e:loadPngComments('missing.png')"), "nil");
    EXPECT_EQ(LogCount("loadPngCommentsで対象のファイルが見つかりません"), 1) << m_log;
    // The result text is cleared first so that the text read back below can only come from
    // setHttpResponse.
    m_lua->SetResultText("");
    Lua("function respond(e) e:setHttpResponse('<html/>') end");
    ASSERT_FALSE(m_lua->CallHandler("respond"));
    // The response body is read back through GetError after the handler succeeded.
    EXPECT_EQ(m_lua->GetError(), "<html/>");
}

TEST_F(LuaHost, DebugWritesOnlyInDebugModeAtItsLevel) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    // A bare string prints at the default level. Level 2 lies beyond the level that prints here,
    // and raw=true drops the "Lua: " prefix.
    Lua("function say(e) e:debug('plain') e:debug{level=1, data='leveled'} e:debug{level=2, data='too deep'}\n"
        "  e:debug{level=1, data='raw text', raw=true} end");
    ASSERT_FALSE(m_lua->CallHandler("say"));
    // Code of a chunk that is not a file ("=test") is marked "Lua: " in place of a file position.
    EXPECT_EQ(LogCount("Lua: plain\n"), 1) << m_log;
    EXPECT_EQ(LogCount("Lua: leveled\n"), 1) << m_log;
    EXPECT_EQ(LogCount("too deep"), 0) << m_log;
    // The raw line appears on a line of its own, with nothing before it.
    EXPECT_EQ(LogCount("\nraw text\n"), 1) << m_log;
    // With debug mode off, the same calls print nothing at any level.
    m_engine->SetDebugMode(0);
    m_log.clear();
    ASSERT_FALSE(m_lua->CallHandler("say"));
    EXPECT_EQ(m_log, "");
}

// Input that records what Lua asked for.
class CRecordingScriptInput final : public IScriptInput {
public:
    bool IsPush(int code) override { return code == 13; }
    bool IsDown(int) override { return false; }
    bool IsDownEdge(int) override { return false; }
    bool IsUpEdge(int) override { return false; }
    bool IsDecide(int code) override { return code == 1; }
    SPoint GetMousePoint() override { return {12, 34}; }
    // Records each request, with -99 standing for a missing status, and accepts keys from -1 to
    // 319 only.
    bool OverrideKey(int key, bool hasStatus, int status) override {
        m_overrides.push_back({key, hasStatus ? status : -99});
        return key >= -1 && key < 320;
    }
    // Fixed answers let the test compare what Lua reads with known values: one touch, id 7 at (5,
    // 6).
    int GetTouchCount() override { return 1; }
    std::map<int, SPoint> GetTouchPoints() override { return {{7, {5, 6}}}; }
    void SetMaxTouches(int count) override { m_maxTouches = count; }
    void SetUseTouchHold(bool) override {}
    void SetFlickSensitivity(int) override {}
    std::vector<std::pair<int, int>> m_overrides;
    int m_maxTouches = -1;
};

TEST_F(LuaHost, InputQueriesAndOverridesGoThroughTheScriptInput) {
    CRecordingScriptInput input;
    CLua::SServices services;
    services.m_input = &input;
    // Services are set before Boot, so the engine object uses this input instead of the fixture's.
    m_lua->SetServices(services);
    m_files["main.iet"] = "[stop]\n";
    Boot();
    EXPECT_EQ(Eval("tostring(e:isPush(13)) .. tostring(e:isPush(14)) .. tostring(e:isDecide(1))"), "truefalsetrue");
    EXPECT_EQ(Eval("e:getMousePoint().x .. ',' .. e:getMousePoint().y"), "12,34");
    // getTouchPoint() is keyed by touch id, so [7].y reads the 6 of point (5, 6).
    EXPECT_EQ(Eval("e:getTouchCount() .. ':' .. e:getTouchPoint()[7].y"), "1:6");
    Lua("function press(e) e:overrideKey{key=1, status=2} e:overrideKey{status=4} e:overrideKey{key=5} "
        "e:setUseMultiTouch(2.9) end");
    ASSERT_FALSE(m_lua->CallHandler("press"));
    EXPECT_EQ(input.m_overrides, (std::vector<std::pair<int, int>>{{1, 2}, {-1, 4}, {5, -99}}));
    EXPECT_EQ(input.m_maxTouches, 2);
}

TEST_F(LuaHost, ShellExecuteAndClipboardReachTheirServices) {
    std::vector<std::string> launched;
    std::string clipboard;
    CLua::SServices services;
    services.m_shellExecute = [&](const std::string& file, const std::string& options, bool block) {
        launched.push_back(file + "|" + options + "|" + (block ? "block" : "async"));
        // The returned code differs between blocking and asynchronous calls, so each can be
        // matched in Lua's result.
        return int64_t(block ? 3 : 259);
    };
    services.m_writeClipboard = [&](const std::string& text) {
        clipboard = text;
        return false;
    };
    m_lua->SetServices(services);
    m_files["main.iet"] = "[stop]\n";
    Boot();
    EXPECT_EQ(Eval("e:callShellExecute{file='https://example.org/a', block=true}"), "3");
    // In Lua the file is tools\run.sh with one backslash; the option string, quotes included,
    // passes through unchanged.
    EXPECT_EQ(Eval("e:callShellExecute{file='tools\\\\run.sh', option='-x \"a b\"'}"), "259");
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], "https://example.org/a||block");
    // The backslash reaches the service as a forward slash, and an omitted block becomes async.
    EXPECT_EQ(launched[1], "tools/run.sh|-x \"a b\"|async");
    // Shift_JIS text reaches the clipboard as UTF-8.
    Lua("function copy(e) e:writeClipboard('\\130\\160') end");
    ASSERT_FALSE(m_lua->CallHandler("copy"));
    EXPECT_EQ(clipboard, "\xE3\x81\x82");
}

TEST_F(LuaHost, AllocationsBeyondTheLimitFailAsLuaErrors) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    // The limit is 8 MiB above current use, so a 64 MiB string or a table of up to 1e8 integers
    // must fail partway.
    m_lua->SetMemoryLimit(m_lua->GetMemoryUsed() + (size_t(8) << 20));
    Lua("function hog(e) local s = string.rep('x', 64 * 1024 * 1024) end\n"
        "function hogTable(e) local t = {} for i = 1, 1e8 do t[i] = i end end");
    for (const char* name : {"hog", "hogTable"}) {
        auto error = m_lua->CallHandler(name);
        ASSERT_TRUE(error) << name;
        // The allocation failure becomes an ordinary Lua error returned from CallHandler, carrying
        // Lua's out-of-memory text.
        EXPECT_NE(error->find("not enough memory"), std::string::npos) << *error;
    }
    // The state goes on working once the garbage is collected.
    Lua("collectgarbage('collect')");
    EXPECT_EQ(Eval("e:var('1 + 1')"), "2");
}

TEST_F(LuaHost, EngineObjectWorksInsideCoroutines) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    // Inside the coroutine, `calllua` calls from the engine back into Lua on the coroutine's stack, and an error
    // there is reported without disturbing the coroutine.
    Lua("function inner(e, p) seenInner = p.who end\n"
        "function failInner(e, p) error('inner failed') end\n"
        "function run(e)\n"
        "  local co = coroutine.create(function()\n"
        "    e:tag{'calllua', ['function'] = 'inner', who = 'first'}\n"
        "    coroutine.yield()\n"
        "    e:tag{'calllua', ['function'] = 'failInner'}\n"
        "    e:tag{'var', name = 't.co', data = 'two'}\n"
        "    e:debug('debug from coroutine')\n"
        "  end)\n"
        "  assert(coroutine.resume(co))\n"
        "  e:tag{'var', name = 't.between', data = seenInner}\n"
        "  assert(coroutine.resume(co))\n"
        "  assert(coroutine.status(co) == 'dead')\n"
        "end");
    // The first resume runs calllua 'inner' and yields. Seeing t.between equal 'first' proves the
    // nested call completed before the yield, and the asserts require the second resume to finish
    // the coroutine.
    ASSERT_FALSE(m_lua->CallHandler("run"));
    EXPECT_EQ(Var("t.co"), "two");
    EXPECT_EQ(Var("t.between"), "first");
    // The error in failInner is logged at its Lua line, test:2, and the coroutine continues to the
    // var and debug that follow.
    EXPECT_EQ(LogCount("[calllua function=\"failInner\"] test:2: inner failed\n"), 1) << m_log;
    EXPECT_EQ(LogCount("Lua: debug from coroutine\n"), 1) << m_log;
}

TEST_F(LuaHost, SurfacesAreBoundQueuedAndReleased) {
    // Surfaces that "decode" any name but "broken.png"; the worker is stopped so queued requests stay queued.
    CSurfaceManager surfaces([] { return std::make_shared<CSurface>(); },
                             [](ISurface&, const std::string& name) { return name == "broken.png"; }, 0);
    surfaces.StopWorker();
    CLua::SServices services;
    services.m_surfaces = &surfaces;
    m_lua->SetServices(services);
    m_files["main.iet"] = "[stop]\n";
    Boot();
    Lua("function bind(e) e:bindSurface('a.png') e:bindSurface('a.png') e:bindSurface('broken.png')\n"
        "  e:bindSurfaceAsync('b.png') e:bindSurfaceAsync('c.png') end\n"
        "function release(e) e:unbindSurface('a.png') e:unbindSurface('b.png') end");
    ASSERT_FALSE(m_lua->CallHandler("bind"));
    // Binding the same name twice counts two uses. broken.png fails to decode and never enters the
    // in-use map.
    EXPECT_EQ(surfaces.GetInUseMap().at("a.png").count, 2);
    EXPECT_EQ(surfaces.GetInUseMap().count("broken.png"), 0u);
    // b.png is still queued; a.png was loaded synchronously and is not loading; with no argument,
    // the call reports whether any load is pending.
    EXPECT_EQ(Eval("tostring(e:isLoadingSurface('b.png')) .. tostring(e:isLoadingSurface('a.png')) .. "
                   "tostring(e:isLoadingSurface())"),
              "truefalsetrue");
    ASSERT_FALSE(m_lua->CallHandler("release"));
    // One unbind of a.png leaves one use. Unbinding the queued b.png drops it from the queue,
    // while c.png stays queued.
    EXPECT_EQ(surfaces.GetInUseMap().at("a.png").count, 1);
    EXPECT_EQ(Eval("tostring(e:isLoadingSurface('b.png')) .. tostring(e:isLoadingSurface('c.png'))"), "falsetrue");
    // clearSurfaceLoadQueue yields a falsy value, so `or` evaluates isLoadingSurface, which is
    // false once the queue is empty.
    EXPECT_EQ(Eval("e:clearSurfaceLoadQueue() or e:isLoadingSurface()"), "false");
}

TEST_F(LuaHost, PngCommentsAsWrittenByImageMagick) {
    const std::filesystem::path file = std::filesystem::path(ORVINTA_BIN_DIR) / ".." / "tests" / "lua-comments.png";
    std::filesystem::create_directories(file.parent_path());
    // The PNG is written by the external convert command with a Comment and a Title text chunk.
    const std::string command = "convert -size 2x2 xc:red -set Comment 'hello world' -set Title demo '" +
                                file.string() + "'";
    // The test needs convert on the PATH; a non-zero exit fails the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::filesystem::path text = file.parent_path() / "lua-not-a-png.png";
    // A text file with a .png name checks that content that is not PNG data is rejected.
    std::ofstream(text) << "plain text";
    m_files["main.iet"] = "[stop]\n";
    Boot();
    EXPECT_EQ(Eval("e:loadPngComments('" + file.string() + "').Comment"), "hello world");
    EXPECT_EQ(Eval("e:loadPngComments('" + file.string() + "').Title"), "demo");
    EXPECT_EQ(Eval("e:loadPngComments('" + text.string() + "')"), "nil");
    // An unreadable file gives a different message from the missing-file one checked in the
    // earlier test.
    EXPECT_EQ(LogCount("loadPngCommentsで対象のファイルからコメントを読み込めません"), 1) << m_log;
}

} // namespace orvinta::test
