/*
 * Checks the lookup functions against the real lookup thread, and the address functions on their
 * own. Callbacks store their results in a Collector, on which the test thread waits before it
 * looks at them. Name resolution is steered by the KS_HOSTS variable or by a resolver that blocks
 * on a gate, so that cancel and shutdown can be tested with queries certain to be unanswered. The
 * variable, the resolver hook and the gate are process-wide, so each test sets the state it needs
 * and puts back the variable or hook it changed.
 */
#include "base/os/exe/exelookup.h"

#include <arpa/inet.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Result {
    std::u16string name;
    std::vector<ExeAddr> addrs;
    std::string thread;
};

// Must outlive every lookup it is passed to, since OnLookup writes to it from another thread. The
// tests therefore wait for all their completions before it goes out of scope.
struct Collector {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Result> results;
    // Gives up after ten seconds, so a lost completion fails the test instead of hanging it.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return results.size() >= n; });
    }
};

void OnLookup(void *user, const char16_t *name, unsigned count, const ExeAddr *addrs) {
    auto *c = static_cast<Collector *>(user);
    // Name and addresses are copied because both belong to the lookup, which is gone after the
    // callback returns.
    Result r;
    r.name = name;
    if (count)
        r.addrs.assign(addrs, addrs + count);
    else
        EXPECT_EQ(addrs, nullptr);
    char thread[16] = {};
    pthread_getname_np(pthread_self(), thread, sizeof(thread));
    r.thread = thread;
    std::lock_guard<std::mutex> lock(c->mutex);
    c->results.push_back(r);
    c->cv.notify_all();
}

// A resolver that holds every query until released.
std::mutex s_gateLock;
std::condition_variable s_gateCv;
bool s_gateOpen;
int HeldResolver(const char *, uint32_t *ips, unsigned, unsigned *count) {
    std::unique_lock<std::mutex> lock(s_gateLock);
    s_gateCv.wait(lock, [] { return s_gateOpen; });
    ips[0] = htonl(0x0A000001);
    *count = 1;
    return 0;
}
void OpenGate(bool open) {
    std::lock_guard<std::mutex> lock(s_gateLock);
    s_gateOpen = open;
    s_gateCv.notify_all();
}

TEST(ExeAddrLookup, HostOverrideAndPortSuffix) {
    setenv("KS_HOSTS", "login.test=127.0.0.9;files.test=10.1.2.3", 1);
    Collector c;
    uint32_t id1 = 0, id2 = 0;
    ExeAddrLookup(&id1, OnLookup, u"login.test:80", 6112, &c);
    // "x" is not a number, so the default port 6112 stays, and the host still matches its override
    // despite the different case.
    ExeAddrLookup(&id2, OnLookup, u"FILES.test:x", 6112, &c);
    EXPECT_TRUE(id1 & 1);
    EXPECT_NE(id1, id2);
    // Both lookups are finished after this, so the results can be read without the lock. Their
    // order is not assumed: the loop tells them apart by name.
    ASSERT_TRUE(c.WaitFor(2));
    for (const Result &r : c.results) {
        EXPECT_EQ(r.thread, "ExeLookup");
        ASSERT_EQ(r.addrs.size(), 1u);
        if (r.name == u"login.test:80") {
            EXPECT_EQ(ExeAddrGetIp(r.addrs[0]), 0x7F000009u);
            EXPECT_EQ(ExeAddrGetPort(r.addrs[0]), 80u);
        } else {
            EXPECT_EQ(r.name, u"FILES.test:x");
            EXPECT_EQ(ExeAddrGetIp(r.addrs[0]), 0x0A010203u);
            EXPECT_EQ(ExeAddrGetPort(r.addrs[0]), 6112u);
        }
        EXPECT_EQ(r.addrs[0].family, EXE_ADDR_FAMILY_INET);
    }
    unsetenv("KS_HOSTS");
}

