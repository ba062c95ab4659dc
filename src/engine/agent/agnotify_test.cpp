/*
 * Checks queueing and delivery with a procedure that writes each notification to a shared log as
 * text. The callbacks are plain functions, so they record into file-level variables, which SetUp
 * clears before each test.
 */
#include "engine/agent/agnotify.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_log;
std::set<uint32_t> s_destroying;
std::vector<uint32_t> s_deleted;
AgentNotifyStore *s_store;

// Logs code, target, source and param in that order: an arrival of agent 3 at agent 5 with param
// 42 reads "5:3:5:42".
void Proc(const AgentNotify *n) {
    s_log.push_back(std::to_string(n->code) + ":" + std::to_string(n->targetAgent) + ":" +
                    std::to_string(n->sourceAgent) + ":" + std::to_string(n->param));
    // A procedure that raises a notification of its own.
    if (n->code == NOTIFY_TEAM && n->param == 99)
        AgentNotifyPush(s_store, NOTIFY_TEAM, n->targetAgent, 0, 100);
}

bool IsDestroying(void *, uint32_t agent) { return s_destroying.count(agent) != 0; }
void Destroyed(void *, uint32_t agent) { s_deleted.push_back(agent); }

class AgentNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_log.clear();
        s_destroying.clear();
        s_deleted.clear();
        s_store = &store;
        store.isDestroying = IsDestroying;
        store.destroyed = Destroyed;
        // Ids 3 and 5 leave slot 4 inside the table but unregistered, which the lookup must report
        // as null.
        AgentNotifyRegister(&store, 3, 1, Proc, &data3);
        AgentNotifyRegister(&store, 5, 4, Proc, nullptr);
    }
    void TearDown() override { AgentNotifyDestroy(&store); }
    AgentNotifyStore store;
    int data3 = 0;
};

TEST_F(AgentNotifyTest, DeliversInOrderWithTargetAndSourceRecords) {
    AgentNotifyPush(&store, NOTIFY_CREATE, 3, 0, 0);
    AgentNotifyPush(&store, NOTIFY_MOVE_ARRIVE, 3, 5, 42);
    EXPECT_FALSE(AgentNotifyIsEmpty(&store));
    AgentNotifyDeliver(&store);
    EXPECT_EQ(s_log, (std::vector<std::string>{"0:3:0:0", "5:3:5:42"}));
    EXPECT_TRUE(AgentNotifyIsEmpty(&store));
    EXPECT_EQ(AgentNotifyGetReg(&store, 3)->data, &data3);
    EXPECT_EQ(AgentNotifyGetReg(&store, 5)->def, 4u);
    EXPECT_EQ(AgentNotifyGetReg(&store, 4), nullptr);
}

// The first record is read in the delivery's last pass, so the one its procedure raises goes to
// the other queue and needs a second call.
TEST_F(AgentNotifyTest, RecordsRaisedInTheLastPassWaitForTheNextDelivery) {
    AgentNotifyPush(&store, NOTIFY_TEAM, 3, 0, 99);
    AgentNotifyDeliver(&store);
    EXPECT_EQ(s_log, (std::vector<std::string>{"3:3:0:99"}));
    EXPECT_FALSE(AgentNotifyIsEmpty(&store));
    AgentNotifyDeliver(&store);
    EXPECT_EQ(s_log, (std::vector<std::string>{"3:3:0:99", "3:3:0:100"}));
}

TEST_F(AgentNotifyTest, DestroyingAgentsGetOnlyTheirDestroy) {
    AgentNotifyPush(&store, NOTIFY_DESTROY, 5, 0, 0);
    // Set only after the destroy is queued; the other way round the destroy itself would be
    // dropped.
    s_destroying.insert(5);
    AgentNotifyPush(&store, NOTIFY_TEAM, 5, 0, 1);         // dropped: target destroying
    AgentNotifyPush(&store, NOTIFY_MOVE_ARRIVE, 3, 5, 2);  // dropped: source destroying
    AgentNotifyDeliver(&store);
    EXPECT_EQ(s_log, (std::vector<std::string>{"1:5:0:0"}));
    EXPECT_EQ(s_deleted, (std::vector<uint32_t>{5}));
}

TEST_F(AgentNotifyTest, UnregisteredTargetAsserts) {
    AgentNotifyUnregister(&store, 3);
    // Death tests run the statement in a child process, so the failed assertion leaves this
    // process and its store running.
    EXPECT_DEATH(AgentNotifyPush(&store, NOTIFY_TEAM, 3, 0, 0), "entry.func");
    EXPECT_DEATH(AgentNotifyRegister(&store, 0, 1, Proc, nullptr), "agent");
}

}  // namespace
