// Runs game folders through the headless runner and checks exit status, log and written files.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CPrecompiledScript.h"
#include "fs/CPackWriter.h"

namespace orvinta {

namespace {

namespace fs = std::filesystem;
namespace shot = orvinta::shot;

// Result of one headless run: m_exit starts at -1 and is overwritten through the pointer handed to
// RunHeadless, and m_log holds the text RunHeadless returns.
struct CRun {
    int m_exit = -1;
    std::string m_log; // stderr
};

class Scenario : public ::testing::Test {
protected:
    // A fresh copy of games/<name> for this test.
    static fs::path Prepare(const std::string& name) { return shot::CopyGame(name, SCENARIO_GAMES); }

    // The options string goes to the runner unchanged, so each test picks its frame count and
    // other switches here.
    static CRun Run(const fs::path& game, const std::string& options) {
        CRun run;
        run.m_log = shot::RunHeadless(game, options, &run.m_exit);
        return run;
    }

    static int Count(const std::string& log, const std::string& text) { return shot::Count(log, text); }

    // Reads in binary mode so bytes are compared exactly, with no newline translation; a file that
    // cannot be opened yields an empty string rather than an error.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Each expected log line is matched with an exact count, so a macro that ran three times or a
// skipped line that appeared even once both fail the test.
TEST_F(Scenario, ControlFlowJumpsCallsMacrosLoopsAndIndirection) {
    CRun run = Run(Prepare("flow"), "-frames 10");
    EXPECT_EQ(run.m_exit, 0) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "main.iet(4): 5\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "  sub.iet(2): in-sub\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "  macro.iet(3): hello alice\n"), 2) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "main.iet(16): loops=6\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "main.iet(17): [nosuchtag] 未知のタグ、または未定義のマクロです。\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "after-unknown"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "skipped"), 0) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "not-reached"), 0) << run.m_log;
}

TEST_F(Scenario, FixedClockTimedWaitEndsAfterExactlyOneSecond) {
    fs::path game = Prepare("waits");
    // Frame k runs at 1 + k * 1000/60 ms: frame 60 is the deadline itself, frame 61 is past it.
    CRun early = Run(game, "-frames 61");
    EXPECT_EQ(early.m_exit, 0) << early.m_log;
    EXPECT_EQ(Count(early.m_log, "start"), 1) << early.m_log;
    EXPECT_EQ(Count(early.m_log, "waited"), 0) << early.m_log;
    // Sixty-two frames include frame 61, the first one past the deadline, so only this run reaches
    // the line that prints "waited".
    CRun late = Run(game, "-frames 62");
    EXPECT_EQ(Count(late.m_log, "main.iet(4): waited\n"), 1) << late.m_log;
}

TEST_F(Scenario, PrecompiledBootScript) {
    fs::path game = Prepare("osb");
    // Block 0 jumps to label "go", which the label table below maps to index 2, so the "skipped"
    // print never runs; t.a = 21 then gives "osb 42" from the block whose last argument is 4.
    std::vector<CScriptBlock> blocks = {
        CScriptBlock("jump", {{"label", "go"}}, 1),
        CScriptBlock("debugprint", {{"level", "1"}, {"data", "skipped"}}, 2),
        CScriptBlock("var", {{"name", "t.a"}, {"data", "21"}}, 3),
        CScriptBlock("debugprint", {{"level", "1"}, {"data", "$'osb ' + (t.a * 2)"}}, 4),
    };
    // Overwrites the copied game's text boot script with the precompiled form, so the runner must
    // boot from the precompiled data.
    std::ofstream(game / "main.iet", std::ios::binary) << CPrecompiledScript::Write(blocks, {{"go", 2}});
    CRun run = Run(game, "-frames 5");
    EXPECT_EQ(run.m_exit, 0) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "main.iet(4): osb 42\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "skipped"), 0) << run.m_log;
}

