#pragma once
// Host-name look-up shared by both platforms' socket layers: the override
// table, then the chosen resolver (or the system's) on a thread of its own,
// given up on after the time-out.

#include <cstdint>

#include "Sono/src/sono_common.h"

// 52 when the look-up timed out, 23 when the host is unknown.
SonoResult SonoNetResolveHost(const char *host, uint32_t *outAddress);

// Each platform's socket layer gives these two.
SonoResult SonoNetSystemResolve(const char *host, uint32_t *outAddress);
// A dotted IPv4 address in network order; false for anything else.
bool SonoNetParseIpv4(const char *text, uint32_t *outAddress);
