// Linked into every test program. With KS_TEST_CPU_TIMES set, each test's
// CPU time (all the process's threads, the decoders' and the GL driver's
// included, and the child processes it waited for: death tests, programs it
// ran) is printed after it ends: scripts/measure-tests ranks tests by
// it, as wall time on a busy machine says little.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/resource.h>

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9 + double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
           double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1e-6;
}

class CpuTimePrinter : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo &) override { m_start = CpuSeconds(); }
    void OnTestEnd(const testing::TestInfo &info) override {
        std::printf("[ CPU ms   ] %s.%s %ld\n", info.test_suite_name(), info.name(),
                    long((CpuSeconds() - m_start) * 1000));
        std::fflush(stdout);
    }

private:
    double m_start = 0;
};

class CpuTimeInstaller : public testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("KS_TEST_CPU_TIMES") && !m_installed) {
            testing::UnitTest::GetInstance()->listeners().Append(new CpuTimePrinter);
            m_installed = true;
        }
    }

private:
    bool m_installed = false;
};

const testing::Environment *const s_cpuTimes = testing::AddGlobalTestEnvironment(new CpuTimeInstaller);

}  // namespace
