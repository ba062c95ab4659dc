/*
 * Checks item timers and assignments in a test agent world whose clock is moved by hand, so that
 * expiry can be pinned to the millisecond. SetUp builds the world before the views and TearDown
 * drops them in reverse. Tests create items with Item, put them on the map with Place, and read
 * the result back through Owner and ItemCliGetAssignee. The timer tests use a recording timer
 * instead, whose callbacks append to s_fired in the order they run.
 */
#include "item/cli/itcliassign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agentview/testsupport/avtestmanager.h"
#include "composite/cpsint.h"
#include "download/dlapi.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclitimer.h"

namespace {

// Copies the float's bit pattern, the form in which ItemCliAssign takes a duration; a numeric
// conversion would turn 2.5 into 2.
uint32_t Secs(float s) {
    uint32_t bits;
    memcpy(&bits, &s, 4);
    return bits;
}

void AdvanceServerClock(uint32_t ms) {
    AgentTimerQueueAdvance(&AgentContextGet()->world[WORLD_SYNC].timerQueue, ms);
}

std::vector<std::string> s_fired;

class CRecordingTimer : public CItemTimer {
public:
    void OnEntryDue(void *object, uint32_t arg) override {
        s_fired.push_back("due " + std::to_string(uintptr_t(object)) + " " + std::to_string(arg));
    }
    void OnEntryRemoved(void *object, uint32_t arg) override {
        s_fired.push_back("removed " + std::to_string(uintptr_t(object)) + " " + std::to_string(arg));
    }
};

// Makes small numbers into entry keys. The recording timer prints them back as numbers and does
// not dereference them.
void *Obj(uintptr_t n) { return reinterpret_cast<void *>(n); }

class ItemAssignTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fired.clear();
        DownloadTestSetFileClient(nullptr);
        world = std::make_unique<AgentTestWorld>();
        views = std::make_unique<AvTestManager>();
    }
    void TearDown() override {
        views.reset();
        world.reset();
    }
    static void Item(uint32_t id, bool detail = true) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 500, 2, 0, 0, 0, 0, 0, 10}));
        if (detail) {
            ASSERT_TRUE(ItemCliOnDetail(id, 77, 1, u"Axe", nullptr, 0));
        }
    }
    // Puts an item on the map: the entering agent carries the item id as its server word, which
    // ties the two together.
    static void Place(uint32_t agent, uint32_t itemId) {
        AgentTestEnter e;
        e.agent = agent;
        e.def = ITEM_AGENT_DEF;
        e.serverWord = itemId;
        e.flags = 0;
        AgentTestDispatch(AgentTestEnterRecord(e));
        AgentUpdate(0);
    }
    // The owner the agent's item view shows, or ~0 without an item view of
    // the item.
    static uint32_t Owner(uint32_t agent, uint32_t itemId) {
        const CItemView *view = AvTestManager::Item(agent);
        return view && view->m_itemId == itemId ? view->m_owner : ~0u;
    }
    std::unique_ptr<AgentTestWorld> world;
    std::unique_ptr<AvTestManager> views;
};

// Entries 1 and 3 are both due at 50 ms and entry 2 at 20 ms. Entry 2 fires first, then 3 before
// 1, because the newer of two equal due times goes first.
TEST_F(ItemAssignTest, TimerEntriesFireInDueOrderAndNewerFirstOnTies) {
    auto *t = new CRecordingTimer;
    t->Add(Obj(1), 50, 1);
    t->Add(Obj(2), 20, 2);
    t->Add(Obj(3), 50, 3);
    t->Add(Obj(4), 0, 4);  // due at once, never stored
    EXPECT_EQ(s_fired, std::vector<std::string>({"due 4 4"}));
    t->Remove(Obj(9));  // no entry: nothing
    // One millisecond short of entry 2. The next 31 bring the clock to 50, so three entries fire
    // within a single advance.
    AdvanceServerClock(19);
    EXPECT_EQ(s_fired.size(), 1u);
    AdvanceServerClock(31);
    EXPECT_EQ(s_fired, std::vector<std::string>({"due 4 4", "due 2 2", "due 3 3", "due 1 1"}));
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_FALSE(t->IsLinked());
    t->Destroy();
}

