#pragma once
// The base of every output plug-in object, with its voice pools and the
// mixer entry that device code calls for mixed audio, and the software
// output whose voices are software mixer voices.

#include <cstdint>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_pluginfactory.h"

class SonoOutput {
public:
    explicit SonoOutput(SonoSystem *system);
    virtual void Release();
    // Modes with SONO_MODE_3D take from the 3-D pool, the rest from the 2-D
    // pool; 10 without a pool.
    virtual SonoResult GetFreeVoice(uint32_t mode, SonoRealChannel **outVoice, int32_t count, bool allowReserved);
    virtual ~SonoOutput();

    SonoOutputState state;
    SonoOutputDescription description;
    SonoChannelPool *pool2d;
    SonoChannelPool *pool3d;
    SonoSystem *system;

    // recording
    bool recording;
    void *recordSound;
    uint32_t recordPosition;
    bool recordLoop;
    uint32_t recordRingRead;
    uint32_t recordRingLength;
    int32_t recordFormat;
    int32_t recordRate;
    bool recordResample;
    SonoDspBase *recordResampler;
    float *recordBuffer;
    uint32_t recordBlockLength;

    SonoDspBase *mixerUnit;
    SonoLink units;
    int32_t unitCount;

    // Voice counts reported by the last capability query before init.
    int32_t hardware2d;
    int32_t hardware3d;
    int32_t hardwareTotal;
    bool driversRead;
    bool recordDriversRead;
};

// The mixer entry: renders length sample frames of the system's mix into
// buffer in the software format. 37 without buffer, length or mix graph.
SonoResult SonoOutputMixerRead(SonoOutputState *state, void *buffer, uint32_t length);

// One block of the system's mix for an output's device: goes through the
// output state's mixer entry (the one above unless a test put its own in).
// 77 without an output.
SonoResult SonoOutputMix(SonoOutput *output, void *buffer, uint32_t samples);

// Allocates an output object for a description (at least its instance size)
// and copies the description in; null when memory runs out.
SonoOutput *SonoOutputCreate(const SonoOutputDescription *description, SonoSystem *system);
