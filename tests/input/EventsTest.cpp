// Play modes and events of the engine driven through the real input front end: the device state a window would
// write, sampled each Step. Scenarios are in-memory files; the clock advances 16 ms per frame.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "config/CDynamicVariables.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "input/CInputFrontEnd.h"
#include "input/InputTags.h"

namespace orvinta {
namespace {

// Sound-effect channels whose playing state the test sets.
class CFakeSound final : public ISoundChannels {
public:
    void Update(uint32_t) override {}
    std::optional<CChannelInfo> FindChannel(const std::string& name) const override {
        auto it = m_channels.find(name);
        if (it == m_channels.end())
            return std::nullopt;
        return CChannelInfo{it->second, 1};
    }
    bool IsPlaying(int id) const override { return m_playing.count(id) != 0; }
    std::map<std::string, int> m_channels{{"voice", 1}, {"se", 2}};
    std::set<int> m_playing;
};

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTextMode(Utf8);
        CDynamicVariables& config = CDynamicVariables::Instance();
        config.SetValue("ini.Boot", std::string("main.iet"));
        config.SetValue("ini.DebugMode", int32_t(1));
        config.SetValue("ini.DebugLevel", int32_t(1));
        m_input = std::make_shared<CInputFrontEnd>();
        m_input->GetDevices().SetClientSize(640, 480);
        m_input->GetDevices().SetCursor(10, 10);
        m_sound = std::make_shared<CFakeSound>();
        COrvinta::CSubsystems subsystems;
        subsystems.m_input = m_input;
        subsystems.m_sound = m_sound;
        m_engine = std::make_unique<COrvinta>(std::move(subsystems));
        RegisterInputTags(m_engine->GetTagTable(), *m_engine, *m_input);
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
    void Boot(const std::string& main) {
        m_files["main.iet"] = main;
        ASSERT_FALSE(m_engine->Reset(false));
        Frame();
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            m_engine->Step(m_now);
            m_now += 16;
        }
    }
    // Presses the key in the next frame and releases it in the one after.
    void Tap(int vk) {
        m_input->GetDevices().SetKey(vk, true);
        Frame();
        m_input->GetDevices().SetKey(vk, false);
        Frame();
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (size_t p = m_log.find(text); p != std::string::npos; p = m_log.find(text, p + 1))
            ++n;
        return n;
    }
    int Var(const char* name) { return m_engine->GetVariables().GetInt(name); }

    std::map<std::string, std::string> m_files;
    std::string m_log;
    uint32_t m_now = 1000;
    std::shared_ptr<CInputFrontEnd> m_input;
    std::shared_ptr<CFakeSound> m_sound;
    std::unique_ptr<COrvinta> m_engine;
};

TEST_F(EventsTest, AutomodeWaitsForSynchronisedChannelsPastItsDeadline) {
    Boot("[automode allow=1 syncse=voice,se]\n[var name=s.automodewait data=100]\n"
         "[debugprint level=1 data=a]\n[@]\n[debugprint level=1 data=b]\n[stop]\n");
    m_sound->m_playing = {2};
    Tap(65); // A: automode on
    EXPECT_EQ(Var("s.status.automode"), 1);
    Frame(20); // 320 ms: the 100 ms deadline has long passed
    EXPECT_EQ(Count("b\n"), 0) << m_log;
    m_sound->m_playing.clear();
    Frame();
    EXPECT_EQ(Count("b\n"), 1) << m_log;
}

TEST_F(EventsTest, AutomodeNotAllowedIgnoresItsKeyButExecTurnsItOn) {
    Boot("[automode allow=0]\n[@]\n[exec command=automode]\n[@]\n");
    Tap(65);
    EXPECT_FALSE(m_engine->IsAutomode());
    Tap(13);
    EXPECT_TRUE(m_engine->IsAutomode());
    // Any key stops automode (stop by click).
    Tap(32);
    EXPECT_FALSE(m_engine->IsAutomode());
}

