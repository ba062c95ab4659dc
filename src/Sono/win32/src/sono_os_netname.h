#pragma once
// Host-name look-up shared by both platforms' socket layers: the override
// table, then the chosen resolver (or the system's) on a thread of its own,
// given up on after the time-out. The system's resolver is written once over
// the calls both socket libraries share (sono_os_socket.h of each platform).

#include <cstdint>

#include "Sono/src/sono_common.h"

// 52 when the look-up timed out, 23 when the host is unknown.
SonoResult SonoNetResolveHost(const char *host, uint32_t *outAddress);
