#pragma once
// The output object the factory makes for a description with mixerPulls set:
// the system's mixer thread asks the back-end where its device plays and
// fills each finished block through the back-end's LockRange/UnlockRange.

#include <cstdint>

#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_feed.h"

class SonoOutputPolled : public SonoOutput {
public:
    explicit SonoOutputPolled(SonoSystem *system);
    // Starts "Sono mixer thread" for the system's block layout: woken by the
    // system's update with init flag 0x400000, else periodic.
    SonoResult Start();
    SonoResult Stop();
    // Wakes a signalled mixer thread for one pass (nothing when periodic).
    SonoResult Wake();

    PolledOutput polled;
    uint32_t extraBlocks;  // blocks the mixer stays behind the device cursor
    bool started;
};

// Whether the system's mixer thread drives the output: the OpenAL output
// says its mixer pulls but feeds itself from its own timer.
bool SonoOutputIsPolled(const OutputDescription *description);

// Makes the output object for a description: a polled output when the
// description's mixer pulls, else the plain base; null when memory runs out.
SonoOutput *SonoOutputCreateFor(const OutputDescription *description, SonoSystem *system);

// Automatic output choice: the platform's main output on an operating system
// of major version 6 or later, the older one (DirectSound type 6) below.
int32_t SonoDefaultOutputTypeFor(int32_t osMajorVersion);
// 37 for a null out. This platform counts as the newer kind (type 9).
SonoResult SonoGetDefaultOutputType(int32_t *outType);
