// The wave-table unit: the source unit of a software voice that plays a
// sample held in memory. Each block it resamples the sample data at the
// voice's frequency, following the voice's loop mode, loop points and loop
// count and honouring start and end clocks. Position and speed are 32.32
// fixed point so long samples and small pitch steps stay exact; each pass
// runs one kernel call up to the next boundary.
#pragma once
#include <cstdint>

#include "Sono/src/dspunit.h"

class ChannelVoice;
struct SoftwareSample;

// A sentence as the unit plays it: entries in order, each the sample heard
// there (null for an empty entry) for its length in samples. The owner may
// change its entries only while the mixer is locked out.
struct WaveTableSentence {
    const void *owner;  // null: the unit plays its sound alone
    int32_t (*count)(const void *owner);
    SoftwareSample *(*entry)(const void *owner, int32_t index, uint32_t *outLength);
};

struct WaveTableUnit : DspUnit {
    WaveTableUnit();
    SonoResult read(float *in, float **out, uint32_t *length, int channels, int *outChannels,
                    int speakerMode) override;
    SonoResult setDescription(const DspDescription *description) override;

    uint32_t positionFraction;
    uint32_t positionInteger;
    uint32_t speedFraction;
    uint32_t speedInteger;
    int32_t direction;  // 0 forwards, 1 backwards
    float frequency;
    ChannelVoice *voice;  // loop mode, loop points and loop count
    SoftwareSample *sound;
    // Set, the unit walks the sentence's entries; positions count from the
    // start of the sentence and sound only gives the channel count.
    WaveTableSentence sentence;
    uint64_t startClock;  // mixer clock before which the unit is silent; 0 = none
    uint64_t endClock;    // mixer clock at which it stops; 0 = none
};

// Makes a wave-table unit in the graph (the factory's category 6). The unit's
// user-data word holds its base rate in whole Hz, the output rate at first.
SonoResult WaveTableUnitCreate(DspGraph *graph, const DspDescription *description, WaveTableUnit **out);
// f < 0 plays backwards; f >= 0 forwards unless the voice loops both ways,
// when the direction is left as it is.
void WaveTableUnitSetFrequency(WaveTableUnit *unit, float frequency);
// 37 without a sound; past the end lands at the end. In a sentence the
// voice's entry follows the position.
SonoResult WaveTableUnitSetPosition(WaveTableUnit *unit, uint32_t position);
// Samples the unit plays before its end: the sound's, or the sentence's sum.
uint32_t WaveTableUnitLength(const WaveTableUnit *unit);
// Play state back to the start: position and speed 0, no clocks, forwards,
// no sentence.
void WaveTableUnitResetPlay(WaveTableUnit *unit);
// The description callbacks of the unit.
SonoResult WaveTableSetPositionCallback(DspState *state, uint32_t position);
SonoResult WaveTableSetParameterCallback(DspState *state, int index, float value);
SonoResult WaveTableGetParameterCallback(DspState *state, int index, float *value, char *valueText);