TEST_F(EventsTest, KeyBindingsDecideOnceAndRepeatWhileHeld) {
    Boot("[setonpush key=66 label=b]\n[setonpush key=67 keyrepeat=1 label=c]\n*wait\n[stop]\n"
         "*b\n[debugprint level=1 data=bee]\n[jump label=wait]\n*c\n[debugprint level=1 data=cee]\n[jump label=wait]\n");
    m_input->GetDevices().SetKey(66, true);
    m_input->GetDevices().SetKey(67, true);
    Frame(40); // 640 ms held: past the 500 ms repeat delay
    EXPECT_EQ(Count("bee"), 1) << m_log;
    // The repeat binding answers again once the key repeats (a dispatch ends its frame, and the handler runs in the
    // next, so it answers every other frame).
    EXPECT_GE(Count("cee"), 3) << m_log;
    m_input->GetDevices().SetKey(66, false);
    m_input->GetDevices().SetKey(67, false);
    Frame();
    m_files.clear();
    m_engine->GetEvents().UnbindKey(66);
    Tap(66);
    EXPECT_EQ(Count("bee"), 1) << m_log;
}

TEST_F(EventsTest, HideRoleHidesAndShowRoleRestoresWithTheModeEvents) {
    Boot("[hide allow=1]\n[setonhidein handler=debugprint level=1 data=hidein]\n"
         "[setonhideout handler=debugprint level=1 data=hideout]\n[@]\n[debugprint level=1 data=next]\n[stop]\n");
    Tap(32);
    EXPECT_EQ(m_engine->GetStatus(), EStatus::Hidden);
    Tap(1); // shows the window again; the click wait goes on only with the next click
    EXPECT_EQ(m_engine->GetStatus(), EStatus::ClickWait);
    EXPECT_EQ(Count("next"), 0) << m_log;
    Tap(1);
    EXPECT_EQ(Count("next"), 1) << m_log;
}

TEST_F(EventsTest, HideRequestBypassesTheSettingAtTheNextClickWait) {
    Boot("[exec command=hide]\n[wait time=50]\n[@]\n");
    Frame(10);
    EXPECT_EQ(m_engine->GetStatus(), EStatus::Hidden);
}

TEST_F(EventsTest, WindowButtonBlocksAndTheAvoidPolicy) {
    Boot("[avoid file=privacy windowbutton=0]\n[setonwindowbutton button=0 label=closing]\n[stop]\n"
         "*closing\n[debugprint level=1 data=\"$'button ' + s.status.windowbutton\"]\n[stop]\n");
    EXPECT_TRUE(m_engine->OnWindowButton(0));
    Frame();
    EXPECT_EQ(Count("button 0"), 1) << m_log;
    // Maximise has no block of its own and there is no default block: the window acts.
    EXPECT_FALSE(m_engine->OnWindowButton(1));
    // Avoid on (role 15 has no keys by default; the engine's setter) with policy 0 swallows the close.
    m_engine->GetEvents().SetAvoid(*m_engine, true);
    EXPECT_EQ(Var("s.status.avoid"), 1);
    EXPECT_TRUE(m_engine->OnWindowButton(0));
    Frame();
    EXPECT_EQ(Count("button 0"), 1) << m_log;
    m_engine->GetEvents().SetAvoidPolicy(2); // avoid ends and the block runs
    EXPECT_TRUE(m_engine->OnWindowButton(0));
    Frame();
    EXPECT_EQ(Var("s.status.avoid"), 0);
    EXPECT_EQ(Count("button 0"), 2) << m_log;
}

