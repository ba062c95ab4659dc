/*
 * Checks how connection ids are handed out, how long the remembered login-server address stays
 * valid and where it is kept, and which texts the server address option accepts. The id counter,
 * the remembered address and the store are shared state, so the address tests ask for a reload
 * before each load and put the clock, archive and property context back at the end.
 */
#include "net/cli/gcconn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "base/os/exe/exefileq.h"
#include "base/os/osmem.h"
#include "base/os/ostext.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"

#include "net/cli/gcstore.h"

namespace {

std::atomic<uint32_t> s_seconds;
uint32_t Seconds() {
    return s_seconds.load();
}

TEST(GcConnIds, WrapSkipsZero) {
    // Starting at the top value shows the wrap: after 0xFFFFFFFF comes 1, since 0 is skipped.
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
    // 43200 seconds is twelve hours, so 43199 is the last age accepted. The last case wraps:
    // 1000000 + 0xFFFFFFF0 gives 999984, a clock 16 seconds behind the time of storing, and the
    // address is refused.
    for (Case c : {Case{0, true}, Case{43199, true}, Case{43200, false}, Case{0xFFFFFFF0u, false}}) {
        SCOPED_TRACE(c.age);
        GcStoreClear();
        s_seconds = 1000000;
        GcConnReloadLastAddressForTest();
        GcConnStoreLastAddress(addr);
        s_seconds = 1000000 + c.age;
        // Makes the load read the store instead of an address still held in memory.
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

// With a data archive open, the address lives in stream 2 of file 2.
TEST(GcConnLastAddress, KeptInTheDefaultArchive) {
    char dirTemplate[] = "/tmp/gcstoreXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string dir = dirTemplate;
    char16_t path[600];
    OsPathFromNative(path, (dir + "/Ks.dat").c_str(), 600);
    HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    PropContext *previous = PropContextGet();
    PropContextSet(nullptr);
    ArchiveSetDefault(archive);

    ExeAddr addr{};
    ExeAddrFromString(&addr, u"10.0.0.9:6112", 0);
    GcConnReloadLastAddressForTest();
    GcConnStoreLastAddress(addr);
    ExeFileTaskDrain();  // archive writes complete on the file task
    HFile file = FileOpenInArchive(archive, 2, 2, FILE_OPEN_READ, nullptr);
    ASSERT_NE(file, nullptr);
    uint32_t bytes = 0;
    const auto *p = static_cast<const uint8_t *>(FileLock(file, &bytes));
    // Ends the test on a wrong size, so the byte checks below cannot read past the record.
    ASSERT_EQ(bytes, 28u);
    EXPECT_EQ(p[0], 2);   // family, little-endian
    EXPECT_EQ(p[4], 10);  // address in network order
    FileUnlock(file, p);
    FileClose(file);
    GcConnReloadLastAddressForTest();
    EXPECT_TRUE(ExeAddrEqual(GcConnLoadLastAddress(), addr));

    // The default is cleared first so that nothing looks up the archive once it is closed; the
    // drain lets queued file work end before the file is deleted.
    ArchiveSetDefault(nullptr);
    ArchiveClose(archive);
    ExeFileTaskDrain();
    PropContextSet(previous);
    GcConnReloadLastAddressForTest();
    unlink((dir + "/Ks.dat").c_str());
    rmdir(dir.c_str());
}

TEST(GcConnServerAddress, ParsesWithDefaultPort) {
    EXPECT_TRUE(GcApiSetServerAddress(u"10.1.2.3"));
    EXPECT_FALSE(GcApiSetServerAddress(u"auth.example"));
    EXPECT_FALSE(GcApiSetServerAddress(nullptr));
}

}  // namespace
