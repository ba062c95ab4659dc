#pragma once
// One voice of an output: a software mixer voice, an emulated voice or a
// stream's voice, driven by a channel. The channel pool creates voices,
// initialises them once and hands them to channels.

#include <cstdint>

#include "Sono/src/sono_common.h"

class SonoSystem;
class SonoOutput;
class SonoChannel;
class SonoChannelPool;
class SonoChannelGroup;
class SonoSound;
struct DspUnit;
using SonoDspBase = DspUnit;

// Voice flag word bits that the channel pool reads and writes.
enum : uint32_t {
    SONO_VOICE_IN_USE = 0x10,
    SONO_VOICE_PAUSED = 0x20,
    SONO_VOICE_STOPPED = 0x80,
    SONO_VOICE_CLAIMED = 0x100,
    SONO_VOICE_RESERVED = 0x1000,
};

class SonoRealChannel {
public:
    SonoRealChannel();
    virtual ~SonoRealChannel();

    // Set-up after allocation, once per voice.
    virtual SonoResult Init(int32_t index, SonoSystem *system, SonoOutput *output, SonoDspBase *masterUnit);
    virtual SonoResult IsPlaying(bool *outPlaying);
    // Frees the voice when asked to; pools that hold voices in one array pass
    // false and free the array themselves.
    virtual void Release(bool freeObject);

    SonoSystem *system;
    int32_t ready;
    int32_t subChannel;
    SonoChannelPool *pool;
    SonoChannel *parent;
    SonoOutput *output;
    SonoSound *sound;
    SonoDspBase *dspSource;
    uint32_t mode;
    uint32_t flags;
    int32_t index;
    uint32_t position;
    int32_t loopCount;
    uint32_t loopStart;
    uint32_t loopLength;
    uint32_t length;
    float maxFrequency;
    float minFrequency;
    int32_t sentenceIndex;
};
