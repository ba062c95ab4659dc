#include "Sono/src/sono_channel_real.h"

#include "Sono/src/sono_memory.h"

SonoRealChannel::SonoRealChannel()
    : system(nullptr), ready(1), subChannel(0), pool(nullptr), parent(nullptr), output(nullptr), sound(nullptr),
      dspSource(nullptr), mode(0), flags(0), index(0), position(0), loopCount(-1), loopStart(0), loopLength(0),
      length(0), maxFrequency(1000000.0f), minFrequency(100.0f), sentenceIndex(0) {}

SonoRealChannel::~SonoRealChannel() = default;

SonoResult SonoRealChannel::Init(int32_t newIndex, SonoSystem *newSystem, SonoOutput *newOutput, SonoDspBase *) {
    loopCount = -1;
    sound = nullptr;
    flags = 0;
    mode = 0;
    position = 0;
    output = newOutput;
    system = newSystem;
    index = newIndex;
    ready = 1;
    return SONO_RESULT_OK;
}

SonoResult SonoRealChannel::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPlaying = false;
    return SONO_RESULT_OK;
}

void SonoRealChannel::Release(bool freeObject) {
    this->~SonoRealChannel();
    if (freeObject)
        SONO_FREE(this);
}