TEST_F(Scenario, FileCopyOutOfThePack) {
    fs::path game = Prepare("pack");
    const std::string note = "packed note\n";
    // The note uses a backslash path inside the pack, while the script copies it with forward
    // slashes; the second source gets its data at the assign below.
    std::vector<CPackWriter::SSource> sources = {
        {"data\\note.txt", "", std::vector<uint8_t>(note.begin(), note.end())},
        {"packed.iet", "", {}},
    };
    const std::string packed = "[debugprint level=1 data=from-pack]\n";
    sources[1].data.assign(packed.begin(), packed.end());
    std::string error;
    // The pack is written into the game folder as root.pfs; on failure the writer's message is
    // shown with the assertion.
    ASSERT_TRUE(CPackWriter::WriteFile((game / "root.pfs").string(), sources, {}, error)) << error;

    CRun run = Run(game, "-frames 5");
    EXPECT_EQ(run.m_exit, 0) << run.m_log;
    // The copied file must equal the packed bytes exactly, trailing newline included.
    EXPECT_EQ(ReadFile(game / "out" / "note.txt"), note);
    EXPECT_EQ(Count(run.m_log, "main.iet(3): [file command=\"copy\" dst=\"out/missing.txt\" src=\"data/missing.txt\"] "
                               "ファイルが見つかりません。\n"),
              1)
        << run.m_log;
    EXPECT_EQ(Count(run.m_log, "書き込み先ファイルが作成できません。"), 1) << run.m_log;
    // One destination could not be created, and nothing may appear above the game folder.
    EXPECT_FALSE(fs::exists(game.parent_path() / "escape.txt"));
    EXPECT_EQ(Count(run.m_log, "  packed.iet(1): from-pack\n"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "main.iet(6): done\n"), 1) << run.m_log;
}

TEST_F(Scenario, MissingBootScriptGivesTheBootFailureReport) {
    CRun run = Run(Prepare("missing_boot"), "-frames 5");
    EXPECT_NE(run.m_exit, 0);
    EXPECT_EQ(Count(run.m_log, "起動スクリプトの読み込みに失敗しました。"), 1) << run.m_log;
    EXPECT_EQ(Count(run.m_log, "起動スクリプトパス: main.iet"), 1) << run.m_log;
}

TEST_F(Scenario, CallNativeResultsAndFailures) {
    fs::path game = Prepare("native");
    // The prebuilt modules are copied next to the game, where the script's callnative finds them.
    for (const char* module : {"echo.so", "nodelete.so"})
        fs::copy_file(fs::path(SCENARIO_MODULES) / module, game / module);
    CRun run = Run(game, "-frames 5");
    EXPECT_EQ(run.m_exit, 0) << run.m_log;
    // Only a and b receive echo results; every other call leaves its variable empty.
    EXPECT_EQ(Count(run.m_log, "a=echo:hi b=echo:x c= d= e= f= g= h= i=.\n"), 1) << run.m_log;
    // Reported: the result without Delete, the missing module, the refused path, the missing function and the two
    // C library functions reached through the module's dependencies, which never ran.
    EXPECT_EQ(Count(run.m_log, "ネイティブモジュールの関数を呼び出せません。"), 6) << run.m_log;
    // The file one of the unreachable library functions would have made must not exist.
    EXPECT_FALSE(fs::exists(game / "linked.txt"));
}

TEST_F(Scenario, DebugModeOffWritesNothing) {
    CRun run = Run(Prepare("quiet"), "-frames 5");
    EXPECT_EQ(run.m_exit, 0);
    // With debug mode off, stderr must be completely empty, not just free of errors.
    EXPECT_EQ(run.m_log, "");
}

TEST_F(Scenario, BadRunnerOptionsAreRefused) {
    fs::path game = Prepare("quiet");
    // Each malformed option must stop the runner with a non-zero exit and a message starting with
    // "orvinta: -".
    for (const char* options : {"-frames ten", "-clock sundial"}) {
        CRun run = Run(game, options);
        EXPECT_NE(run.m_exit, 0) << options;
        EXPECT_NE(run.m_log.find("orvinta: -"), std::string::npos) << options << run.m_log;
    }
}

} // namespace

} // namespace orvinta
