// The waits other subsystems begin and end through the engine's IWaitHost seam: a tag of the scenario begins a
// wait for an owner, the test plays the owner's completion.
#include "EngineFixture.h"

#include "engine/IWaitHost.h"

namespace orvinta::test {

namespace {

class CTestOwner final : public IWaitOwner {
public:
    void CutShort() override {
        ++m_cutShort;
        if (m_endOnCut && m_host)
            m_host->EndWait(*this);
    }
    IWaitHost* m_host = nullptr;
    bool m_endOnCut = false;
    int m_cutShort = 0;
};

class WaitHost : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_a.m_host = m_b.m_host = m_engine.get();
        // [hold owner=a|b status=4|2] begins a wait as a tween or transition tag does.
        m_engine->GetTagTable().Add("hold", [this](const CScriptBlock& block, bool) {
            CTestOwner& owner = block.GetParameter("owner") == "b" ? m_b : m_a;
            m_engine->BeginWait(block.GetParameter("status") == "2" ? EStatus::TransWait : EStatus::Waiting, owner);
        });
    }
    IWaitHost& Host() { return *m_engine; }
    CTestOwner m_a, m_b;
};

} // namespace

TEST_F(WaitHost, TheOwnersEndResumesItsWaitAndNothingElse) {
    struct Case {
        const char* name;
        const char* status;
        bool endByOtherOwner;
        EStatus afterEnd;
    };
    const Case cases[] = {
        {"waiting ends", "4", false, EStatus::Running},
        {"transition wait ends", "2", false, EStatus::Running},
        {"another owner's end is ignored", "4", true, EStatus::Waiting},
        {"another owner's end is ignored in a transition wait", "2", true, EStatus::TransWait},
    };
    for (const Case& c : cases) {
        m_files["main.iet"] = std::string("[hold status=") + c.status + "]\n[var name=t.after data=1]\n[stop]\n";
        m_engine->DebugReload(false); // the script cache would keep the previous case's files
        Boot(2);
        EXPECT_EQ(Var("t.after"), "") << c.name;
        Host().EndWait(c.endByOtherOwner ? m_b : m_a);
        EXPECT_EQ(Status(), c.afterEnd) << c.name;
        Run(1);
        EXPECT_EQ(Var("t.after"), c.endByOtherOwner ? "" : "1") << c.name;
        m_engine->GetVariables().SetString("t.after", "");
    }
}

TEST_F(WaitHost, ALateEndDoesNotResumeAWaitThatReplacedItsOwn) {
    // The first wait is left through a jump (an event would do that); the wait begun later belongs to b, so a's
    // late completion must not end it.
    m_files["main.iet"] = "[hold owner=a]\n*second\n[hold owner=b]\n[var name=t.after data=1]\n[stop]\n";
    Boot(2);
    ASSERT_FALSE(m_engine->Jump("second", ""));
    Run(1);
    ASSERT_EQ(Status(), EStatus::Waiting);
    Host().EndWait(m_a);
    Run(1);
    EXPECT_EQ(Status(), EStatus::Waiting);
    EXPECT_EQ(Var("t.after"), "");
    Host().EndWait(m_b);
    Run(1);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(WaitHost, ATimedWaitThatReplacedTheOwnersWaitKeepsItsDeadline) {
    // The owner's wait ended without its completion (a debug skip runs through Waiting); the scenario went on into
    // a timed wait, which the owner's late end must leave alone.
    m_files["main.iet"] = "[hold]\n[wait time=1000]\n[var name=t.after data=1]\n[stop]\n";
    Boot(1);
    m_engine->SetStatus(EStatus::Running);
    Run(1);
    ASSERT_EQ(Status(), EStatus::Waiting);
    Host().EndWait(m_a);
    Run(2);
    EXPECT_EQ(Var("t.after"), "");
    Run(70);
    EXPECT_EQ(Var("t.after"), "1");
}

TEST_F(WaitHost, ATemporaryStatusOverTheWaitReturnsToRunning) {
    for (const char* status : {"4", "2"}) {
        m_files["main.iet"] = std::string("[hold status=") + status + "]\n[var name=t.after data=1]\n[stop]\n";
        m_engine->DebugReload(false); // the script cache would keep the previous case's files
        Boot(1);
        m_engine->SetStatus(EStatus::Hidden);
        Host().EndWait(m_a);
        EXPECT_EQ(Status(), EStatus::Hidden) << status;
        m_engine->RestoreStatus();
        EXPECT_EQ(Status(), EStatus::Running) << status;
        Run(1);
        EXPECT_EQ(Var("t.after"), "1") << status;
        m_engine->GetVariables().SetString("t.after", "");
    }
}

TEST_F(WaitHost, AClickCutsATransitionWaitShortThroughItsOwner) {
    struct Case {
        bool ownerEnds;
    };
    // Whether or not the owner's CutShort ends the wait itself, the click ends it.
    for (Case c : {Case{true}, Case{false}}) {
        m_a.m_endOnCut = c.ownerEnds;
        m_a.m_cutShort = 0;
        m_files["main.iet"] = "[hold status=2]\n[var name=t.after data=1]\n[stop]\n";
        Boot(2);
        EXPECT_EQ(m_a.m_cutShort, 0);
        m_input->Trigger(0);
        Run(1);
        EXPECT_EQ(m_a.m_cutShort, 1) << c.ownerEnds;
        EXPECT_EQ(Var("s.clickskip"), "1");
        Run(1);
        EXPECT_EQ(Var("t.after"), "1") << c.ownerEnds;
        m_engine->GetVariables().SetString("t.after", "");
        // The ended wait has no owner any more: its late end is ignored.
        Host().EndWait(m_a);
        EXPECT_EQ(Status(), EStatus::Stopped);
    }
}

TEST_F(WaitHost, AReleasedOwnerEndsNothing) {
    m_files["main.iet"] = "[hold]\n[var name=t.after data=1]\n[stop]\n";
    Boot(1);
    Host().ReleaseWait(m_a);
    Host().EndWait(m_a);
    Run(2);
    EXPECT_EQ(Status(), EStatus::Waiting);
    EXPECT_EQ(Var("t.after"), "");
}

TEST_F(WaitHost, WaitForNextFrameLetsOneFrameEndFirst) {
    m_files["main.iet"] = "[var name=t.before data=1]\n[next]\n[var name=t.after data=1]\n[stop]\n";
    m_engine->GetTagTable().Add("next", [this](const CScriptBlock&, bool) { Host().WaitForNextFrame(); });
    Boot(1);
    EXPECT_EQ(Var("t.before"), "1");
    EXPECT_EQ(Status(), EStatus::Waiting);
    EXPECT_EQ(Var("t.after"), "");
    Run(1);
    EXPECT_EQ(Var("t.after"), "1");
}

} // namespace orvinta::test
