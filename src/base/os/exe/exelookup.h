// Asynchronous host-name lookup on the "ExeLookup" thread, and the
// executive's IPv4 socket address with its text conversions.
#pragma once
#include <cstddef>
#include <cstdint>

// 24 bytes: u16 family (2), u16 port and u32 address in network byte order,
// then 16 zero bytes. Sockets connect to the first 16 bytes.
struct ExeAddr {
    uint16_t family;
    uint16_t port;
    uint32_t addr;
    uint8_t zero[16];
};
static_assert(sizeof(ExeAddr) == 24);

inline constexpr uint16_t EXE_ADDR_FAMILY_INET = 2;
inline constexpr uint32_t EXE_ADDR_MAX_NAME_CHARS = 128;

// Called once per lookup on the "ExeLookup" thread; count 0 gives a null array.
using ExeAddrLookupProc = void (*)(void *userValue, const char16_t *name, unsigned count,
                                   const ExeAddr *addrs);

// The name may end in ":port", which (when non-zero) replaces the default port.
void ExeAddrLookup(uint32_t *cancelId, ExeAddrLookupProc proc, const char16_t *name,
                   uint32_t defaultPort, void *userValue);
// Completes every lookup of `proc` still in flight (only `cancelId` unless 0)
// with no address.
void ExeAddrCancel(ExeAddrLookupProc proc, uint32_t cancelId);
// Stops the lookup thread, completing pending lookups with no address first.
void ExeAddrShutdown(uint32_t timeoutMs);

// The host override table of KS_HOSTS ("name=addr;name=addr"): the address
// (network order) of a name, compared without case and with or without a
// trailing dot on either side. False when the name has no valid entry.
bool ExeHostOverride(const char *name, uint32_t *ip);

// Test hook: resolves in place of getaddrinfo (null restores it); returns 0
// with up to `max` network-order addresses, or an error.
using ExeAddrResolveProc = int (*)(const char *host, uint32_t *ips, unsigned max, unsigned *count);
void ExeAddrSetResolver(ExeAddrResolveProc proc);

// Parses "a.b.c.d[:port]"; returns 1 or 0.
int ExeAddrFromString(ExeAddr *addr, const char16_t *str, uint32_t defaultPort);
// Format 0 "a.b.c.d", format 1 "a.b.c.d:port"; returns characters written.
unsigned ExeAddrToString(const ExeAddr &addr, char16_t *str, unsigned chars, unsigned format);
int ExeAddrCompare(const ExeAddr &a, const ExeAddr &b);
bool ExeAddrEqual(const ExeAddr &a, const ExeAddr &b);
void ExeAddrSetPort(uint32_t port, ExeAddr *addr);
uint32_t ExeAddrGetPort(const ExeAddr &addr);
// The IPv4 address in host order (a.b.c.d gives 0xAABBCCDD).
uint32_t ExeAddrGetIp(const ExeAddr &addr);
void ExeAddrSetIp(uint32_t hostOrderIp, ExeAddr *addr);
