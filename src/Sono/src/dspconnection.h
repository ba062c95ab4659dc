// One edge of the DSP graph: the output of an input unit carried into an
// output unit through a level matrix (output channel x input channel) and a
// volume. Changes ramp over 64 samples so that they never click.
#pragma once
#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_memory.h"

struct DspUnit;
struct DspPoolNode;

// Node of the intrusive lists of the graph; a list head is a node whose owner
// is null.
struct DspListNode {
    DspListNode *next;
    DspListNode *prev;
    void *owner;
};

void DspListInit(DspListNode *head);
bool DspListEmpty(const DspListNode *head);
void DspListAddTail(DspListNode *head, DspListNode *node);
void DspListAddHead(DspListNode *head, DspListNode *node);
// Unlinks the node and links it to itself.
void DspListRemove(DspListNode *node);

inline constexpr int DSP_CONNECTION_MAX_ROWS = 16;
inline constexpr int DSP_RAMP_SAMPLES = 64;
inline constexpr float DSP_LEVEL_ZERO = 0.0001f;

struct DspConnection {
    DspListNode inputNode;   // in the output unit's inputs
    DspListNode outputNode;  // in the input unit's outputs
    DspPoolNode *poolNode;
    int16_t rows;
    int16_t columns;
    float *target[DSP_CONNECTION_MAX_ROWS];
    float *current[DSP_CONNECTION_MAX_ROWS];
    float *delta[DSP_CONNECTION_MAX_ROWS];
    DspUnit *inputUnit;
    DspUnit *outputUnit;
    int16_t rampSamples;
    int16_t levelsBuilt;
    float volume;
    uint32_t userWord;
};

// Takes target, current and delta rows from the level block for each row.
void DspConnectionInit(DspConnection *c, float **block, int rows, int columns);
void DspConnectionReset(DspConnection *c);
void DspConnectionSetIdentity(DspConnection *c);
// Speaker mode 1000 is the linear stereo pan of the software voices.
SonoResult DspConnectionSetDefaultLevels(DspConnection *c, float pan, int outChannels, int inChannels,
                                         int speakerMode);
// levels holds levelRows rows of count levels (all the connection's rows
// when levelRows is negative); rows it lacks are set to 0.
SonoResult DspConnectionSetLevels(DspConnection *c, const float *levels, int count, int levelRows = -1);
SonoResult DspConnectionGetLevels(const DspConnection *c, float *levels, int count);
void DspConnectionSetMix(DspConnection *c, float volume);
void DspConnectionCopy(DspConnection *c, const DspConnection *from);
// 0 when the volume is 1 and the target levels are the identity of that square.
SonoResult DspConnectionIsIdentity(const DspConnection *c, int outChannels, int inChannels);
void DspConnectionUpdateRamp(DspConnection *c);
// Adds length frames of in (inChannels interleaved) into out (outChannels).
SonoResult DspConnectionMix(DspConnection *c, float *out, const float *in, int outChannels, int inChannels,
                            uint32_t length);
// Ends a ramp at once: current levels jump to volume x target.
void DspConnectionEndRamp(DspConnection *c);
