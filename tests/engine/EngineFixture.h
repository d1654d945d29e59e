#pragma once
// An engine over in-memory script files, with the log captured and a virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/CDynamicVariables.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"

namespace orvinta::test {

// Input whose roles the test triggers for one frame.
class CScriptedInput final : public IInputQuery {
public:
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
    // The role is triggered during the next Step.
    void Trigger(int role) { m_next.push_back(role); }

private:
    std::vector<int> m_now, m_next;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextMode(Sjis);
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Boot", std::string("main.iet"));
        config.SetValue("ini.DebugMode", int32_t(1));
        config.SetValue("ini.DebugLevel", int32_t(1));
        m_input = std::make_shared<CScriptedInput>();
        COrvinta::CSubsystems subsystems;
        subsystems.m_input = m_input;
        m_engine = std::make_unique<COrvinta>(std::move(subsystems));
        m_engine->SetFileReader([this](const std::string& name, std::string& content) {
            auto it = m_files.find(name);
            if (it == m_files.end())
                return false;
            content = it->second;
            return true;
        });
        m_engine->SetLogSink([this](std::string_view line) { m_log += line; });
    }

    void TearDown() override {
        m_engine.reset();
        CDynamicVariables::Destroy();
    }

    // Loads main.iet and runs `frames` frames of the virtual clock (16 or 17 ms each).
    void Boot(int frames = 1) {
        ASSERT_FALSE(m_engine->Reset(false));
        Run(frames);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            m_engine->Step(m_now);
            m_now += 1000 / 60;
        }
    }

    std::string Var(const std::string& name) { return m_engine->GetVariables().GetString(name); }
    EStatus Status() const { return m_engine->GetStatus(); }
    // Number of times `text` occurs in the captured log.
    int LogCount(const std::string& text) const {
        int n = 0;
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }

    std::map<std::string, std::string> m_files;
    std::string m_log;
    uint32_t m_now = 1000;
    std::shared_ptr<CScriptedInput> m_input;
    std::unique_ptr<COrvinta> m_engine;
};

} // namespace orvinta::test
