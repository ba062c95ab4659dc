#pragma once
// Host-name look-up shared by both platforms' socket layers: the override
// table, then the chosen resolver (or the system's) on a thread of its own,
// given up on after the time-out. The system's resolver is written once over
// the calls both socket libraries share (sono_os_socket.h of each platform).

#include <cstdint>

#include "Sono/src/sono_common.h"

// Look-ups that may run at once: one whose resolver never answers keeps
// its thread, and past this many a new look-up fails at once.
constexpr uint32_t SONO_NET_MAX_LOOKUPS = 4;

// 52 when the look-up timed out, could not be started or SONO_NET_MAX_LOOKUPS
// are still running, 23 when the host is unknown, 37 without a host.
SonoResult SonoNetResolveHost(const char *host, uint32_t *outAddress);
// The look-ups whose thread has not finished, late ones included.
uint32_t SonoNetGetLookupsInFlight();
