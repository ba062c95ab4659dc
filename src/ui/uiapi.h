// The interface's start and end: the graphics device in a display mode that
// validates (with a fixed fallback chain), the adapter warnings, the frame
// system, languages, detail, camera and sound settings, fonts, text styles
// and the form file; and the frame rate the paced contexts tick at.
#pragma once
#include <cstdint>

#include "engine/event/evtapi.h"
#include "engine/gr/grdev.h"

struct ClientOptions;

// 1 when the interface is up; 0 when start-up failed (the exit event has
// then been posted). The first argument is not used.
int32_t UiInitialize(void *unused, const ClientOptions *options);
void UiDestroy();
// The detail and sound settings of the options record (a playback file's
// in playback): out-of-range levels keep the current ones, with a log line.
void UiApplyClientOptions(const ClientOptions &options);
// The device is written even on failure (null when none could be made).
int32_t UiCreateDevice(HGrDevice *device, uint32_t safeDisplay);
// asked 0 stands for 400 frames a second; while the frame system keeps its
// last frame (nothing changed) the rate is 30 at most.
void UiSetFrameRateLimit(uint32_t asked);
// UiGetClientOptions is declared in uidefs.h.
// The device's unrecoverable error (event 8 of the main context).
void UiOnDeviceError(const EventInfo *info, const void *data);
