/*
 * Runs the self-patching steps on real files under a test root. Starting a program is replaced by
 * a recorder and the program's own path is set by hand, so one process can play the real program
 * and the patch copy in turn. A successful run keeps the patch lock, which the tests therefore
 * release themselves. Other cases hold files locked, cut writes short or put links in the way. The
 * last two tests cover time conversion, clock formats and the tick counter.
 */
#include "base/os/ospatch.h"

#include "base/os/exe/exereplace.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "base/os/ostime.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One entry per launch, holding its whole argument list; SetUp empties it, as it outlives each
// test.
std::vector<std::vector<std::string>> s_launches;
bool s_spawnOk = true;

// Stands in for the real start: it copies the null-terminated argument list, as the pointers may
// not outlive the call, and records a launch even when s_spawnOk makes it fail.
bool CaptureSpawn(const char *, const char *const *argv) {
    std::vector<std::string> args;
    for (; *argv; ++argv)
        args.push_back(*argv);
    s_launches.push_back(args);
    return s_spawnOk;
}

// Swallows the message a failed step shows, so that a test never waits for someone to close a box.
void IgnoreBox(const char *, const char *, unsigned) {}

// Widens byte by byte, which is right for ASCII paths only.
std::u16string W(const std::string &s) { return std::u16string(s.begin(), s.end()); }

class OsPatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_launches.clear();
        s_spawnOk = true;
        OsPatchSetSpawnProc(CaptureSpawn);
        OsShellSetMessageBoxHook(IgnoreBox);
        dir = env.root + "/ks/";
        SetOwn(dir + "Ks");
    }
    // The hooks, own path and lock wait are global, so they are put back here; otherwise the 60 ms
    // wait of the lock test would carry over into later tests.
    void TearDown() override {
        OsPatchReleaseLock();
        OsPatchSetSpawnProc(nullptr);
        OsPatchSetProgramPath(nullptr);
        OsPatchSetLockWait(10000);
        ExeFileSetWriteProc(nullptr);
        OsShellSetMessageBoxHook(nullptr);
    }
    void SetOwn(const std::string &path) { OsPatchSetProgramPath(W(path).c_str()); }
    InTestRoot env;
    std::string dir;
};

TEST_F(OsPatchTest, RunWritesBesideTheProgramAndStartsIt) {
    InTestWriteFile(dir + "Ks", "old");
    // With a null path the patch file is named after the program's own path, here the one SetUp
    // gave.
    ASSERT_TRUE(OsPatchRun("new image", 9, nullptr, true));
    EXPECT_EQ(InTestReadFile(dir + "Ks.tmp"), "new image");
    struct stat st {};
    ASSERT_EQ(stat((dir + "Ks.tmp").c_str(), &st), 0);
    // Without the execute bit for the owner the new image could not be started.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ASSERT_EQ(s_launches.size(), 1u);
    EXPECT_EQ(s_launches[0][0], dir + "Ks.tmp");
    EXPECT_EQ(s_launches[0].back(), "-image");
    OsPatchReleaseLock();

    // A .tmp that is in use and cannot be moved aside: the next free number.
    InTestWriteFile(dir + "Ks.tmp", "busy");
    for (const char *n : {"Ks.000/x", "Ks.001/x"})
        InTestWriteFile(dir + n, "");  // folders in the way of the move
    int fd = open((dir + "Ks.tmp").c_str(), O_RDONLY);
    // flock belongs to the open file, not the process, so this second descriptor makes the file
    // look in use even to code in the same process.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // Moving the .tmp aside goes to Ks.002; the .tmp is then written afresh.
    ASSERT_TRUE(OsPatchRun("newer", 5, W(dir + "Ks").c_str(), false));
    close(fd);
    EXPECT_EQ(InTestReadFile(dir + "Ks.tmp"), "newer");
    EXPECT_EQ(InTestReadFile(dir + "Ks.002"), "busy");
    EXPECT_EQ(s_launches.back().back() == "-image", false);
    OsPatchReleaseLock();

    s_spawnOk = false;
    // Size 0 means no patch file is written and the given path itself is started, so the failure
    // here comes from the start alone.
    EXPECT_FALSE(OsPatchRun(nullptr, 0, W(dir + "Ks").c_str(), false));
}

