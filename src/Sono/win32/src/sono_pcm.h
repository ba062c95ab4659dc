#pragma once
// The sound devices under the system outputs: listing, and a small table of
// stream operations (open, write, read, queue state) over ALSA. Tests put a
// device list or a table of their own in place to stand in for devices that
// fail or vanish.

#include <cstdint>

#include "Sono/src/sono_common.h"

struct SonoPcmDevice {
    char id[64];     // what the stream opens
    char name[128];  // shown to the user: "device (card)"
    bool playback;
    bool capture;
};

inline constexpr int32_t SONO_PCM_MAX_DEVICES = 32;

// Lists the devices of one direction into out (at most max); the default
// device comes first when a card exists. Returns the count.
int32_t SonoPcmListDevices(bool capture, SonoPcmDevice *out, int32_t max);
// Both directions' devices, read once by an output that lists them.
struct SonoPcmDeviceLists {
    int32_t renderCount;
    SonoPcmDevice render[SONO_PCM_MAX_DEVICES];
    int32_t captureCount;
    SonoPcmDevice capture[SONO_PCM_MAX_DEVICES];
};
void SonoPcmReadDeviceLists(SonoPcmDeviceLists *lists);
// One direction's device count; 37 without somewhere to put it.
SonoResult SonoPcmCountDevices(const SonoPcmDeviceLists *lists, bool capture, int32_t *outCount);
// Puts a fixed list in place of the system's; null restores it.
void SonoPcmSetDeviceList(const SonoPcmDevice *devices, int32_t count);

// Stream parameters; open fills the granted rate and buffer.
struct SonoPcmConfig {
    int32_t format;  // library sample format
    int32_t channels;
    uint32_t rate;
    bool exactRate;         // fail rather than run at another rate
    uint32_t bufferFrames;  // asked and granted
    uint32_t periodFrames;
};

// Every operation answers 0 or more on success and a negative errno on
// failure: -EPIPE an underrun or overrun (recoverable), -ENODEV, -ENXIO,
// -EIO or -ESTRPIPE a device that went away or was suspended.
struct SonoPcmOps {
    int32_t (*open)(void **outPcm, const char *id, bool capture, SonoPcmConfig *config);
    void (*close)(void *pcm);
    int64_t (*write)(void *pcm, const void *data, uint32_t frames);
    int64_t (*read)(void *pcm, void *data, uint32_t frames);
    int64_t (*avail)(void *pcm);  // frames free to write / ready to read
    int64_t (*delay)(void *pcm);  // frames queued ahead of the speaker
    int32_t (*start)(void *pcm);
    int32_t (*drop)(void *pcm);
    int32_t (*prepare)(void *pcm);
};

const SonoPcmOps *SonoPcmGetOps();
// Null restores the ALSA table.
void SonoPcmSetOps(const SonoPcmOps *ops);

// Whether err means the device is gone (as opposed to an underrun).
bool SonoPcmIsLost(int64_t err);
