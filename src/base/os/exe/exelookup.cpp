/*
 * Turns host names into IPv4 addresses without blocking the caller, and parses, prints and
 * compares the address records. ExeAddrLookup lists a pending Lookup and, unless an override has
 * the answer, starts a detached thread running Resolve. Its result goes through the answer queue
 * to ThreadMain, which finds the lookup by query number and calls the caller's procedure.
 * Overrides, cancels and the quit request use the same queue, so callbacks run on the lookup
 * thread alone. One mutex guards the lists, the id counters and the resolver hook, and it is
 * released before a callback runs.
 */
#include "base/os/exe/exelookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exethread.h"

namespace {

constexpr uint32_t EXE_PERF_LOOKUPS_PENDING = 14;
constexpr uint32_t EXE_PERF_LOOKUPS_STARTED = 15;

// The pending list owns an entry until ThreadMain unlinks it; Complete then deletes it. A
// cancelled entry stays listed with query 0 until the thread takes its completion from the queue.
struct Lookup {
    uint32_t cancelId;
    uint32_t query;  // 0 once answered, cancelled or failed
    ExeAddrLookupProc proc;
    uint32_t port;
    void *userValue;
    char16_t name[EXE_ADDR_MAX_NAME_CHARS + 1];
};

// An answer for the lookup thread; query 0 completes a cancelled lookup.
struct Answer {
    bool quit;
    uint32_t query;
    int error;
    std::vector<uint32_t> ips;  // network order
};

// Heap-held: resolver threads may still post while the process exits.
struct State {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended;
    std::list<Lookup *> pending;
    std::deque<Answer> answers;
    HExeThread thread = nullptr;
    bool threadEnded = false;
    uint32_t nextCancelId = 1;
    uint32_t nextQuery = 1;
};
State &s = *new State;

// The caller must not hold s.lock, which is not recursive; ExeAddrCancel and ExeAddrShutdown hold
// it and so push their answers directly.
void PostAnswer(Answer answer) {
    std::lock_guard<std::mutex> lock(s.lock);
    s.answers.push_back(std::move(answer));
    s.wake.notify_one();
}

// Runs without s.lock, so the callback may itself start or cancel lookups. The lookup must already
// be off the pending list. An error leaves addrs empty, which the callback sees as count 0 and a
// null array; the array lives only for the duration of the call.
void Complete(Lookup *lookup, int error, const std::vector<uint32_t> &ips) {
    std::vector<ExeAddr> addrs;
    if (!error) {
        for (uint32_t ip : ips) {
            ExeAddr a{};
            a.family = EXE_ADDR_FAMILY_INET;
            ExeAddrSetPort(lookup->port, &a);
            a.addr = ip;
            addrs.push_back(a);
        }
    }
    lookup->proc(lookup->userValue, lookup->name, unsigned(addrs.size()),
                 addrs.empty() ? nullptr : addrs.data());
    delete lookup;
    ExePerfCounterAdd(EXE_PERF_LOOKUPS_PENDING, -1);
}

uint32_t ThreadMain(ExeThread *) {
    for (;;) {
        Answer answer;
        {
            std::unique_lock<std::mutex> lock(s.lock);
            s.wake.wait(lock, [] { return !s.answers.empty(); });
            answer = std::move(s.answers.front());
            s.answers.pop_front();
        }
        if (answer.quit)
            break;
        Lookup *found = nullptr;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
                // Query 0 matches the first cancelled entry, not necessarily the one whose cancel
                // queued this answer. That is enough, as each cancelled lookup queues exactly one
                // such answer.
                if ((*it)->query == answer.query) {
                    found = *it;
                    found->query = 0;
                    s.pending.erase(it);
                    break;
                }
            }
        }
        // An answer whose lookup was cancelled finds nothing and is dropped.
        if (found)
            Complete(found, answer.error, answer.ips);
    }
    // After quit, whatever is still pending completes with no address. The lock is retaken for
    // each entry, so a lookup that a callback adds here is completed too.
    for (;;) {
        Lookup *left = nullptr;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            if (s.pending.empty())
                break;
            left = s.pending.front();
            left->query = 0;
            s.pending.pop_front();
        }
        Complete(left, -1, {});
    }
    std::lock_guard<std::mutex> lock(s.lock);
    s.threadEnded = true;
    s.ended.notify_all();
    return 0;
}

