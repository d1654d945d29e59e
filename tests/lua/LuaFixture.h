/*
 * Gives Lua tests a COrvinta engine built around a real CLua host, a save-data stub that counts
 * calls and an input stub driven by roles. SetUp writes boot and debug settings into the
 * CDynamicVariables singleton before building the engine. Scripts come from m_files and log lines
 * go into m_log. Tests fill m_files, call Boot, then advance frames with Run and inspect the
 * results through Lua, Eval, Var, Status and LogCount. TearDown releases the engine, then its Lua
 * host, and destroys the singleton last.
 */
#pragma once
// An engine with the real Lua host over in-memory script files, the log captured (UTF-8) and a virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/CDynamicVariables.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "lua/CLua.h"

namespace orvinta::test {

// Save data that counts what the engine asks of it.
class CCountingSaveData final : public ISaveData {
public:
    void LoadPersistent() override {}
    // The flag is ignored, so m_persistent counts every SavePersistent call; SaveState likewise
    // counts calls whatever name it is given.
    void SavePersistent(bool) override { ++m_persistent; }
    void SaveState(const std::string&) override { ++m_states; }
    void ResetGameState() override {}
    int m_persistent = 0;
    int m_states = 0;
};

// Input whose roles the test triggers for one frame.
class CRoleInput final : public IInputQuery {
public:
    // Roles queued by Trigger since the last Update become the current frame's roles and the queue
    // empties, so a role triggered once is seen for exactly one Update.
    void Update(uint32_t) override {
        m_now = m_next;
        m_next.clear();
    }
    bool IsTriggered(int role) const override {
        for (int r : m_now)
            if (r == role)
                return true;
        return false;
    }
    bool IsControlSkipHeld() const override { return false; }
    void ResetState() override {}
    void Trigger(int role) { m_next.push_back(role); }

private:
    std::vector<int> m_now, m_next;
};

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextMode(Sjis);
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Boot", std::string("main.iet"));
        config.SetValue("ini.DebugMode", int32_t(1));
        config.SetValue("ini.DebugLevel", int32_t(1));
        m_lua = std::make_shared<CLua>();
        m_save = std::make_shared<CCountingSaveData>();
        m_input = std::make_shared<CRoleInput>();
        COrvinta::CSubsystems subsystems;
        subsystems.m_lua = m_lua;
        subsystems.m_saveData = m_save;
        subsystems.m_input = m_input;
        m_engine = std::make_unique<COrvinta>(std::move(subsystems));
        // The host is attached only once the engine exists, because the engine is constructed from
        // the subsystems that already hold the host.
        m_lua->Attach(*m_engine);
        // Names missing from m_files make the reader return false; otherwise the stored text is
        // copied into content.
        m_engine->SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_files.find(name);
            if (it == m_files.end())
                return false;
            content = it->second;
            return true;
        });
        // Lines are appended with no separator added, so LogCount searches the text exactly as the
        // engine emitted it.
        m_engine->SetLogSink([this](std::string_view line) { m_log += line; });
    }

    void TearDown() override {
        m_engine.reset();
        m_lua.reset();
        CDynamicVariables::Destroy();
    }

    // Loads main.iet and runs `frames` frames.
    void Boot(int frames = 1) {
        // Reset returns false on success; a failed ASSERT returns from Boot, so no frames run.
        ASSERT_FALSE(m_engine->Reset(false));
        Run(frames);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            m_engine->Step(m_now);
            // 1000 / 60 is integer 16, so 60 frames advance the clock by 960, not 1000.
            m_now += 1000 / 60;
        }
    }
    // Runs Lua code directly; fails the test on a Lua error.
    void Lua(const std::string& code) {
        auto error = m_lua->RunChunk(code, "test");
        // The streamed message is evaluated only when the assertion fails, so the error is
        // dereferenced only when it is set.
        ASSERT_FALSE(error) << *error;
    }
    // A Lua expression evaluated inside a function called with the engine object `e` and converted with tostring;
    // "error: ..." when the call fails.
    std::string Eval(const std::string& expression) {
        // The doubled parentheses cut a multi-value expression down to its first value. __eval
        // stores the tostring result in the global __result, and __fetch copies it into the engine
        // variable t.__result with a var tag, so C++ reads it back through the engine. Example: "1
        // + 1" yields "2".
        if (auto error = m_lua->RunChunk("function __eval(e) __result = tostring((" + expression + ")) end", "test"))
            return "error: " + *error;
        if (auto error = m_lua->CallHandler("__eval"))
            return "error: " + *error;
        if (auto error = m_lua->RunChunk("function __fetch(e) e:tag{'var', name='t.__result', data=__result} end",
                                         "test"))
            return "error: " + *error;
        // Cleared first, so a var tag that does not set the variable yields "" instead of a
        // previous Eval's value.
        m_engine->GetVariables().SetString("t.__result", "");
        if (auto error = m_lua->CallHandler("__fetch"))
            return "error: " + *error;
        return m_engine->GetVariables().GetString("t.__result");
    }

    std::string Var(const std::string& name) { return m_engine->GetVariables().GetString(name); }
    EStatus Status() const { return m_engine->GetStatus(); }
    int LogCount(const std::string& text) const {
        int n = 0;
        // The search resumes one character past each match, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }

    std::map<std::string, std::string> m_files;
    std::string m_log;
    uint32_t m_now = 1000;
    std::shared_ptr<CLua> m_lua;
    std::shared_ptr<CCountingSaveData> m_save;
    std::shared_ptr<CRoleInput> m_input;
    std::unique_ptr<COrvinta> m_engine;
};

} // namespace orvinta::test
