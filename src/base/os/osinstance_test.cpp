#include "base/os/osinstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {
class OsSingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/ks-instance-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_dir = dir;
        setenv("XDG_RUNTIME_DIR", dir, 1);
        OsSingleInstanceSetWait(4, 10);
    }
    void TearDown() override {
        OsSingleInstanceSetWait(240, 250);
        OsSetFindRunningWindowProc(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
    }
    // Holds the guard the way another copy would.
    int HoldAsOtherCopy(const char *title) {
        int fd = open((m_dir + "/MV-Mutex-Window-" + title).c_str(), O_RDWR | O_CREAT, 0666);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
    std::string m_dir;
};
}  // namespace

TEST_F(OsSingleInstanceTest, FirstCopyRunsSecondIsRefusedAfterTheWait) {
    uint32_t timedOut = 7;
    EXPECT_EQ(OsSingleInstanceAcquire("Kestrune", &timedOut), 0u);
    EXPECT_EQ(timedOut, 0u);
    // The guard stays held: another acquirer (its own open file) is refused.
    EXPECT_EQ(OsSingleInstanceAcquire("Kestrune", &timedOut), 1u);
    EXPECT_EQ(timedOut, 1u);
    // Another title is another guard.
    EXPECT_EQ(OsSingleInstanceAcquire("Other", &timedOut), 0u);
    EXPECT_EQ(timedOut, 0u);
}

TEST_F(OsSingleInstanceTest, RunningCopysWindowEndsTheWaitAtOnce) {
    int fd = HoldAsOtherCopy("Window");
    static int s_asked;
    s_asked = 0;
    OsSetFindRunningWindowProc([](const char *title) {
        ++s_asked;
        return std::string(title) == "Window";
    });
    uint32_t timedOut = 7;
    EXPECT_EQ(OsSingleInstanceAcquire("Window", &timedOut), 1u);
    EXPECT_EQ(timedOut, 0u);
    EXPECT_EQ(s_asked, 1);
    close(fd);
}

TEST_F(OsSingleInstanceTest, GuardOfAnEndedCopyIsTakenOver) {
    static int s_holder, s_asked;
    s_holder = HoldAsOtherCopy("Ended");
    s_asked = 0;
    // The other copy ends while this one waits: after one wait step has
    // found the guard held, the holder closes it, as the kernel does for a
    // process that dies.
    OsSetFindRunningWindowProc([](const char *) {
        if (++s_asked == 2)
            close(s_holder);
        return false;
    });
    uint32_t timedOut = 7;
    EXPECT_EQ(OsSingleInstanceAcquire("Ended", &timedOut), 0u);
    EXPECT_EQ(timedOut, 0u);
    EXPECT_EQ(s_asked, 2);
}

TEST_F(OsSingleInstanceTest, NoLockFileMeansTimedOut) {
    setenv("XDG_RUNTIME_DIR", "/nonexistent/ks-no-folder", 1);
    uint32_t timedOut = 0;
    EXPECT_EQ(OsSingleInstanceAcquire("Kestrune", &timedOut), 1u);
    EXPECT_EQ(timedOut, 1u);
}
