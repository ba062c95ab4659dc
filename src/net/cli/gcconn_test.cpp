#include "net/cli/gcconn.h"

#include <gtest/gtest.h>

#include <atomic>

#include "net/cli/gcstore.h"

namespace {

std::atomic<uint32_t> s_seconds;
uint32_t Seconds() {
    return s_seconds.load();
}

TEST(GcConnIds, WrapSkipsZero) {
    GcConnSetNextId(0xFFFFFFFFu);
    EXPECT_EQ(GcConnTakeIdForTest(), 0xFFFFFFFFu);
    EXPECT_EQ(GcConnTakeIdForTest(), 1u);
    EXPECT_EQ(GcConnTakeIdForTest(), 2u);
}

TEST(GcConnLastAddress, UsedUntilTwelveHoursOld) {
    GcStoreSetSecondsClock(Seconds);
    ExeAddr addr{};
    ExeAddrFromString(&addr, u"10.0.0.7:6112", 0);
    struct Case {
        uint32_t age;
        bool used;
    };
    for (Case c : {Case{0, true}, Case{43199, true}, Case{43200, false}, Case{0xFFFFFFF0u, false}}) {
        SCOPED_TRACE(c.age);
        GcStoreClear();
        s_seconds = 1000000;
        GcConnReloadLastAddressForTest();
        GcConnStoreLastAddress(addr);
        s_seconds = 1000000 + c.age;
        GcConnReloadLastAddressForTest();
        ExeAddr loaded = GcConnLoadLastAddress();
        EXPECT_EQ(ExeAddrEqual(loaded, addr), c.used);
        if (!c.used) {
            EXPECT_EQ(loaded.addr, 0u);
        }
    }
    // A short record is ignored.
    GcStoreWrite(GC_STORE_FILE_NET, GC_STORE_STREAM_LAST_ADDRESS, "abc", 3);
    GcConnReloadLastAddressForTest();
    EXPECT_EQ(GcConnLoadLastAddress().addr, 0u);
    GcStoreSetSecondsClock(nullptr);
    GcStoreClear();
    GcConnReloadLastAddressForTest();
}

TEST(GcConnServerAddress, ParsesWithDefaultPort) {
    EXPECT_TRUE(GcApiSetServerAddress(u"10.1.2.3"));
    EXPECT_FALSE(GcApiSetServerAddress(u"auth.example"));
    EXPECT_FALSE(GcApiSetServerAddress(nullptr));
}

}  // namespace