// Guarded by s.lock. Each lookup copies it when it starts, so a change does not reach queries
// already under way.
ExeAddrResolveProc s_resolver;

// Runs on its own detached thread with by-value arguments, and never touches the Lookup, which a
// cancel may have deleted by now. Only the query number ties the answer to its request.
void Resolve(uint32_t query, std::string host, ExeAddrResolveProc resolver) {
    Answer answer{false, query, 0, {}};
    if (resolver) {
        uint32_t ips[16];
        unsigned count = 0;
        answer.error = resolver(host.c_str(), ips, 16, &count);
        answer.ips.assign(ips, ips + (answer.error ? 0 : count));
        PostAnswer(std::move(answer));
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) {
        answer.error = -1;
    } else {
        for (addrinfo *ai = result; ai; ai = ai->ai_next) {
            if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in))
                continue;
            uint32_t ip = reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr.s_addr;
            bool seen = false;
            // Keeps the first occurrence of each address, in the order getaddrinfo gave them.
            for (uint32_t have : answer.ips)
                seen |= have == ip;
            if (!seen)
                answer.ips.push_back(ip);
        }
        freeaddrinfo(result);
    }
    PostAnswer(std::move(answer));
}

// Reads a number the way the C library's base-0 conversion does:
// 0x hexadecimal, a leading 0 octal, else decimal. Returns characters read.
size_t ReadNumber(const char16_t *p, uint32_t *value) {
    uint32_t base = 10;
    size_t i = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        auto hex = [](char16_t c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        };
        // Without a hex digit after "0x" the base stays 10: "0xg" reads as 0 with one character
        // used.
        if (hex(p[2])) {
            base = 16;
            i = 2;
        }
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t v = 0;
    size_t start = i;
    for (;; ++i) {
        char16_t c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (d >= base)
            break;
        // v is at most 2^32 before this step, so even times 16 it fits in 64 bits, and a saturated
        // value stays saturated however many digits follow.
        v = v * base + d;
        if (v > 0xFFFFFFFFull)
            v = 0x100000000ull;  // saturate: out of every range below
    }
    // Base 8 is exempt because its leading 0 is itself a digit: "08" gives 0 with one character
    // used. When nothing is read, *value is left unchanged.
    if (i == start && base != 8)
        return 0;
    *value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
    return i;
}

bool IsSpace(char16_t c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

}  // namespace

void ExeAddrLookup(uint32_t *cancelId, ExeAddrLookupProc proc, const char16_t *name,
                   uint32_t defaultPort, void *userValue) {
    ASSERTMSG(proc, "lookupProc");
    ASSERTMSG(name, "name");
    ExeInitialize();
    Lookup *lookup = new Lookup{};
    ExePerfCounterAdd(EXE_PERF_LOOKUPS_PENDING, 1);
    ExePerfCounterAdd(EXE_PERF_LOOKUPS_STARTED, 1);
    lookup->proc = proc;
    lookup->userValue = userValue;
    lookup->port = defaultPort;
    size_t n = 0;
    for (; name[n] && n < EXE_ADDR_MAX_NAME_CHARS; ++n)
        lookup->name[n] = name[n];
    // The callback gets this copy of the name, port suffix included, cut at 128 characters.
    lookup->name[n] = 0;

    // The host part in the 8-bit code page; text after the first ':' is a port.
    std::string host;
    for (size_t i = 0; name[i] && host.size() < EXE_ADDR_MAX_NAME_CHARS; ++i)
        host += name[i] < 0x100 ? char(name[i]) : '?';
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        std::u16string portText(host.begin() + ptrdiff_t(colon) + 1, host.end());
        uint32_t port = 0;
        // A suffix with no number, or with 0, keeps the default port; the suffix is cut from the
        // host either way.
        if (ReadNumber(portText.c_str(), &port) && port)
            lookup->port = port;
        host.resize(colon);
    }

    uint32_t query;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // The thread starts with the first lookup, and again with the first one after
        // ExeAddrShutdown has cleared s.thread. It needs s.lock to read the queue, so it waits
        // until this block has listed the lookup.
        if (!s.thread) {
            s.threadEnded = false;
            s.thread = ExeThreadCreate(ThreadMain, nullptr, u"ExeLookup");
        }
        ASSERTMSG(s.nextCancelId & 1, "s_nextLookupCancelId & 1");
        // Counting 1, 3, 5 and so on keeps ids odd even after wrapping, so none is ever 0, which
        // ExeAddrCancel takes to mean every lookup of the procedure.
        lookup->cancelId = s.nextCancelId;
        s.nextCancelId += 2;
        query = s.nextQuery++;
        // Skips 0 on wrap-around, since 0 marks a cancelled lookup.
        if (!query)
            query = s.nextQuery++;
        lookup->query = query;
        s.pending.push_back(lookup);
    }
    if (cancelId)
        *cancelId = lookup->cancelId;

    uint32_t ip;
    // An override is queued like any other answer, so the callback still runs on the lookup thread
    // and not inside this call.
    if (ExeHostOverride(host.c_str(), &ip)) {
        PostAnswer({false, query, 0, {ip}});
        return;
    }
    // getaddrinfo blocks, so each query runs beside the lookup thread, which
    // stays free to complete cancels at once.
    ExeAddrResolveProc resolver;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        resolver = s_resolver;
    }
    std::thread(Resolve, query, host, resolver).detach();
}

