#pragma once
// The object behind a channel handle. A handle is system index (bits 28-31),
// channel index (bits 16-27) and a reuse counter (bits 0-15, 1..65535); a
// counter of 0 names the record whatever it plays.

#include <cstdint>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

constexpr int32_t SONO_CHANNEL_MAX_VOICES = 16;

inline uint32_t SonoChannelHandleMake(int32_t systemIndex, int32_t channelIndex, uint32_t counter) {
    return (static_cast<uint32_t>(systemIndex) << 28) | ((static_cast<uint32_t>(channelIndex) & 0xFFFu) << 16) |
           (counter & 0xFFFFu);
}

class SonoChannel {
public:
    void Construct(int32_t index, SonoSystem *system);

    // Checks a handle: 37 null out, 36 no such system, channel or a channel
    // stopped since, 77 a system without channels, 11 a channel reused.
    static SonoResult Validate(uint32_t handle, SonoChannel **out);
    // Advances the counter (65535 wraps to 1) of the current handle (both:
    // it also becomes the play handle) or of the play handle.
    void RenewHandle(bool both);

    SonoResult Stop();
    SonoResult SetPaused(bool paused);
    SonoResult SetVolume(float volume);
    SonoResult SetFrequency(float frequency);
    SonoResult SetPan(float pan);
    // Units 1 (ms), 2 (samples) and 4 (bytes of the sound's format).
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit);
    SonoResult Set3dAttributes(const float *position, const float *velocity);
    SonoResult Set3dMinMaxDistance(float minimum, float maximum);
    SonoResult IsPlaying(bool *outPlaying);
    SonoResult SetLoopCount(int32_t count);
    // Places a 3-D channel against listener 0: distance rolloff between the
    // minimum and maximum distance, then the voice's speaker levels.
    SonoResult Update3d();

    SonoLink link;  // in the free list or the playing list
    SonoLink audibilityLink;
    uint32_t sortKey;
    int32_t index;
    uint32_t playHandle;
    SonoSystem *system;
    int32_t voiceCount;
    SonoRealChannel *voices[SONO_CHANNEL_MAX_VOICES];
    uint32_t currentHandle;
    uint32_t flags;
    SonoChannelGroup *group;
    float volume;
    float frequency;
    float pan;
    int32_t loopCount;
    float position3d[3];
    float velocity3d[3];
    float minDistance;
    float maxDistance;
    SonoSound *sound;
    uint32_t mode;
    bool paused;
    SoftwareVoiceParent factors;  // what the voice mixes in from this channel
    Pan3dInput pan3d;
    Pan3dSpeaker speakerList[8];
};
