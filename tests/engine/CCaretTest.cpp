// Caret serialisation: the stored fields and the status rule for carets caught in a wait.
#include <gtest/gtest.h>

#include "engine/CCaret.h"
#include "save/CSerializer.h"

namespace orvinta {

namespace {

CCaret RoundTrip(const CCaret& caret) {
    CSerializer out;
    out.WriteObject(1, caret);
    CMemory data = out.GetData();
    CSerializer in;
    EXPECT_FALSE(in.Open(data));
    CCaret back;
    EXPECT_FALSE(in.ReadObject(1, back));
    return back;
}

} // namespace

TEST(CCaret, SerialisesPositionPendingBlocksAndKeptBlock) {
    CCaret caret("scene\\a.iet", 42);
    caret.m_deadline = 1234;
    caret.m_pending.push_back(CScriptBlock("var", {{"name", "x"}, {"data", "1,2"}}, 7));
    caret.m_pending.push_back(CScriptBlock("rp"));
    caret.m_block = CScriptBlock("lyc", {{"id", "bg"}}, 9);
    caret.m_status = EStatus::Stopped;
    caret.m_previousStatus = EStatus::ClickWait;
    CCaret back = RoundTrip(caret);
    EXPECT_EQ(back.m_file, "scene\\a.iet");
    EXPECT_EQ(back.m_index, 42);
    EXPECT_EQ(back.m_deadline, 1234u);
    EXPECT_EQ(back.m_pending, caret.m_pending);
    EXPECT_EQ(back.m_block, caret.m_block);
    EXPECT_EQ(back.m_status, EStatus::Stopped);
    EXPECT_EQ(back.m_previousStatus, EStatus::ClickWait);
}

TEST(CCaret, WaitsAreStoredAsTheStatusTheyReturnTo) {
    struct Case {
        EStatus status, previous;
        bool waitFlag;
        EStatus storedStatus, storedPrevious;
    };
    const Case cases[] = {
        // A flagged wait is stored as running, with the waiting status as previous status.
        {EStatus::Waiting, EStatus::Running, true, EStatus::Running, EStatus::Waiting},
        // A temporary status above Waiting is stored as its previous status.
        {EStatus::Hidden, EStatus::ClickWait, false, EStatus::ClickWait, EStatus::ClickWait},
        {EStatus::Exit, EStatus::Running, false, EStatus::Running, EStatus::Running},
        // Plain statuses are stored as they are.
        {EStatus::ClickWait, EStatus::Running, false, EStatus::ClickWait, EStatus::Running},
    };
    for (const Case& c : cases) {
        CCaret caret("a.iet", 1);
        caret.m_status = c.status;
        caret.m_previousStatus = c.previous;
        caret.m_timedWait = c.waitFlag;
        CCaret back = RoundTrip(caret);
        EXPECT_EQ(back.m_status, c.storedStatus) << int(c.status);
        EXPECT_EQ(back.m_previousStatus, c.storedPrevious) << int(c.status);
        EXPECT_FALSE(back.m_timedWait);
    }
}

} // namespace orvinta