void ExeAddrSetResolver(ExeAddrResolveProc proc) {
    std::lock_guard<std::mutex> lock(s.lock);
    s_resolver = proc;
}

void ExeAddrCancel(ExeAddrLookupProc proc, uint32_t cancelId) {
    std::lock_guard<std::mutex> lock(s.lock);
    for (Lookup *lookup : s.pending) {
        // Entries already cancelled are passed over; a second zero answer for one of them would
        // complete some other cancelled lookup early.
        if (lookup->proc != proc || (cancelId && lookup->cancelId != cancelId) || !lookup->query)
            continue;
        // Clearing the query number makes the resolver's later answer match nothing. The callback
        // comes from the lookup thread, possibly after this function has returned.
        lookup->query = 0;
        s.answers.push_back({false, 0, -1, {}});
    }
    s.wake.notify_one();
}

void ExeAddrShutdown(uint32_t timeoutMs) {
    HExeThread thread;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        thread = s.thread;
        if (!thread)
            return;
        // The queue is first in, first out, so answers posted before this one are still delivered
        // with their addresses.
        s.answers.push_back({true, 0, 0, {}});
        s.wake.notify_one();
    }
    bool ended;
    {
        std::unique_lock<std::mutex> lock(s.lock);
        // The predicate also covers a thread that ended before this wait began.
        if (timeoutMs == 0xFFFFFFFF)
            s.ended.wait(lock, [] { return s.threadEnded; });
        else
            s.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return s.threadEnded; });
        ended = s.threadEnded;
        s.thread = nullptr;
    }
    // After a time-out the thread may still be inside a callback, so its handle is closed without
    // waiting for it.
    if (ended)
        ExeThreadWait(thread, 0xFFFFFFFF);
    ExeThreadCloseHandle(thread);
}

int ExeAddrFromString(ExeAddr *addr, const char16_t *str, uint32_t defaultPort) {
    ASSERTMSG(addr, "addr");
    ASSERTMSG(str, "str");
    // Every failure returns before the fields are set below, so a rejected string leaves an
    // all-zero address.
    memset(addr, 0, sizeof(*addr));
    const char16_t *p = str;
    while (IsSpace(*p))
        ++p;
    uint32_t ip = 0;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9')
            return 0;
        uint32_t v = 0;
        size_t used = ReadNumber(p, &v);
        if (!used || v > 255)
            return 0;
        p += used;
        // The first part goes into the top byte, and missing parts stay zero: "10.1" gives
        // 0x0A010000, that is 10.1.0.0.
        ip |= v << (24 - 8 * part);
        // A space ends the address, and whatever follows it is ignored, even a port.
        if (!*p || *p == ':' || IsSpace(*p))
            break;
        if (*p != '.' || part == 3)
            return 0;
        ++p;
    }
    if (!ip)
        return 0;
    uint32_t port = defaultPort;
    if (*p == ':') {
        ++p;
        if (*p < '0' || *p > '9')
            return 0;
        size_t used = ReadNumber(p, &port);
        if (!used)
            return 0;
    }
    // Applies to defaultPort as well: with a default of 0 the text must carry its own port.
    if (port < 1 || port > 65535)
        return 0;
    addr->family = EXE_ADDR_FAMILY_INET;
    ExeAddrSetPort(port, addr);
    ExeAddrSetIp(ip, addr);
    return 1;
}

