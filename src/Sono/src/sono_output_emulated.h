#pragma once
// The emulated output: a pool of voices that play nothing. A channel that
// gets no real voice plays on one of these, silently, with its position
// advancing, until the update finds it a real voice again.

#include <cstdint>

#include "Sono/src/sono_output.h"

class EmulatedChannel;

class SonoOutputEmulated : public SonoOutput {
public:
    explicit SonoOutputEmulated(SonoSystem *system);
    // count voices in one pool (2-D and 3-D alike), each initialised by the
    // pool against masterUnit (null: voices without a head unit). 77 without
    // a system, 42 when memory runs out; count 0 does nothing.
    SonoResult Init(int32_t count, SonoDspBase *masterUnit);
    void Release() override;

    SonoChannelPool *voicePool;
    EmulatedChannel *voices;
    int32_t voiceCount;
};

// Allocates the emulated output (its description is all zero); null when
// memory runs out.
SonoOutputEmulated *SonoOutputEmulatedCreate(SonoSystem *system);
