/*
 * Checks that freed records leave their lists, that effects outlive their action, and that a
 * shutdown waits for the last record.
 */
#include "agentview/avrecords.h"

#include <gtest/gtest.h>

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

TEST(AvRecordsTest, FreeingUnlinksEveryListAndBoundEffectsLoseTheirOwner) {
    TList<ActionChar> queue(LIST_LINK_OFFSET(ActionChar, queueLink));
    TList<ActionChar> order(LIST_LINK_OFFSET(ActionChar, sequenceLink));
    TList<EffectChar> effects(LIST_LINK_OFFSET(EffectChar, queueLink));
    ActionChar *a = ActionCharAlloc();
    ActionChar *b = ActionCharAlloc();
    EXPECT_EQ(a->code, 0u);
    EXPECT_EQ(a->payload[5], 0u);
    queue.LinkTail(a);
    queue.LinkTail(b);
    // Linked in reverse, so freeing a removes the head of one list and the tail of the other.
    order.LinkTail(b);
    order.LinkTail(a);
    EffectChar *e1 = EffectCharAlloc();
    EffectChar *e2 = EffectCharAlloc();
    for (EffectChar *e : {e1, e2}) {
        e->owner = a;
        a->effects.LinkTail(e);
        effects.LinkTail(e);
    }
    // Actions and effects share one count: 2 + 2.
    EXPECT_EQ(ViewRecordsInUse(), 4u);

    ActionCharFree(a);
    EXPECT_EQ(queue.Head(), b);
    EXPECT_EQ(queue.Tail(), b);
    EXPECT_EQ(order.Head(), b);
    EXPECT_EQ(order.Tail(), b);
    for (EffectChar *e : {e1, e2}) {
        EXPECT_EQ(e->owner, nullptr);
        EXPECT_FALSE(e->actionLink.IsLinked());
    }
    EXPECT_EQ(effects.Head(), e1);  // still queued on the view
    EffectCharFree(e1);
    EXPECT_EQ(effects.Head(), e2);
    EXPECT_EQ(effects.Tail(), e2);

    // A shutdown while records are in use waits for the last of them.
    ViewRecordsShutdown();
    // Three records were out at the shutdown less e1, so two frees remain before the pools empty.
    EffectCharFree(e2);
    EXPECT_TRUE(effects.Empty());
    ActionCharFree(b);
    EXPECT_TRUE(queue.Empty() && order.Empty());
    EXPECT_EQ(ViewRecordsInUse(), 0u);
    // The pools must serve again after being emptied; the next shutdown finds nothing in use and
    // empties them at once.
    ActionCharFree(ActionCharAlloc());
    ViewRecordsShutdown();
}

}  // namespace