unsigned ExeAddrToString(const ExeAddr &addr, char16_t *str, unsigned chars, unsigned format) {
    ASSERTMSG(format < 2, "format < arrsize(s_fmts)");
    ASSERTMSG(str, "str");
    if (!chars)
        return 0;
    uint32_t ip = ExeAddrGetIp(addr);
    char text[32];
    if (format == 0)
        snprintf(text, sizeof(text), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    else
        snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                 ip & 255, ExeAddrGetPort(addr));
    unsigned n = 0;
    // Stops one short of chars to leave room for the terminator; longer text is cut, and the count
    // returned excludes the terminator.
    for (; text[n] && n + 1 < chars; ++n)
        str[n] = char16_t(text[n]);
    str[n] = 0;
    return n;
}

int ExeAddrCompare(const ExeAddr &a, const ExeAddr &b) {
    // The stored bytes read as little-endian numbers: the last octet weighs most.
    const uint8_t *pa = reinterpret_cast<const uint8_t *>(&a.addr);
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(&b.addr);
    uint32_t va = pa[0] | pa[1] << 8 | pa[2] << 16 | uint32_t(pa[3]) << 24;
    uint32_t vb = pb[0] | pb[1] << 8 | pb[2] << 16 | uint32_t(pb[3]) << 24;
    if (va != vb)
        return va < vb ? -1 : 1;
    const uint8_t *qa = reinterpret_cast<const uint8_t *>(&a.port);
    const uint8_t *qb = reinterpret_cast<const uint8_t *>(&b.port);
    // The port is read the same way: 80 is stored as 00 50 and weighs 0x5000, while 256 is stored
    // as 01 00 and weighs 1. The order is consistent but not numeric.
    return int(qa[0] | qa[1] << 8) - int(qb[0] | qb[1] << 8);
}

// Ignores the port, so two addresses can be equal here and still differ in ExeAddrCompare.
bool ExeAddrEqual(const ExeAddr &a, const ExeAddr &b) {
    return a.addr == b.addr;
}

void ExeAddrSetPort(uint32_t port, ExeAddr *addr) {
    addr->port = htons(uint16_t(port));
}

uint32_t ExeAddrGetPort(const ExeAddr &addr) {
    return ntohs(addr.port);
}

uint32_t ExeAddrGetIp(const ExeAddr &addr) {
    return ntohl(addr.addr);
}

void ExeAddrSetIp(uint32_t hostOrderIp, ExeAddr *addr) {
    addr->addr = htonl(hostOrderIp);
}

namespace {

// The executive's process-exit stop ends the lookup thread.
struct CLookupRegistration {
    // Registered during static initialisation, whether or not a lookup is ever made;
    // ExeAddrShutdown returns at once when there is no thread.
    CLookupRegistration() { ExeSetLookupDestroy(ExeAddrShutdown); }
};
const CLookupRegistration s_registration;

}  // namespace

bool ExeHostOverride(const char *name, uint32_t *ip) {
    const char *env = getenv("KS_HOSTS");
    if (!env || !name)
        return false;
    // A fully qualified name ("host.example.") names the same host as its
    // relative form.
    auto bare = [](std::string_view text) {
        if (!text.empty() && text.back() == '.')
            text.remove_suffix(1);
        return text;
    };
    // Only one dot is dropped, so "files.test.." does not match "files.test", and "." becomes
    // empty and matches nothing.
    const std::string_view wanted = bare(name);
    if (wanted.empty())
        return false;
    std::string_view all(env);
    while (!all.empty()) {
        size_t end = all.find(';');
        std::string_view entry = all.substr(0, end);
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = bare(entry.substr(0, eq));
        if (key.size() != wanted.size() || strncasecmp(key.data(), wanted.data(), key.size()) != 0)
            continue;
        // No allocation: the crash mailer looks names up here too.
        std::string_view text = entry.substr(eq + 1);
        // inet_pton needs a terminated string, which a slice of the environment text is not.
        // Values of 64 characters or more are skipped.
        char value[64];
        if (text.size() >= sizeof(value))
            continue;
        memcpy(value, text.data(), text.size());
        value[text.size()] = 0;
        in_addr a{};
        // An invalid address does not end the search: a later entry for the same name can still
        // supply one.
        if (inet_pton(AF_INET, value, &a) == 1) {
            *ip = a.s_addr;
            return true;
        }
    }
    return false;
}
