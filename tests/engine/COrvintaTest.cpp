// The execution loop, positions, macros, statuses and reporting, over scenarios parsed by the real parser.
#include "EngineFixture.h"

#include <algorithm>
#include <stdexcept>

#include "engine/CPrecompiledScript.h"

namespace orvinta::test {

namespace {
// Each expected message below is matched as a substring through LogCount, so these texts fix the
// engine's exact wording for the unknown tag, not-found and bad-parameter reports.
const std::string kUnknownTag = "未知のタグ、または未定義のマクロです。";
const std::string kNotFound = "指定された場所は見つかりません。";
const std::string kBadParameter = "パラメータが不正です。";
} // namespace

using COrvintaRun = EngineFixture;

// Traced: main sets t.a=1, then calls sub.iet at *entry, which skips t.never. Sub sets t.b from
// t.a to 2, runs off its end and resumes main at its third line for t.c=3. The jump then skips
// t.skipped and lands on *end for t.d=4.
TEST_F(COrvintaRun, JumpsCallsAndReturnsAcrossFiles) {
    m_files["main.iet"] = "[var name=t.a data=1]\n"
                          "[call file=sub label=entry]\n"
                          "[var name=t.c data=3]\n"
                          "[jump label=end]\n"
                          "[var name=t.skipped data=1]\n"
                          "*end\n"
                          "[var name=t.d data=4]\n";
    // sub.iet is found from the name "sub"; running off its end returns to the caller.
    m_files["sub.iet"] = "[var name=t.never data=1]\n*entry\n[var name=t.b data=$t.a+1]\n";
    Boot();
    EXPECT_EQ(Status(), EStatus::Exit);
    EXPECT_EQ(Var("t.a"), "1");
    EXPECT_EQ(Var("t.b"), "2");
    EXPECT_EQ(Var("t.c"), "3");
    EXPECT_EQ(Var("t.d"), "4");
    // A name never assigned reads back as the empty string, whereas a name created by evaluating
    // $name holds 0 (compare t.outside below).
    EXPECT_EQ(Var("t.skipped"), "");
    EXPECT_EQ(Var("t.never"), "");
    EXPECT_TRUE(m_engine->GetCallStack().empty());
    // The script is registered under its resolved file name with the extension, not under the
    // "sub" written in the tag.
    EXPECT_NE(m_engine->FindScript("sub.iet"), nullptr);
}

// Three separate failures are set up: a jump to an absent label, a call to an absent file and a
// call to an absent label. Each logs kNotFound once, which gives the count of 3.
TEST_F(COrvintaRun, MissingTargetsAreReportedAndExecutionGoesOn) {
    m_files["main.iet"] = "[jump label=nowhere]\n"
                          "[call file=missing]\n"
                          "[call label=nolabel]\n"
                          "[var name=t.after data=1]\n"
                          "[stop]\n";
    Boot();
    EXPECT_EQ(Var("t.after"), "1");
    EXPECT_EQ(LogCount(kNotFound), 3) << m_log;
    // The failed call left nothing pushed.
    EXPECT_TRUE(m_engine->GetCallStack().empty());
    // None of the failed calls switched files, so the caret is still in main.iet.
    EXPECT_EQ(m_engine->GetCaret().GetFile(), "main.iet");
    // An explicit [stop] leaves Stopped, while running off the end or [exit] leaves Exit.
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(COrvintaRun, ReturnAtTopLevelAndExitEndTheScenario) {
    // With an empty call stack [return] ends the scenario exactly as [exit] does, so the following
    // line never runs in either case.
    for (const char* script : {"[return]\n[var name=t.x data=1]\n", "[exit]\n[var name=t.x data=1]\n"}) {
        m_files["main.iet"] = script;
        Boot();
        EXPECT_EQ(Status(), EStatus::Exit) << script;
        EXPECT_EQ(Var("t.x"), "") << script;
    }
}

// Traced: [show who=alice] binds who only in the macro frame. Back in main, $who is created
// globally as 0. After macroadd, [greet x=7] runs more.iet's version, giving "second" and 7.
// Macrodel restores macro.iet's greet, so the last call overwrites t.from with "first" after
// t.after captured "second".
TEST_F(COrvintaRun, MacrosBindParametersAndTheLastAddedFileWins) {
    m_files["macro.iet"] = "*greet\n[var name=t.from data=first]\n[return]\n"
                           "*show\n[var name=t.shown data=$who]\n[return]\n";
    m_files["more.iet"] = "*greet\n[var name=t.from data=second]\n[var name=t.arg data=$x]\n[return]\n";
    m_files["main.iet"] = "[show who=alice]\n"
                          "[var name=t.outside data=$who]\n"
                          "[macroadd file=more.iet]\n"
                          "[greet x=7]\n"
                          "[macrodel file=more.iet]\n"
                          "[var name=t.after data=$t.from]\n"
                          "[greet]\n";
    Boot();
    EXPECT_EQ(Var("t.shown"), "alice");
    // The parameter lived in the macro's local frame only.
    EXPECT_EQ(Var("t.outside"), "0");
    EXPECT_EQ(Var("t.arg"), "7");
    EXPECT_EQ(Var("t.after"), "second");
    EXPECT_EQ(Var("t.from"), "first");
    EXPECT_EQ(Status(), EStatus::Exit);
}

// The report line is "file(line): [tag params] " followed by the message, with parameter values
// quoted. A count of 1 shows the tag is reported once and then skipped.
TEST_F(COrvintaRun, UnknownTagIsReportedOnceAndSkipped) {
    m_files["main.iet"] = "[nosuchtag a=1]\n[var name=t.after data=1]\n";
    Boot();
    EXPECT_EQ(LogCount(kUnknownTag), 1) << m_log;
    EXPECT_EQ(LogCount("main.iet(1): [nosuchtag a=\"1\"] "), 1) << m_log;
    EXPECT_EQ(Var("t.after"), "1");
}

// t.x holds the literal text "t.y" because there is no $. The first evaluation of $$t.x yields
// "t.y", and the second evaluates t.y to 5.
TEST_F(COrvintaRun, DoubleDollarEvaluatesTwice) {
    m_files["main.iet"] = "[var name=t.x data=t.y]\n[var name=t.y data=5]\n[var name=t.r data=$$t.x]\n";
    Boot();
    EXPECT_EQ(Var("t.r"), "5");
}

// The inner counter is reset on each outer pass, so n = 3 × 4 = 12. The elseif with estimate=1 is
// not taken because the if already matched. An empty estimate counts as false, and two false
// branches fall through to else.
TEST_F(COrvintaRun, ConditionsAndNestedLoops) {
    m_files["main.iet"] = "[var name=t.i data=0][var name=t.n data=0]\n"
                          "[loop estimate=$t.i<3]\n"
                          "  [var name=t.j data=0]\n"
                          "  [loop estimate=$t.j<4]\n"
                          "    [var name=t.n data=$t.n+1][var name=t.j data=$t.j+1]\n"
                          "  [/loop]\n"
                          "  [var name=t.i data=$t.i+1]\n"
                          "[/loop]\n"
                          "[if estimate=$t.n==12][var name=t.branch data=a]\n"
                          "[elseif estimate=1][var name=t.branch data=b]\n"
                          "[else][var name=t.branch data=c][/if]\n"
                          "[if estimate=][var name=t.empty data=taken][/if]\n"
                          "[if estimate=0][elseif estimate=0][else][var name=t.else data=1][/if]\n";
    Boot();
    EXPECT_EQ(Var("t.n"), "12");
    EXPECT_EQ(Var("t.branch"), "a");
    EXPECT_EQ(Var("t.empty"), "");
    EXPECT_EQ(Var("t.else"), "1");
    EXPECT_EQ(Status(), EStatus::Exit);
}

TEST_F(COrvintaRun, AnIfLeftOpenSkipsToTheEndInsteadOfRestarting) {
    // If the open [if] made the engine restart the file, t.count would pass 1.
    m_files["main.iet"] = "[var name=t.count data=$t.count+1]\n[if estimate=0]\n[var name=t.body data=1]\n";
    Boot();
    EXPECT_EQ(Status(), EStatus::Exit);
    EXPECT_EQ(Var("t.count"), "1");
    EXPECT_EQ(Var("t.body"), "");
}

TEST_F(COrvintaRun, TimedWaitEndsAfterItsDeadlineOnTheVirtualClock) {
    m_files["main.iet"] = "[wait time=100]\n[var name=t.done data=1]\n[stop]\n";
    // The wait is reached in the frame at 1000 ms, which puts its deadline at 1100.
    Boot(1);
    EXPECT_EQ(Status(), EStatus::Waiting);
    // 100 ms = six frames of 16 ms (the deadline passes strictly after its instant).
    Run(6);
    // The six steps ran at 1016, 1032, 1048, 1064, 1080 and 1096, all before 1100.
    EXPECT_EQ(Var("t.done"), "");
    // This step runs at 1112, the first instant past the deadline, and the script goes on to
    // [stop] in the same frame.
    Run(1);
    EXPECT_EQ(Var("t.done"), "1");
    EXPECT_EQ(Status(), EStatus::Stopped);
}

// The inline @ is a click wait. A role queued with Trigger is seen by the following Step, which
// ends the wait and runs on to the next wait in that same frame.
TEST_F(COrvintaRun, ClickWaitEndsWithTheAdvanceRoleAndRunsOnInTheSameFrame) {
    m_files["main.iet"] = "[var name=t.a data=1]@[var name=t.b data=1][wait input=1 time=100000][var name=t.c "
                          "data=1][stop]\n";
    // The two extra frames show the click wait holding while no role is triggered.
    Boot(3);
    EXPECT_EQ(Status(), EStatus::ClickWait);
    EXPECT_EQ(Var("t.b"), "");
    m_input->Trigger(0);
    // Passing the @ wait also sets t.b in this frame, before the second wait blocks again.
    Run(1);
    EXPECT_EQ(Var("t.b"), "1");
    // Although time=100000 is given, a single triggered role ends this wait on the next Step.
    EXPECT_EQ(Status(), EStatus::ClickWait); // the wait with input=1
    m_input->Trigger(0);
    Run(1);
    EXPECT_EQ(Var("t.c"), "1");
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(COrvintaRun, WaitWithInputTwoDoesNothingWhileSkipping) {
    m_files["main.iet"] = "[exec command=skip mode=1][wait input=2 time=1000][var name=t.a data=1]\n"
                          "[wait se=nochannel][var name=t.b data=1][stop]\n";
    // The engine is reset without stepping, so the unread-skip setting is in place before the
    // first block runs.
    ASSERT_FALSE(m_engine->Reset(false));
    m_engine->SetSkipUnread(true); // unread blocks would end the command skip
    Run(1);
    EXPECT_EQ(Var("t.a"), "1");
    // Both waits were passed inside a single Step, so neither the input=2 wait nor the se wait
    // held a frame while skipping.
    EXPECT_EQ(Var("t.b"), "1");
    EXPECT_EQ(Status(), EStatus::Stopped);
}

TEST_F(COrvintaRun, TagBuildsATagFromItsData) {
    // The parser drops one level of backslashes, the tag splitter the next.
    m_files["main.iet"] = "[tag data=\"var,name,t.a,data,x\\\\,y\"]\n"
                          "[tag data=\"var,name\"]\n"
                          "[tag data=]\n";
    Boot();
    // The data splits at commas into a tag name and then key/value pairs. The comma escaped in the
    // script survives as part of the value, which gives "x,y".
    EXPECT_EQ(Var("t.a"), "x,y");
    // Both "var,name" (a key with no value) and the empty data are reported, one message each.
    EXPECT_EQ(LogCount(kBadParameter), 2) << m_log;
}

// The macro calls itself unconditionally. The call at the depth limit fails with a report, and
// every pending [return] then unwinds to the top, where returning ends the scenario.
TEST_F(COrvintaRun, RunawayRecursionIsBoundedAndReported) {
    m_files["macro.iet"] = "*recurse\n[recurse]\n[return]\n";
    m_files["main.iet"] = "[recurse]\n";
    Boot();
    EXPECT_LE(m_engine->GetCallStack().size(), COrvinta::s_maxCallDepth);
    EXPECT_GE(LogCount("呼び出しの入れ子が深すぎます。"), 1);
    // Every level returns once the innermost call fails.
    EXPECT_EQ(Status(), EStatus::Exit);
}

TEST_F(COrvintaRun, SecretParametersAreMaskedInTraceAndErrors) {
    // Debug level 3 turns on the per-tag trace that the log assertions read.
    CDynamicVariables::Instance().SetValue("ini.DebugLevel", int32_t(3));
    m_files["main.iet"] = "[unison pass=$t.p]\n[nosuch pass=hunter2 user=bob]\n"
                          "[var name=t.sig system=hmac_sha1_base64 key=hunter2 data=x]\n[nosuch key=visible]\n";
    ASSERT_FALSE(m_engine->Reset(false));
    // The secret is placed in t.p after Reset and before the first Step, so [unison] evaluates
    // pass from a variable rather than from literal text.
    m_engine->GetVariables().SetString("t.p", "hunter2");
    Run(1);
    EXPECT_EQ(m_log.find("hunter2"), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("pass=\"****\""), std::string::npos) << m_log;
    EXPECT_NE(m_log.find("user=\"bob\""), std::string::npos) << m_log;
    // A parameter named key is only secret where it is the HMAC key.
    EXPECT_NE(m_log.find("key=\"visible\""), std::string::npos) << m_log;
}

// The function name reaches the engine only as an expression. The key is masked both as literal
// text and when it comes from $t.k, where the trace would otherwise show the evaluated value too.
TEST_F(COrvintaRun, TheHmacKeyIsMaskedWhenTheFunctionNameIsAnExpression) {
    CDynamicVariables::Instance().SetValue("ini.DebugLevel", int32_t(3));
    m_files["main.iet"] = "[var name=t.fn data=hmac_sha1_base64]\n"
                          "[var name=t.sig system=$t.fn key=hunter2hunter2hunter2 message=x]\n"
                          "[var name=t.sig2 system=$t.fn key=$t.k message=x]\n";
    ASSERT_FALSE(m_engine->Reset(false));
    m_engine->GetVariables().SetString("t.k", "hunter2hunter2hunter2");
    Run(1);
    // A non-empty signature shows that the HMAC really ran with the masked key.
    EXPECT_NE(Var("t.sig"), "");
    EXPECT_EQ(m_log.find("hunter2"), std::string::npos) << m_log;
    EXPECT_EQ(LogCount("key=\"****\""), 2) << m_log;
}

TEST_F(COrvintaRun, DeepRecursionKeepsLogLinesShort) {
    CDynamicVariables::Instance().SetValue("ini.DebugLevel", int32_t(3));
    // The recursion goes 200 levels deep, well past s_maxIndentLevels, so the trace indentation
    // must stop growing at the cap.
    m_files["macro.iet"] = "*recurse\n[if estimate=$t.n<200]\n[var name=t.n data=$t.n+1]\n[recurse]\n[/if]\n"
                           "[return]\n";
    m_files["main.iet"] = "[var name=t.n data=0]\n[recurse]\n";
    Boot();
    ASSERT_EQ(Var("t.n"), "200");
    size_t longest = 0;
    // Each pass measures one line. The last line, if it has no trailing newline, ends at
    // m_log.size().
    for (size_t start = 0, end; start < m_log.size(); start = end + 1) {
        end = m_log.find('\n', start);
        if (end == std::string::npos)
            end = m_log.size();
        longest = std::max(longest, end - start);
    }
    // 64 levels of indentation, the depth as a number and the traced tag; 200 levels would be 400 spaces.
    EXPECT_LT(longest, 2 * COrvinta::s_maxIndentLevels + 100) << m_log.substr(m_log.size() - 600);
    // At depth 200 the capped indentation is followed by the depth in brackets.
    EXPECT_NE(m_log.find(std::string(2 * COrvinta::s_maxIndentLevels, ' ') + "[200] "), std::string::npos);
    // Up to the cap the indentation still shows the depth.
    EXPECT_NE(m_log.find("\n" + std::string(2 * 5, ' ') + "macro.iet("), std::string::npos);
}

TEST_F(COrvintaRun, AnExceptionFromAHandlerIsReportedAndTheScenarioGoesOn) {
    // The handler throws a std::exception for kind=std and a plain int otherwise, which exercises
    // both catch paths in the engine.
    m_engine->GetTagTable().Add("throws", [](const CScriptBlock& block, bool) {
        if (block.GetParameter("kind") == "std")
            throw std::runtime_error("broken handler");
        throw 42;
    });
    m_files["main.iet"] = "[throws kind=std]\n[throws kind=other]\n[var name=t.after data=1]\n[stop]\n";
    Boot();
    EXPECT_EQ(Var("t.after"), "1");
    EXPECT_EQ(Status(), EStatus::Stopped);
    // For a std::exception, its what() text is appended after the message. For any other thrown
    // value, the line ends at the message.
    EXPECT_EQ(LogCount("main.iet(1): [throws kind=\"std\"] タグの処理中にエラーが発生しました。 broken handler\n"), 1)
        << m_log;
    EXPECT_EQ(LogCount("main.iet(2): [throws kind=\"other\"] タグの処理中にエラーが発生しました。\n"), 1) << m_log;
}

TEST_F(COrvintaRun, LeavingTheRightClickSubroutineReturnsToTheScenario) {
    struct Case {
        const char* name;
        const char* rclick;
    };
    // `exec command=rclick` inside the subroutine leaves it: the calls made inside are undone, the leave path runs
    // in the subroutine's frame and its `return` goes back to the stopped scenario.
    const Case cases[] = {
        {"leave from the subroutine itself", "[var name=t.inside data=1]\n[exec command=rclick]\n[stop]\n"
                                             "*leave\n[var name=t.left data=1]\n[return]\n"},
        {"leave from a call inside it", "[var name=t.inside data=1]\n[call label=menu]\n[var name=t.wrong data=1]\n"
                                        "*menu\n[exec command=rclick]\n[stop]\n"
                                        "*leave\n[var name=t.left data=1]\n[return]\n"},
    };
    for (const Case& c : cases) {
        m_files["rclick.iet"] = c.rclick;
        m_files["main.iet"] = "[exec command=rclick]\n[stop]\n[var name=t.resumed data=1]\n[stop]\n";
        // Variables persist across iterations on the same engine, so each case starts from empty
        // values.
        for (const char* name : {"t.inside", "t.left", "t.wrong", "t.resumed"})
            m_engine->GetVariables().SetString(name, "");
        m_engine->DebugReload(false); // the script cache would keep the previous case's files
        Boot(6);
        EXPECT_EQ(Var("t.inside"), "1") << c.name;
        EXPECT_EQ(Var("t.left"), "1") << c.name;
        EXPECT_EQ(Var("t.wrong"), "") << c.name;
        EXPECT_EQ(Status(), EStatus::Stopped) << c.name;
        EXPECT_FALSE(m_engine->IsRightClickActive()) << c.name;
        EXPECT_TRUE(m_engine->GetCallStack().empty()) << c.name;
        EXPECT_EQ(m_engine->GetCaret().GetFile(), "main.iet") << c.name;
        // Indexes are zero-based: past [exec] and the first [stop]. The return resumed main right
        // after the rclick, and that [stop] then ran.
        EXPECT_EQ(m_engine->GetCaret().GetIndex(), 2) << c.name;
    }
}

TEST_F(COrvintaRun, TagTraceShowsExpressionsAndIndentsByCallDepth) {
    CDynamicVariables::Instance().SetValue("ini.DebugLevel", int32_t(3));
    m_files["main.iet"] = "[var name=t.a data=2]\n[call label=sub]\n[exit]\n*sub\n[var name=t.b data=$t.a+1]\n"
                          "[return]\n";
    Boot();
    // Parameters are traced in a fixed order rather than the script's (data before name), and each
    // value is quoted.
    EXPECT_EQ(LogCount("main.iet(1): [var data=\"2\" name=\"t.a\"]\n"), 1) << m_log;
    // An expression is shown with its evaluated value in parentheses. Call depth 1 adds two spaces
    // of indentation after the newline.
    EXPECT_EQ(LogCount("\n  main.iet(5): [var data=\"$t.a+1\"(3) name=\"t.b\"]\n"), 1) << m_log;
}

TEST_F(COrvintaRun, StatusesFollowSetAndRestoreAndHaltedIsFinal) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    // RestoreStatus goes back to the status held before the last SetStatus, here Stopped.
    m_engine->SetStatus(EStatus::Hidden);
    EXPECT_EQ(Status(), EStatus::Hidden);
    m_engine->RestoreStatus();
    EXPECT_EQ(Status(), EStatus::Stopped);
    // Once Halted, the status is final: later SetStatus calls are ignored, and Step leaves it
    // unchanged.
    m_engine->SetStatus(EStatus::Halted);
    m_engine->SetStatus(EStatus::Running);
    EXPECT_EQ(Status(), EStatus::Halted);
    Run(2);
    EXPECT_EQ(Status(), EStatus::Halted);
}

TEST_F(COrvintaRun, DebugReloadRereadsScriptsAndKeepsTheIndex) {
    m_files["main.iet"] = "[var name=t.a data=old]\n[stop]\n[var name=t.b data=old]\n";
    Boot();
    EXPECT_EQ(Var("t.a"), "old");
    m_files["main.iet"] = "[var name=t.a data=new]\n[stop]\n[var name=t.b data=new]\n";
    // Reloading swaps in the new text but keeps the caret at index 2, just past [stop]. Resuming
    // therefore runs the new t.b line, while t.a keeps the value from the old text.
    m_engine->DebugReload(false);
    m_engine->SetStatus(EStatus::Running);
    Run(1);
    EXPECT_EQ(Var("t.a"), "old");
    EXPECT_EQ(Var("t.b"), "new");
}

TEST_F(COrvintaRun, PostedCallbacksRunOnceAtTheNextFrame) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    int calls = 0;
    m_engine->Post([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    // The callback runs during the first Step after Post, and the second Step does not run it
    // again.
    Run(2);
    EXPECT_EQ(calls, 1);
}

TEST_F(COrvintaRun, MissingBootScriptFailsReset) {
    // With no files at all the boot script cannot be read. Reset returns true on failure, which is
    // why the other tests ASSERT_FALSE it.
    EXPECT_TRUE(m_engine->Reset(false));
}

TEST_F(COrvintaRun, ResetSetsSystemVariables) {
    m_files["main.iet"] = "[stop]\n";
    Boot();
    EXPECT_EQ(m_engine->GetVariables().GetInt("s.engineversion"), 2879);
    EXPECT_EQ(m_engine->GetVariables().GetInt("s.automodewait"), 1000);
    // "Www Mmm dd hh:mm:ss yyyy", the weekday matching the date.
    std::string date = Var("s.builddate");
    ASSERT_EQ(date.size(), 24u) << date;
    std::tm tm{};
    // Adding 4 skips the weekday and its space, so the date is parsed from the month onward.
    ASSERT_NE(strptime(date.c_str() + 4, "%b %d %H:%M:%S %Y", &tm), nullptr) << date;
    // mktime normalizes tm and fills tm_wday, which the weekday prefix is then checked against.
    std::mktime(&tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(date.substr(0, 3), days[tm.tm_wday]) << date;
}

// ---------------------------------------------------------------------------------------------------------------
// Loading

class CRecordingLua final : public ILuaHost {
public:
    // Every chunk is recorded. A chunk containing "error" returns "boom" as its error text, and
    // any other chunk succeeds with nullopt.
    std::optional<std::string> RunChunk(const std::string& script, const std::string&) override {
        m_chunks.push_back(script);
        if (script.find("error") != std::string::npos)
            return std::string("boom");
        return std::nullopt;
    }
    std::optional<std::string> CallHandler(const std::string&) override { return std::nullopt; }
    bool HasTagFilter() const override { return false; }
    CFilterResult TagFilter(const CScriptBlock&) override { return {}; }
    bool HasLogFilter() const override { return false; }
    CFilterResult LogFilter(const std::string&) override { return {}; }
    std::vector<std::string> m_chunks;
};

// lib.iet is called twice but loaded once. Its two [lua] blocks therefore run once, at load, while
// the var line runs on each call, which makes t.n equal 2.
TEST_F(COrvintaRun, LuaBlocksRunAtLoadTimeOnlyOnce) {
    auto lua = std::make_shared<CRecordingLua>();
    COrvinta::CSubsystems subsystems;
    subsystems.m_lua = lua;
    // This replaces the fixture's engine, so the file reader and log sink must be installed again.
    // The new subsystems carry no scripted input.
    m_engine = std::make_unique<COrvinta>(std::move(subsystems));
    m_engine->SetFileReader([this](const std::string& name, std::string& content) {
        auto it = m_files.find(name);
        // The comma expression assigns the content and then yields true, but only when the name
        // was found.
        return it != m_files.end() && (content = it->second, true);
    });
    m_engine->SetLogSink([this](std::string_view line) { m_log += line; });
    m_files["main.iet"] = "[call file=lib.iet][call file=lib.iet][stop]\n";
    m_files["lib.iet"] = "[lua]x = 1[/lua]\n[lua]error()[/lua]\n[var name=t.n data=$t.n+1]\n";
    Boot();
    EXPECT_EQ(lua->m_chunks.size(), 2u);
    EXPECT_EQ(Var("t.n"), "2");
    // A failing Lua chunk is reported with its file and line and a [Lua] prefix.
    EXPECT_EQ(LogCount("lib.iet(2): [Lua] boom"), 1) << m_log;
}

TEST_F(COrvintaRun, PrecompiledScriptsLoadLikeText) {
    CScriptBlock setA("var", {{"name", "t.a"}, {"data", "1"}}, 1);
    CScriptBlock jump("jump", {{"label", "there"}}, 2);
    CScriptBlock skipped("var", {{"name", "t.skipped"}, {"data", "1"}}, 3);
    CScriptBlock setB("var", {{"name", "t.b"}, {"data", "$t.a+1"}}, 5);
    // Label indexes count blocks from zero, so "there" at 3 is setB. The line numbers 1, 2, 3 and
    // 5 serve only for reporting.
    m_files["main.iet"] = CPrecompiledScript::Write({setA, jump, skipped, setB}, {{"there", 3}});
    Boot();
    EXPECT_EQ(Var("t.b"), "2");
    EXPECT_EQ(Var("t.skipped"), "");
}

} // namespace orvinta::test