std::vector<std::string> Listing(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OsPatchTest, PatchCopyRewritesTheProgramAndTheProgramCleansUp) {
    InTestWriteFile(dir + "Ks", "old program, longer than the new one");
    InTestWriteFile(dir + "Ks.001", "patch bytes");
    // The name decides the role: running as Ks.001 makes OsPatchFinish act as the patch copy of
    // Ks.
    SetOwn(dir + "Ks.001");
    EXPECT_EQ(OsPatchFinish(), 0);
    // The old text is longer than these 11 bytes, so a rewrite that left its tail behind would
    // show here.
    EXPECT_EQ(InTestReadFile(dir + "Ks"), "patch bytes");
    ASSERT_EQ(s_launches.size(), 1u);
    EXPECT_EQ(s_launches[0][0], dir + "Ks");
    OsPatchReleaseLock();

    // The real program: the .tmp and numbered copies up to a gap are removed.
    InTestWriteFile(dir + "Ks.tmp", "x");
    InTestWriteFile(dir + "Ks.000", "x");
    // Ks.001 is still there from the first half, so the numbers run 000, 001, gap, 003: cleaning
    // stops at the missing 002 and Ks.003 stays.
    InTestWriteFile(dir + "Ks.003", "x");
    SetOwn(dir + "Ks");
    EXPECT_EQ(OsPatchFinish(), 1);
    EXPECT_FALSE(InTestFileExists(dir + "Ks.tmp"));
    EXPECT_FALSE(InTestFileExists(dir + "Ks.000"));
    EXPECT_FALSE(InTestFileExists(dir + "Ks.001"));
    EXPECT_TRUE(InTestFileExists(dir + "Ks.003"));
    // With nothing to clean up, a run leaves nothing behind.
    unlink((dir + "Ks.003").c_str());
    EXPECT_EQ(OsPatchFinish(), 1);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"Ks"}));

    // A patch copy that cannot be started keeps running under its own name.
    s_spawnOk = false;
    InTestWriteFile(dir + "Ks.tmp", "patch");
    SetOwn(dir + "Ks.tmp");
    EXPECT_EQ(OsPatchFinish(), 1);
    EXPECT_TRUE(InTestFileExists(dir + "Ks.tmp"));
}

// Writes of at most 1000 bytes a call: legal short writes.
ssize_t ShortWrite(int fd, const void *p, size_t n) { return write(fd, p, n < 1000 ? n : 1000); }
// A file-size limit of 1000 bytes: the write that would pass it fails.
ssize_t LimitedWrite(int fd, const void *p, size_t n) {
    // The file position tells how much has been written: the first call stores 1000 of the 8192
    // bytes, the next finds the position at 1000 and fails with EFBIG.
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 1000) {
        errno = EFBIG;
        return -1;
    }
    return write(fd, p, std::min<size_t>(n, size_t(1000 - at)));
}

