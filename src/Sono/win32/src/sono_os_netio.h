#pragma once
// The sound library's TCP loops over one platform's socket calls: each
// platform's sono_os_net.cpp makes a single send or receive, the shared
// sono_os_netio.cpp sends or receives a whole buffer or a line with them.

#include <cstdint>

#include "Sono/win32/src/sono_os_net.h"

// What one call moved (0: the peer closed, for a receive), or why it moved
// nothing: interrupted (call again), a non-blocking socket without room or
// data now, or any other failure (a blocking socket's time-out among them).
inline constexpr int64_t SONO_NET_IO_RETRY = -1;
inline constexpr int64_t SONO_NET_IO_WOULD_BLOCK = -2;
inline constexpr int64_t SONO_NET_IO_FAILED = -3;
int64_t SonoNetIoSend(SonoSocket socket, const void *data, uint32_t length);
int64_t SonoNetIoReceive(SonoSocket socket, void *buffer, uint32_t size);

// The IPv4 address of a host given as a dotted address or a name, in network
// order; names are looked up one at a time.
SonoResult SonoNetAddressOf(const char *host, uint32_t *outAddress);
