/*
 * Tests the cap on simultaneous host look-ups with a resolver that blocks until the test opens a
 * gate. Look-ups started while the gate is shut time out for their caller, but their threads stay
 * in the resolver and keep their places. Opening the gate lets those threads finish, after which a
 * new look-up must succeed. The gate is shared by all resolver threads, so each test starts and
 * ends with none running.
 */
#include "Sono/win32/src/sono_os_netname.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Sono/win32/src/sono_os_net.h"

namespace {

// A resolver that answers only once the test lets it go, counting callers.
struct Gate {
    // Guards open and entered. The one condition variable announces both, so each waiter tests its
    // own condition.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    uint32_t entered = 0;
};
Gate s_gate;

// Counts itself in before it waits, which lets the test know that the thread has really reached
// the resolver.
SonoResult HeldResolver(const char *, uint32_t *address) {
    std::unique_lock<std::mutex> guard(s_gate.lock);
    ++s_gate.entered;
    s_gate.changed.notify_all();
    s_gate.changed.wait(guard, [] { return s_gate.open; });
    *address = 0x0100007F;
    return SONO_RESULT_OK;
}

class NetNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before the gate is shut and the count cleared, since a leftover thread could
        // otherwise add to this test's count.
        ASSERT_TRUE(Drained());
        std::lock_guard<std::mutex> guard(s_gate.lock);
        s_gate.open = false;
        s_gate.entered = 0;
    }
    void TearDown() override {
        // Opened first: threads held at the gate would never end, and the wait below would run to
        // its deadline.
        Open();
        EXPECT_TRUE(Drained());
        SonoNetSetResolver(nullptr);
        // Zero brings back the default time-out.
        SonoNetSetTimeout(0);
    }
    static void Open() {
        std::lock_guard<std::mutex> guard(s_gate.lock);
        s_gate.open = true;
        s_gate.changed.notify_all();
    }
    // Threads of earlier look-ups finish on their own once answered.
    static bool Drained() {
        // The deadline turns a look-up that never ends into a failed test instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (SonoNetGetLookupsInFlight() != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(NetNameTest, ANullHostIsRefused) {
    uint32_t address = 7;
    EXPECT_EQ(SonoNetResolveHost(nullptr, &address), SONO_RESULT_BAD_ARGUMENT);
    // The output keeps its old value, and no place is taken, because the argument check comes
    // before the counting.
    EXPECT_EQ(address, 7u);
    EXPECT_EQ(SonoNetGetLookupsInFlight(), 0u);
}

TEST_F(NetNameTest, HungLookupsAreCappedAndFreeTheirPlaceWhenTheyEnd) {
    SonoNetSetResolver(HeldResolver);
    // Each held look-up costs its caller only 20 ms, so filling all four places takes about 80 ms.
    SonoNetSetTimeout(20);
    uint32_t address = 0;
    for (uint32_t i = 0; i < SONO_NET_MAX_LOOKUPS; ++i)
        EXPECT_EQ(SonoNetResolveHost("held.invalid", &address), SONO_RESULT_NET_LOOKUP);
    {
        std::unique_lock<std::mutex> guard(s_gate.lock);
        // A caller may time out before its thread has started, so the test waits until every
        // thread is inside the resolver.
        ASSERT_TRUE(s_gate.changed.wait_for(guard, std::chrono::seconds(30),
                                            [] { return s_gate.entered == SONO_NET_MAX_LOOKUPS; }));
    }
    EXPECT_EQ(SonoNetGetLookupsInFlight(), SONO_NET_MAX_LOOKUPS);
    // One more is refused without a thread of its own.
    EXPECT_EQ(SonoNetResolveHost("more.invalid", &address), SONO_RESULT_NET_LOOKUP);
    EXPECT_EQ(SonoNetGetLookupsInFlight(), SONO_NET_MAX_LOOKUPS);
    // Answered late, the hung look-ups make room again.
    Open();
    ASSERT_TRUE(Drained());
    {
        std::lock_guard<std::mutex> guard(s_gate.lock);
        // Still the cap and not one more, so the refused look-up never reached the resolver.
        EXPECT_EQ(s_gate.entered, SONO_NET_MAX_LOOKUPS);
    }
    // The gate is still open and the resolver answers at once; the long time-out keeps a slow
    // machine from failing the check.
    SonoNetSetTimeout(60000);
    EXPECT_EQ(SonoNetResolveHost("open.invalid", &address), SONO_RESULT_OK);
    EXPECT_EQ(address, 0x0100007Fu);
}

}  // namespace
