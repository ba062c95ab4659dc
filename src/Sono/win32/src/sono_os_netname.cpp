#include "Sono/win32/src/sono_os_netname.h"
#include "Sono/win32/src/sono_os_socket.h"  // first: Winsock before anything that may bring windows.h

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Sono/win32/src/sono_os_net.h"

namespace {

std::atomic<uint32_t> s_timeout{SONO_NET_DEFAULT_TIMEOUT_MS};
std::atomic<SonoNetResolver> s_resolver{nullptr};
// Look-ups whose thread still runs, answered in time or not: a resolver that
// hangs keeps its thread, so new ones are refused past the cap.
std::atomic<uint32_t> s_inFlight{0};

// A dotted IPv4 address in network order; false for anything else.
bool SonoNetParseIpv4(const char *text, uint32_t *out) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    *out = a.s_addr;
    return true;
}

bool SameAsciiNoCase(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The host override table of the platform (name=addr;name=addr).
bool FromOverrides(const char *host, uint32_t *out) {
    const char *table = std::getenv("KS_HOSTS");
    if (!table)
        return false;
    // With or without a trailing dot on either side, a name is the same host.
    size_t n = std::strlen(host);
    if (n && host[n - 1] == '.')
        --n;
    for (const char *p = table; *p;) {
        const char *end = std::strchr(p, ';');
        const char *eq = std::strchr(p, '=');
        if (!end)
            end = p + std::strlen(p);
        size_t key = eq && eq < end ? size_t(eq - p) : 0;
        if (key && p[key - 1] == '.')
            --key;
        if (eq && eq < end && n && key == n && SameAsciiNoCase(p, host, n)) {
            char addr[64] = {};
            const size_t len = size_t(end - eq - 1) < sizeof(addr) - 1 ? size_t(end - eq - 1) : sizeof(addr) - 1;
            std::memcpy(addr, eq + 1, len);
            if (SonoNetParseIpv4(addr, out))
                return true;
        }
        p = *end ? end + 1 : end;
    }
    return false;
}

SonoResult SonoNetSystemResolve(const char *host, uint32_t *out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return SONO_RESULT_NOT_FOUND;
    *out = reinterpret_cast<sockaddr_in *>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return SONO_RESULT_OK;
}

struct Lookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    SonoResult result = SONO_RESULT_NOT_FOUND;
    uint32_t address = 0;
};

}  // namespace

// The look-up runs on a thread of its own so that the caller can give up
// after the time-out; a late answer is dropped.
SonoResult SonoNetResolveHost(const char *host, uint32_t *out) {
    if (!host || !out)
        return SONO_RESULT_BAD_ARGUMENT;
    if (FromOverrides(host, out))
        return SONO_RESULT_OK;
    if (s_inFlight.fetch_add(1) >= SONO_NET_MAX_LOOKUPS) {
        --s_inFlight;
        return SONO_RESULT_NET_LOOKUP;
    }
    const SonoNetResolver resolver = s_resolver.load();
    std::shared_ptr<Lookup> lookup;
    try {
        lookup = std::make_shared<Lookup>();
        std::thread([lookup, resolver, name = std::string(host)] {
            uint32_t address = 0;
            const SonoResult r =
                resolver ? resolver(name.c_str(), &address) : SonoNetSystemResolve(name.c_str(), &address);
            {
                std::lock_guard<std::mutex> guard(lookup->lock);
                lookup->result = r;
                lookup->address = address;
                lookup->finished = true;
                lookup->done.notify_all();
            }
            --s_inFlight;
        }).detach();
    } catch (const std::exception &) {  // no thread (or no memory) for it
        --s_inFlight;
        return SONO_RESULT_NET_LOOKUP;
    }
    std::unique_lock<std::mutex> guard(lookup->lock);
    if (!lookup->done.wait_for(guard, std::chrono::milliseconds(s_timeout.load()),
                               [&] { return lookup->finished; }))
        return SONO_RESULT_NET_LOOKUP;
    *out = lookup->address;
    return lookup->result;
}

uint32_t SonoNetGetLookupsInFlight() {
    return s_inFlight.load();
}

void SonoNetSetTimeout(uint32_t milliseconds) {
    s_timeout = milliseconds ? milliseconds : SONO_NET_DEFAULT_TIMEOUT_MS;
}

uint32_t SonoNetGetTimeout() {
    return s_timeout.load();
}

void SonoNetSetResolver(SonoNetResolver resolver) {
    s_resolver = resolver;
}
