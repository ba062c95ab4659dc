// Stand-in for the login client API (GcApiStartup, GcApiShutdown,
// GcApiSetServerAddress, GcApiSetAuthData, GcApiGetAccountTerritory) and the
// file client's port (FcSrvGetPort), under names of its own so that it can
// live beside the login client while that is being built. There is no login
// server behind it: start-up reports that none can be reached.
#pragma once
#include <cstdint>

#include "main/neighbours/nbrecord.h"

bool NbGcStartup(uint32_t port);
void NbGcShutdown();
// The authsrv option: a dotted IPv4 address with an optional port.
void NbGcSetServerAddress(const char16_t *text);
bool NbGcSetAuthData(uint32_t bytes, const void *data);
uint32_t NbGcGetAccountTerritory();
uint32_t NbFcSrvGetPort();
