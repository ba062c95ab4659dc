#pragma once
// "Sono ASIO Output" (type 10): the driver sets the pace, calling back at
// every buffer switch; the back-end mixes one driver buffer and converts it
// into each output channel's own sample type. Offered on Windows, where the
// drivers are registered; Linux has none and does not offer it.

#include <cstdint>

#include "Sono/src/sono_pluginfactory.h"
#include "Sono/win32/src/sono_asiolist.h"

inline constexpr int32_t ASIO_MAP_NONE = 8;  // a channel map entry with no mix channel

struct AsioOutput {
    AsioDriverList list;
    bool listMade;
    int32_t inputs;
    int32_t outputs;
    int32_t minimumSize;
    int32_t maximumSize;
    int32_t preferredSize;
    int32_t granularity;
    bool outputReady;
    int32_t mixChannels;
    float *mixBuffer;
    float *recordRing;
    int32_t recordChannels;
    uint32_t recordWrite;
    bool recordLoop;
    AsioCallbacks callbacks;
    AsioBufferInfo *bufferInfos;
    AsioChannelInfo *channelInfos;
    // For each output channel in order, the mix channel that feeds it.
    int32_t channelMap[32];
    int32_t channelNameCount;
    const char *channelNames[64];
};

AsioOutput *AsioOutputOf(SonoOutputState *state);
// The driver's buffer switch for the output the callbacks serve.
void AsioBufferSwitch(int32_t index, int32_t direct);
int32_t AsioMessage(int32_t selector, int32_t value, void *message, double *opt);

const OutputDescription *AsioGetDescription();
