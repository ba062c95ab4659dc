/*
 * Runs each failing check in a child process and compares its exit code and stderr with a pattern.
 * The hook is installed inside the death statement, so the parent and the other tests keep the
 * plain report line.
 */
#include "base/os/exe/errdump/ederror.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void WriteAtExit() {
    fputs("exit handler ran\n", stderr);
}

void Reporter(const char *expr, const char *file, int line) {
    char buf[256];
    int n = snprintf(buf, sizeof(buf), "reported %s|%s|%d\n", expr, file, line);
    (void)!write(2, buf, size_t(n));
}
}  // namespace

class ErrAssertDeathTest : public testing::Test {
protected:
    // The threadsafe style starts the test program anew for the child instead of running the
    // statement straight after a fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The whole of stderr is the one report line: no exit handler ran after it.
TEST_F(ErrAssertDeathTest, WritesLineAndExitsWithOne) {
    EXPECT_EXIT(
        {
            atexit(WriteAtExit);
            ErrAssert("count < 4", "base/rtl/array", 77);
        },
        testing::ExitedWithCode(1), "^Assertion failed: count < 4, file base/rtl/array, line 77\n$");
    EXPECT_EXIT(ASSERT(1 + 1 == 3), testing::ExitedWithCode(1), "Assertion failed: 1 \\+ 1 == 3, file .*ederror_test\\.cpp");
}

TEST_F(ErrAssertDeathTest, MissingFileNamesTheRoutinesOwnFile) {
    EXPECT_EXIT(ErrAssert("x", nullptr, 3), testing::ExitedWithCode(1), "file .*errdump/ederror\\.cpp, line 3\n$");
}

TEST_F(ErrAssertDeathTest, ReporterTakesOverAndExitCodeStaysOne) {
    // The formatted message reaches the hook as the expression text: 0x57u under %#x gives
    // "CreateEvent 0x57".
    EXPECT_EXIT(
        {
            ErrSetAssertReporter(Reporter);
            ERRFATAL("CreateEvent %#x", 0x57u);
        },
        testing::ExitedWithCode(1), "^reported CreateEvent 0x57\\|.*ederror_test\\.cpp\\|[0-9]+\n$");
}