// A name matches its override with or without a trailing dot on either side,
// without case; a bad address or a near name does not match.
TEST(ExeAddrLookup, HostOverrideTable) {
    // Covers a key with its own trailing dot, an address out of range, an empty entry and one
    // without "=". The second bad.test entry must be reached after the first one fails.
    setenv("KS_HOSTS", "auth1.kestrune.example.=127.0.0.7;files.test=10.1.2.3;bad.test=300.1.1.1;"
           ";noequals;bad.test=10.0.0.5", 1);
    struct Case {
        const char *name;
        uint32_t ip;  // host order; 0 = no override
    } cases[] = {
        {"Auth1.kestrune.example.", 0x7F000007}, {"auth1.kestrune.example", 0x7F000007},
        {"files.test.", 0x0A010203},             {"FILES.TEST", 0x0A010203},
        {"bad.test", 0x0A000005},                {"files.test..", 0},
        {"files.tes", 0},                        {".", 0},
        {"", 0},                                 {"noequals", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t ip = 0;
        EXPECT_EQ(ExeHostOverride(c.name, &ip), c.ip != 0);
        // ip starts at 0 and must still be 0 when no override is found.
        EXPECT_EQ(ntohl(ip), c.ip);
    }
    unsetenv("KS_HOSTS");
    uint32_t ip = 0;
    EXPECT_FALSE(ExeHostOverride("files.test", &ip));
}

TEST(ExeAddrLookup, SystemResolverFindsLoopbackAddress) {
    Collector c;
    uint32_t id = 0;
    // A numeric host needs no name server. Port 0 in the suffix keeps the default 7.
    ExeAddrLookup(&id, OnLookup, u"127.0.0.1:0", 7, &c);
    ASSERT_TRUE(c.WaitFor(1));
    ASSERT_EQ(c.results[0].addrs.size(), 1u);
    EXPECT_EQ(ExeAddrGetIp(c.results[0].addrs[0]), 0x7F000001u);
    EXPECT_EQ(ExeAddrGetPort(c.results[0].addrs[0]), 7u);
}

TEST(ExeAddrLookup, CancelCompletesAtOnceAndDropsLateAnswer) {
    OpenGate(false);
    ExeAddrSetResolver(HeldResolver);
    Collector c;
    uint32_t a = 0, b = 0;
    ExeAddrLookup(&a, OnLookup, u"one", 1, &c);
    ExeAddrLookup(&b, OnLookup, u"two", 1, &c);
    ExeAddrCancel(OnLookup, a);
    // The gate is still shut, so this completion can only come from the cancel.
    ASSERT_TRUE(c.WaitFor(1));
    EXPECT_EQ(c.results[0].name, u"one");
    EXPECT_TRUE(c.results[0].addrs.empty());
    OpenGate(true);
    // Opening the gate releases both queries. The answer for "one" no longer has a lookup, so the
    // second result must be "two".
    ASSERT_TRUE(c.WaitFor(2));
    EXPECT_EQ(c.results[1].name, u"two");
    EXPECT_EQ(c.results[1].addrs.size(), 1u);

    // Cancel by procedure with id 0 reaches every pending lookup of it.
    OpenGate(false);
    ExeAddrLookup(&a, OnLookup, u"three", 1, &c);
    ExeAddrLookup(&b, OnLookup, u"four", 1, &c);
    // Both resolver threads are held at the gate, so neither lookup can have been answered before
    // the cancel.
    ExeAddrCancel(OnLookup, 0);
    ASSERT_TRUE(c.WaitFor(4));
    EXPECT_TRUE(c.results[2].addrs.empty());
    EXPECT_TRUE(c.results[3].addrs.empty());
    OpenGate(true);
    // The held queries took their copy of the resolver when they started; this affects only the
    // lookup below.
    ExeAddrSetResolver(nullptr);
    // The late answers find nothing: still four completions.
    ExeAddrLookup(&a, OnLookup, u"127.0.0.1", 1, &c);
    ASSERT_TRUE(c.WaitFor(5));
    EXPECT_EQ(c.results.size(), 5u);
}

TEST(ExeAddrLookup, ShutdownCompletesPendingLookups) {
    OpenGate(false);
    ExeAddrSetResolver(HeldResolver);
    Collector c;
    uint32_t id = 0;
    ExeAddrLookup(&id, OnLookup, u"pending", 1, &c);
    ExeAddrShutdown(5000);
    // No wait is needed: the lookup thread runs the remaining callbacks before it reports its end,
    // and ExeAddrShutdown waits for that report.
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_TRUE(c.results[0].addrs.empty());
    // Lets the detached resolver thread finish. Its answer finds no lookup and cannot reach the
    // Collector.
    OpenGate(true);
    ExeAddrSetResolver(nullptr);
}

TEST(ExeAddr, ParsesDottedAddresses) {
    struct Case {
        const char16_t *text;
        int ok;
        uint32_t ip, port;
    } cases[] = {
        {u"1.2.3.4:0", 0, 0, 0},        {u"0.0.0.0", 0, 0, 0},
        {u"256.1.1.1", 0, 0, 0},        {u"1.2.3.4.5", 0, 0, 0},
        {u"1,2,3,4", 0, 0, 0},          {u" 010.0.0.1", 1, 0x08000001, 6112},
        {u"10.0.0.1 ", 1, 0x0A000001, 6112}, {u"10.1", 1, 0x0A010000, 6112},
        {u"1.2.3.4:0x50", 1, 0x01020304, 80}, {u"1.2.3.4:65536", 0, 0, 0},
        {u"x.1.2.3", 0, 0, 0},
    };
    for (const Case &c : cases) {
        ExeAddr a;
        ASSERT_EQ(ExeAddrFromString(&a, c.text, 6112), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(ExeAddrGetIp(a), c.ip);
        EXPECT_EQ(ExeAddrGetPort(a), c.port);
        EXPECT_EQ(a.family, 2);
    }
}

TEST(ExeAddr, FormatsAndCompares) {
    ExeAddr a, b;
    // The default port 0 would be refused, but the text brings its own.
    ExeAddrFromString(&a, u"10.0.0.1:80", 0);
    ExeAddrFromString(&b, u"9.0.0.2:80", 0);
    char16_t text[32];
    EXPECT_EQ(ExeAddrToString(a, text, 32, 1), 11u);
    EXPECT_EQ(std::u16string(text), u"10.0.0.1:80");
    ExeAddrToString(a, text, 32, 0);
    EXPECT_EQ(std::u16string(text), u"10.0.0.1");
    // The last octet weighs most.
    EXPECT_LT(ExeAddrCompare(a, b), 0);
    EXPECT_FALSE(ExeAddrEqual(a, b));
    ExeAddrSetPort(81, &b);
    ExeAddrFromString(&b, u"10.0.0.1:81", 0);
    EXPECT_TRUE(ExeAddrEqual(a, b));
    // The addresses match, so the ports decide: 80 and 81 are stored differently.
    EXPECT_NE(ExeAddrCompare(a, b), 0);
}

}  // namespace
