// Stand-ins for the UI shell (subsystem 16): the interface's start, its
// per-frame work and its end.
#pragma once
#include <cstdint>

#include "base/rtl/rtllog.h"
#include "main/neighbours/nbrecord.h"

struct ClientOptions;
bool UiInitialize(HLogQueue logQueue, const ClientOptions *options);
void UiDestroy();
void UiSetFrameRateLimit(uint32_t rate);
// Until the shell's root frame is wired in (records "UiCreateRootFrame").
void NbCreateRootFrame();
// Writes what the log queue still holds to the log file and closes it (the
// exit sequence, before the queue goes).
void UiFlushLog(HLogQueue queue);
