#pragma once
// Placing a 3-D voice on the speakers: the direction of the source in the
// listener's horizontal plane, the channels of a multichannel sound spread
// around it, each panned with constant power between the two speakers that
// enclose its direction, blended with the voice's 2-D levels by the
// channel's 3-D pan level.

#include <cstdint>

#include "Sono/src/sono_common.h"

inline constexpr SonoResult SONO_RESULT_BAD_VECTOR = 39;
inline constexpr int PAN3D_MAX_INPUTS = 16;

struct Pan3dVector {
    float x, y, z;
};

// A present speaker other than LFE, by angle (0 ahead, 90 right).
struct Pan3dSpeaker {
    int32_t speaker;  // 0..7: FL, FR, C, LFE, BL, BR, SL, SR
    int32_t angle;    // whole degrees 0..359
};

// What the update reads from the system and the channel.
struct Pan3dInput {
    int32_t listenerCount;
    Pan3dVector listenerPosition, forward, right;
    bool rightHanded;
    int32_t speakerMode;
    bool speakerExists[8];
    const Pan3dSpeaker *sorted;  // present non-LFE speakers by angle
    int32_t sortedCount;
    int32_t maxInputChannels;  // row stride of the custom matrix
    Pan3dVector position;
    float spread;   // degrees
    float level3d;  // 0 = 2-D, 1 = fully positional
    int32_t levelMode;  // 0 pan, 1 speaker mix, 2 custom matrix
    float pan;
    float mix[8];
    const float *custom;  // 8 rows of maxInputChannels
    uint32_t mode;  // the voice's mode bits
    uint32_t soundMode;
    int32_t inputs;  // channels of the sound or played unit
};

struct Pan3dResult {
    float angle;  // degrees between the listener's facing and the source
    bool useMix;  // mono: mix holds the eight speaker levels
    float mix[8];
    int32_t rows;  // multichannel: rows of levels to set
    float levels[8][PAN3D_MAX_INPUTS];
};

// Integer angle 0..359 of a direction given as (right, forward).
int32_t SonoAngleFromVector(float right, float forward);
// 0; 36 without inputs; 39 when a direction component exceeds 1.01.
// A voice without the 3-D mode bit gives 0 and rows 0, useMix false.
SonoResult Pan3dCompute(const Pan3dInput *in, Pan3dResult *out);