// The entries are due at 10, 30 and 40 ms. Removing the first moves the target to 30; the advance
// fires entry 2, and Destroy reports entry 3 as removed instead of due.
TEST_F(ItemAssignTest, RemovingTheFirstEntryReschedulesAndDestroyReportsTheRest) {
    auto *t = new CRecordingTimer;
    t->Add(Obj(1), 10, 1);
    t->Add(Obj(2), 30, 2);
    t->Add(Obj(3), 40, 3);
    t->Remove(Obj(1));
    EXPECT_EQ(t->GetTargetMs(), AgentGetTime() + 30);
    AdvanceServerClock(30);
    t->Destroy();
    EXPECT_EQ(s_fired, std::vector<std::string>({"removed 1 1", "due 2 2", "removed 3 3"}));
    AdvanceServerClock(100);  // the destroyed timer left the queue
    EXPECT_EQ(s_fired.size(), 3u);
}

TEST_F(ItemAssignTest, AssignmentShowsTheAssigneeUntilItsTimeRunsOut) {
    Item(5);
    Place(40, 5);
    EXPECT_EQ(Owner(40, 5), 0u);
    ASSERT_TRUE(ItemCliAssign(5, 7, Secs(2.5f)));
    uint32_t assignee = 0;
    EXPECT_TRUE(ItemCliGetAssignee(5, &assignee));
    EXPECT_EQ(assignee, 7u);
    EXPECT_EQ(Owner(40, 5), 7u);
    // 2.5 s are 2500 ms: at 2499 the assignment still stands, and one more millisecond ends it and
    // sets the shown owner back to 0.
    AdvanceServerClock(2499);
    EXPECT_TRUE(ItemCliGetAssignee(5, &assignee));
    AdvanceServerClock(1);
    EXPECT_FALSE(ItemCliGetAssignee(5, &assignee));
    EXPECT_EQ(Owner(40, 5), 0u);
}

// A zero delay runs the expiry inside ItemCliAssign, so the call succeeds although the assignee is
// gone when it returns.
TEST_F(ItemAssignTest, ZeroSecondsAssignsAndEndsInsideTheMessage) {
    Item(5);
    Place(40, 5);
    ASSERT_TRUE(ItemCliAssign(5, 7, Secs(0.0f)));
    uint32_t assignee = 0;
    EXPECT_FALSE(ItemCliGetAssignee(5, &assignee));
    EXPECT_EQ(Owner(40, 5), 0u);
}

TEST_F(ItemAssignTest, ReassigningReplacesTheOldTimer) {
    Item(5);
    ASSERT_TRUE(ItemCliAssign(5, 7, Secs(1.0f)));
    ASSERT_TRUE(ItemCliAssign(5, 8, Secs(5.0f)));
    uint32_t assignee = 0;
    // The first assignment would have ended at this point. The second one runs until 5000 ms,
    // which the later advance reaches exactly.
    AdvanceServerClock(1000);
    ASSERT_TRUE(ItemCliGetAssignee(5, &assignee));
    EXPECT_EQ(assignee, 8u);
    AdvanceServerClock(4000);
    EXPECT_FALSE(ItemCliGetAssignee(5, &assignee));
}

TEST_F(ItemAssignTest, AgentShowsTheAssigneeOnlyWhileAssigned) {
    Item(5);
    Item(6);
    ASSERT_TRUE(ItemCliAssign(5, 7, Secs(1.0f)));
    ASSERT_TRUE(ItemCliAssign(6, 9, Secs(1.0f)));
    Place(40, 5);
    AdvanceServerClock(1000);
    EXPECT_EQ(Owner(40, 5), 0u);
    Place(41, 6);
    EXPECT_EQ(ItemCliItemGetAgent(5), 40u);
    EXPECT_EQ(Owner(41, 6), 0u);  // expired before it was placed
    // Only agent 40 leaves, so item 5 loses its agent and view while the view of agent 41 must
    // stay.
    AgentTestDispatch(AgentTestMessage(AGENT_MSG_LEAVE, {40}));
    AgentUpdate(0);
    EXPECT_EQ(ItemCliItemGetAgent(5), 0u);
    EXPECT_EQ(AvTestManager::Item(40), nullptr);
    EXPECT_NE(AvTestManager::Item(41), nullptr);
}

