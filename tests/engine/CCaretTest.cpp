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
    caret.SetDeadline(1234);
    caret.PushPending(CScriptBlock("var", {{"name", "x"}, {"data", "1,2"}}, 7));
    caret.PushPending(CScriptBlock("rp"));
    caret.SetBlock(CScriptBlock("lyc", {{"id", "bg"}}, 9));
    caret.EnterStatus(EStatus::ClickWait);
    caret.EnterStatus(EStatus::Stopped);
    CCaret back = RoundTrip(caret);
    EXPECT_EQ(back.GetFile(), "scene\\a.iet");
    EXPECT_EQ(back.GetIndex(), 42);
    EXPECT_EQ(back.GetDeadline(), 1234u);
    EXPECT_EQ(back.GetPending(), caret.GetPending());
    EXPECT_EQ(back.GetBlock(), caret.GetBlock());
    EXPECT_EQ(back.GetStatus(), EStatus::Stopped);
    EXPECT_EQ(back.GetPreviousStatus(), EStatus::ClickWait);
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
        caret.EnterStatus(c.previous);
        caret.EnterStatus(c.status);
        if (c.waitFlag)
            caret.StartTimedWait(0);
        CCaret back = RoundTrip(caret);
        EXPECT_EQ(back.GetStatus(), c.storedStatus) << int(c.status);
        EXPECT_EQ(back.GetPreviousStatus(), c.storedPrevious) << int(c.status);
        EXPECT_FALSE(back.IsTimedWait());
    }
}

} // namespace orvinta