TEST_F(OsPatchTest, FailedRewriteKeepsTheOldProgramWholeAndShortWritesGoOn) {
    const std::string old(4096, 'o'), image(8192, 'n');
    InTestWriteFile(dir + "Ks", old);
    InTestWriteFile(dir + "Ks.tmp", image);
    SetOwn(dir + "Ks.tmp");
    ExeFileSetWriteProc(LimitedWrite);
    EXPECT_EQ(OsPatchFinish(), 1);  // goes on running as the patch copy
    // The write broke off after 1000 bytes, yet the program must still hold all 4096 old ones.
    EXPECT_EQ(InTestReadFile(dir + "Ks"), old);
    EXPECT_TRUE(s_launches.empty());
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"Ks", "Ks.tmp"}));  // no half-written file left
    EXPECT_FALSE(OsPatchWriteFile(W(dir + "Ks").c_str(), image.data(), unsigned(image.size()), 0));
    EXPECT_EQ(InTestReadFile(dir + "Ks"), old);

    // The same image now needs at least nine calls, eight of 1000 bytes and one of 192, so the
    // writer has to carry on after each short count.
    ExeFileSetWriteProc(ShortWrite);
    EXPECT_EQ(OsPatchFinish(), 0);
    EXPECT_EQ(InTestReadFile(dir + "Ks"), image);
    struct stat st {};
    ASSERT_EQ(stat((dir + "Ks").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(OsPatchTest, PatchFilesAreNeverWrittenThroughALink) {
    InTestWriteFile(dir + "victim", "player's file");
    // The narrow mode lets the test see whether making the patch file executable reached the
    // link's target.
    chmod((dir + "victim").c_str(), 0600);
    ASSERT_EQ(symlink((dir + "victim").c_str(), (dir + "Ks.tmp").c_str()), 0);
    InTestWriteFile(dir + "Ks", "old");
    ASSERT_TRUE(OsPatchRun("new image", 9, W(dir + "Ks").c_str(), false));
    EXPECT_EQ(InTestReadFile(dir + "victim"), "player's file");
    struct stat st {};
    ASSERT_EQ(stat((dir + "victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // lstat looks at the name itself; stat would follow a link and report a regular file either
    // way.
    ASSERT_EQ(lstat((dir + "Ks.tmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(InTestReadFile(dir + "Ks.tmp"), "new image");
    // Nor read through one.
    EXPECT_EQ(OsPatchOpen(W(dir + "Ks.link").c_str(), false, 0), -1);
    ASSERT_EQ(symlink((dir + "victim").c_str(), (dir + "Ks.link").c_str()), 0);
    EXPECT_EQ(OsPatchOpen(W(dir + "Ks.link").c_str(), false, 0), -1);
}

TEST_F(OsPatchTest, LockLivesInAFolderOfTheUsersOwnAndIsNeverWaitedForEver) {
    // Without this variable the lock falls back to the user data folder, which lies under the test
    // root.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string lock = env.root + "/home/.local/share/Kestrune/MV-Mutex-OsPatch";
    EXPECT_EQ(OsPatchLockPath(), lock);
    InTestWriteFile(dir + "Ks", "old");
    ASSERT_TRUE(OsPatchRun("new", 3, nullptr, false));
    EXPECT_TRUE(InTestFileExists(lock));
    OsPatchReleaseLock();

    // Another holder: the step fails after the wait instead of hanging.
    int holder = open(lock.c_str(), O_RDWR);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    OsPatchSetLockWait(60);
    EXPECT_FALSE(OsPatchRun("new", 3, nullptr, false));
    // Failing to get the lock does not end the program: 1 tells the caller to go on.
    EXPECT_EQ(OsPatchFinish(), 1);
    close(holder);

    // A link planted at the lock's name is refused, not followed.
    unlink(lock.c_str());
    InTestWriteFile(env.root + "/elsewhere", "");
    ASSERT_EQ(symlink((env.root + "/elsewhere").c_str(), lock.c_str()), 0);
    EXPECT_FALSE(OsPatchRun("new", 3, nullptr, false));
    EXPECT_EQ(InTestReadFile(env.root + "/elsewhere"), "");
}

TEST_F(OsPatchTest, OpenWaitsOutALockAndNeverMovesAFileBeingRead) {
    InTestWriteFile(dir + "f", "data");
    int holder = open((dir + "f").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EQ(OsPatchOpen(W(dir + "f").c_str(), false, 60), -1);
    EXPECT_EQ(InTestReadFile(dir + "f"), "data");
    // Closing the holder's descriptor drops its lock, so the next open succeeds with no wait at
    // all.
    close(holder);
    int fd = OsPatchOpen(W(dir + "f").c_str(), false, 0);
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(OsPatchWriteFile(W(dir + "f").c_str(), "ab", 2, 0));
    EXPECT_EQ(InTestReadFile(dir + "f"), "ab");
}

TEST_F(OsPatchTest, RealLaunchStartsAProgramOrFails) {
    // Puts the real start back, as this test needs an actual process.
    OsPatchSetSpawnProc(nullptr);
    EXPECT_TRUE(OsPatchLaunch(u"/bin/true", true));
    EXPECT_FALSE(OsPatchLaunch(W(dir + "missing").c_str(), false));
}

TEST(OsTime, PackedTimesAndDates) {
    OsTimeDesc d{};
    // The low 16 bits count days from 1 January 1900 and the high 16 bits count minutes of the
    // day. So 1439 gives 23:59, and 600 with day 45000 gives 10:00 on 17 March 2023.
    ASSERT_TRUE(OsTimeToDesc(OsTimeFromPacked(0), &d));
    EXPECT_EQ(d.year, 1900u);
    EXPECT_EQ(d.month, 1u);
    EXPECT_EQ(d.day, 1u);
    EXPECT_EQ(d.dayOfWeek, 1u);  // a Monday
    EXPECT_EQ(d.hour, 0u);
    ASSERT_TRUE(OsTimeToDesc(OsTimeFromPacked(1439u << 16), &d));
    EXPECT_EQ(d.day, 1u);
    EXPECT_EQ(d.hour, 23u);
    EXPECT_EQ(d.minute, 59u);
    ASSERT_TRUE(OsTimeToDesc(OsTimeFromPacked((600u << 16) | 45000u), &d));
    EXPECT_EQ(d.year, 2023u);
    EXPECT_EQ(d.month, 3u);
    EXPECT_EQ(d.day, 17u);
    EXPECT_EQ(d.hour, 10u);
    // The result is in units of 100 ns since 1601: the first number is the 109207 days up to 1900,
    // the second is one day.
    EXPECT_EQ(OsTimeFromPacked(1), 94354848000000000ull + 864000000000ull);
}

TEST(OsTime, ClockFormatsAndCounter) {
    static const struct { const char16_t *pattern; unsigned flags; } kCases[] = {
        {u"HH:mm:ss", OS_TIME_24HOUR | OS_TIME_2DIGIT_HOUR},
        {u"H:mm", OS_TIME_24HOUR},
        {u"h:mm:ss tt", OS_TIME_12HOUR},
        {u"hh:mm tt", OS_TIME_12HOUR | OS_TIME_2DIGIT_HOUR},
        {u"mm:ss", 0},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(OsTimeFormatFlags(c.pattern), c.flags);
    EXPECT_NE(OsTimeGetLocaleFormat() & (OS_TIME_24HOUR | OS_TIME_12HOUR), 0u);

    // The counter runs at ten million ticks a second, so 25000 ticks are 2.5 ms, cut down to 2.
    EXPECT_EQ(OsTimeCounterToMilliseconds(25000), 2u);
    EXPECT_EQ(OsTimeCounterToMicroseconds(25), 2u);
    // Forty days of uptime: no overflow in the product; results wrap at 32 bits.
    uint64_t ticks = 40ull * 86400 * 10000000;
    EXPECT_EQ(OsTimeCounterToMilliseconds(ticks), uint32_t(40ull * 86400 * 1000));
    // Forty days are 3456000000 ms, which still fits 32 bits, but 3456000000000 microseconds wrap
    // to 2846294016.
    EXPECT_EQ(OsTimeCounterToMicroseconds(ticks), uint64_t(uint32_t(40ull * 86400 * 1000000)));
    uint64_t a = OsTimeGetCounter();
    // Two reads may fall in the same tick, so equal values are allowed.
    EXPECT_GE(OsTimeGetCounter(), a);
}

}  // namespace
