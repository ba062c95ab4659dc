// Linked into every test program. The leak check runs when the last test has
// ended, not at exit: by then the exit handlers are ending threads (the
// software GL driver's shader-cache queue and its display, the executive's
// workers), and the leak checker's stop of the world fails on a thread that
// exits under it. Here every thread still waits where the tests left it.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KS_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KS_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef KS_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtEnd : public testing::Environment {
public:
    // Reports and ends the process as the check at exit would; that check
    // then does not run again.
    void TearDown() override { __lsan_do_leak_check(); }
};

const testing::Environment *const s_leakCheck = testing::AddGlobalTestEnvironment(new LeakCheckAtEnd);

}  // namespace

// The checker's record of the thread storage of libraries loaded at run time
// (the software GL driver's) can go stale, and its stop of the world then
// faults reading it. Without that record it scans the threads' static
// storage, which is all the project's own code uses.
extern "C" const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