TEST_F(EventsTest, LayerEventsTakeOneClickPerFrameAndWaitOutTheBacklog) {
    Boot("[stop]\n*a\n[debugprint level=1 data=first]\n[stop]\n*b\n[debugprint level=1 data=second]\n[stop]\n");
    const CScriptBlock a("setonclick", {{"label", "a"}, {"file", "main.iet"}});
    const CScriptBlock b("setonclick", {{"label", "b"}, {"file", "main.iet"}});
    m_engine->OnLayerEvent(0, false, a);
    m_engine->OnLayerEvent(0, false, b); // the same frame, no penetration: dropped
    Frame();
    EXPECT_EQ(Count("first"), 1) << m_log;
    EXPECT_EQ(Count("second"), 0) << m_log;
    // During a temporary status the event waits until the status ends.
    m_engine->SetStatus(EStatus::Backlog);
    m_engine->OnLayerEvent(0, true, b);
    Frame();
    EXPECT_EQ(Count("second"), 0) << m_log;
    m_engine->RestoreStatus();
    Frame();
    EXPECT_EQ(Count("second"), 1) << m_log;
}

TEST_F(EventsTest, RightClickSubroutineIsNotStartedFromItsOwnFile) {
    m_files["rclick.iet"] = "[debugprint level=1 data=menu]\n[@]\n*leave\n[debugprint level=1 data=left]\n[return]\n";
    Boot("[rclick allow=1]\n[@]\n[debugprint level=1 data=done]\n");
    Tap(2);
    EXPECT_EQ(Count("menu"), 1) << m_log;
    Tap(27); // Esc is role 2: leave
    EXPECT_EQ(Count("left"), 1) << m_log;
    EXPECT_EQ(Count("menu"), 1) << m_log; // not started again by the same press
    Tap(2);
    EXPECT_EQ(Count("menu"), 2) << m_log;
}

TEST_F(EventsTest, ResetClearsBindingsAndDisallowsHideAndRightClick) {
    Boot("[hide allow=1]\n[rclick allow=1]\n[setonpush key=66 label=x]\n[stop]\n");
    EXPECT_TRUE(m_engine->GetEvents().IsHideAllowed());
    EXPECT_EQ(m_engine->GetEvents().GetKeyBindingCount(), 1u);
    ASSERT_FALSE(m_engine->Reset(true));
    EXPECT_FALSE(m_engine->GetEvents().IsHideAllowed());
    EXPECT_FALSE(m_engine->IsRightClickAllowed());
    EXPECT_EQ(m_engine->GetEvents().GetKeyBindingCount(), 0u);
}

TEST_F(EventsTest, KeyconfigRebindsAndReportsWhatItCannotBind) {
    Boot("[keyconfig keys=1]\n[keyconfig role=0 keys=2,38,abc,320,-1,256]\n[keyconfig role=3]\n[@]\n"
         "[debugprint level=1 data=advanced]\n[stop]\n");
    EXPECT_EQ(Count("[keyconfig keys=\"1\"] roleパラメータが必要です。"), 1) << m_log;
    EXPECT_EQ(Count("パラメータが不正です。"), 3) << m_log; // abc, 320 and -1
    const COrvintaKeyConfig& keys = m_input->GetKeyConfig();
    EXPECT_EQ(keys.GetRoleKeys().at(0), (std::set<int32_t>{2, 38, 256}));
    EXPECT_FALSE(keys.HasWheelDown(0));
    EXPECT_TRUE(keys.GetRoleKeys().at(3).empty());
    Tap(1); // no longer bound
    EXPECT_EQ(Count("advanced"), 0) << m_log;
    Tap(38);
    EXPECT_EQ(Count("advanced"), 1) << m_log;
}

TEST_F(EventsTest, MouseTagMovesTheCursorToTheGamePoint) {
    int x = -1, y = -1;
    m_input->GetDevices().SetCursorMover([&](int wx, int wy) {
        x = wx;
        y = wy;
    });
    m_input->GetInput().SetScale(2.0f);     // the game is twice the window's size
    m_input->GetInput().SetOffset(10, 0);   // a 10-pixel bar on the left
    Boot("[mouse left=100 top=41]\n[mouse left=5]\n[stop]\n");
    EXPECT_EQ(x, 60); // floor(100 / 2 + 10)
    EXPECT_EQ(y, 20);
}

} // namespace
} // namespace orvinta