// Each round creates item 5 afresh, since the closing ItemCliReset clears what the round before
// left behind.
TEST_F(ItemAssignTest, EveryEndOfTheItemEndsItsAssignment) {
    const struct {
        const char *name;
        void (*end)();
    } cases[] = {
        {"hand over", [] { ASSERT_TRUE(ItemCliOnHandOver(5, 77)); }},
        {"basic update", [] { ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{5, 500, 2, 0, 0, 0, 0, 0, 10})); }},
        {"destroy", [] { ASSERT_TRUE(ItemCliDestroy(5)); }},
        {"reset", [] { ItemCliReset(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Item(5);
        ASSERT_TRUE(ItemCliAssign(5, 7, Secs(1.0f)));
        c.end();
        uint32_t assignee = 0;
        EXPECT_FALSE(ItemCliGetAssignee(5, &assignee));
        // CAssignTimer::OnEntryDue asserts that its item exists and is assigned, so a timer left
        // over from the round would show up here.
        AdvanceServerClock(1000);  // no expiry of a forgotten timer
        ItemCliReset();
    }
}

TEST_F(ItemAssignTest, HandOverClearsTheHandedFlagAndPassesTheView) {
    // Flags 0x2001 are the handed bit 0x2000 plus bit 0x1; the hand over may clear the first but
    // has to leave the second.
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{5, 500, 2, 0, 0, 0, 0, 0x2001, 10}));
    Place(40, 5);
    ASSERT_NE(AvTestManager::Item(40), nullptr);
    ASSERT_TRUE(ItemCliOnHandOver(5, 77));
    EXPECT_EQ(ItemCliGetItemData(5)->flags, 0x1u);
    // Agent 77 has no character view to take it: the item goes at once.
    EXPECT_EQ(AvTestManager::Item(40), nullptr);
    // A giver without a view announces nothing.
    ItemCliOnGive(42, 78);
    EXPECT_EQ(ItemViewAnnouncedCount(), 0u);
}

// Item 5 lies on the map but is not worn, and item 6 is worn but not on the map. That separates
// the two effects: the first change rebuilds a model, the second refreshes the chest slot.
TEST_F(ItemAssignTest, ChangesOfAnItemOnTheMapRefreshItsViewAndTheCompositesWearingIt) {
    struct CWearer : CCompositeBase {
        void OnSlotRefresh(uint32_t slot) override { refreshed.push_back(slot); }
        std::vector<uint32_t> refreshed;
    } wearer;
    wearer.m_slotItemId[COMPOSITE_SLOT_CHEST] = 6;
    Item(5);
    Item(6);
    Place(40, 5);
    const HModel before = AvTestManager::Item(40)->m_model;
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(ItemCliOnQuantity(5, 3));
    ASSERT_TRUE(ItemCliOnQuantity(6, 3));  // not on the map: composites only
    // The view built its model anew.
    EXPECT_NE(AvTestManager::Item(40)->m_model, nullptr);
    EXPECT_NE(AvTestManager::Item(40)->m_model, before);
    EXPECT_EQ(wearer.refreshed, std::vector<uint32_t>({COMPOSITE_SLOT_CHEST}));
}

TEST_F(ItemAssignTest, BadAssignmentsAreRefused) {
    // Item 5 is complete, so its three cases can fail on the duration alone; 5000 s are 5000000
    // ms, above the limit of 4194303.
    Item(5);
    Item(6, false);
    const struct {
        uint32_t item;
        uint32_t seconds;
    } cases[] = {
        {99, Secs(1.0f)},        // unknown item
        {6, Secs(1.0f)},         // no detail yet
        {5, Secs(-1.0f)},        // negative
        {5, Secs(5000.0f)},      // beyond the clock's range
        {5, 0x7FC00000},         // not a number
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(ItemCliAssign(c.item, 7, c.seconds)) << c.item << " " << c.seconds;
        uint32_t assignee = 0;
        EXPECT_FALSE(ItemCliGetAssignee(c.item, &assignee));
    }
    EXPECT_FALSE(ItemCliOnHandOver(99, 1));
    // Five refused assignments and one refused hand over log a line each.
    EXPECT_GE(world->TakeLog().size(), 6u);
}

}  // namespace
