#pragma once
// The object behind a channel handle. A handle is system index (bits 28-31),
// channel index (bits 16-27) and a reuse counter (bits 0-15, 1..65535); a
// counter of 0 names the record whatever it plays.

#include <cstdint>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

struct SonoVector;
struct SonoReverbChannelProperties;
class SonoReverb;

constexpr int32_t SONO_CHANNEL_MAX_VOICES = 16;

// Channel flag bits.
enum : uint32_t {
    SONO_CHANNEL_FLAG_MUTED = 0x2,
    SONO_CHANNEL_FLAG_SILENCED = 0x8,  // its own or a group's mute
    SONO_CHANNEL_FLAG_3D_CHANGED = 0x10,
    SONO_CHANNEL_FLAG_VIRTUAL = 0x40,  // virtual by its audibility
    SONO_CHANNEL_FLAG_END_DELAY = 0x400,  // the end waits for the end delay
};

// Channel callback kinds: end of playback, virtual/real swap (data 1: now
// virtual), sync point reached (data 1: the point's number).
enum : int32_t {
    SONO_CHANNEL_CALLBACK_END = 0,
    SONO_CHANNEL_CALLBACK_VIRTUALVOICE = 1,
    SONO_CHANNEL_CALLBACK_SYNCPOINT = 2,
};
typedef SonoResult (*SonoChannelCallback)(uint32_t channel, int32_t type, int32_t userValue, uint32_t data1,
                                          uint32_t data2);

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
    // Same units; 37 at or past the sound's length. A stream is sought (a
    // non-blocking one by the stream thread's next step).
    SonoResult SetPosition(uint32_t position, uint32_t unit);
    SonoResult Set3dAttributes(const float *position, const float *velocity);
    SonoResult Set3dMinMaxDistance(float minimum, float maximum);
    SonoResult IsPlaying(bool *outPlaying);
    SonoResult SetLoopCount(int32_t count);
    // Places a 3-D channel against the nearest listener: distance rolloff
    // (the system's rolloff callback, else the custom points, linear or
    // inverse), cone and doppler (elapsedMs 0: parameter changes), then the voice's
    // speaker levels.
    SonoResult Update3d(uint32_t elapsedMs = 0);
    // The per-update work: occlusion fades toward their targets (a full
    // swing takes 500 ms), the 3-D pass, the audibility order.
    SonoResult Update(uint32_t elapsedMs);
    // Inside and outside angles in degrees (0..360, inside <= outside) and
    // the level outside; 47 for a 2-D channel.
    SonoResult Set3dConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    SonoResult Set3dConeOrientation(const float *orientation);
    // Values clamped to 0..1 become the current ones; with fade the update
    // moves toward them instead. 47 for a 2-D channel.
    SonoResult Set3dOcclusion(float direct, float reverb, bool fade);
    SonoResult Set3dDopplerLevel(float level);
    // Eight levels (front left, front right, centre, low frequency, back
    // left, back right, side left, side right), each clamped to 0..5.
    SonoResult SetSpeakerMix(const float levels[8]);
    // One output speaker's level for each input channel (count of them),
    // each clamped to 0..1: 75 past the system's input channels, 37 for a
    // speaker out of range or no levels, 38 for a speaker the speaker mode
    // lacks, 42 when no level array is left. 3-D channels only store them.
    SonoResult SetSpeakerLevels(int32_t speaker, const float *levels, int32_t count);
    // Zeros while the channel has no level array.
    SonoResult GetSpeakerLevels(int32_t speaker, float *levels, int32_t count) const;
    // Kind 0: end delay in ms (the stop waits for it); kinds 1 and 2: the
    // mixer clocks of a delayed start and end (high and low word).
    SonoResult SetDelay(int32_t kind, uint32_t a, uint32_t b);
    SonoResult SetCallback(int32_t type, SonoChannelCallback callback, int32_t userValue);
    SonoResult IsVirtual(bool *outVirtual);
    // A muted channel keeps its volume and sends 0 to its voices; so does a
    // channel whose group, or a group above it, is muted.
    SonoResult SetMute(bool mute);
    // Sync points the play has passed since the last check get the sync-point
    // callback, in order, also across a loop back to the start.
    void DeliverSyncPoints();
    // Null: the master group. The voices move to the group's mixer input and
    // take its volume, pitch and pause.
    SonoResult SetChannelGroup(ChannelGroup *newGroup);
    // Joins the group without touching voices (play, before the voices are set up).
    void JoinGroup(ChannelGroup *newGroup);
    // 3-D volume x cone x direct path x channel volume (2-D: the volume).
    float Audibility() const;
    // Re-sorts the channel in the system's audibility list and decides
    // whether it is virtual by its audibility.
    void UpdateAudibility();
    // Gives the voices back without freeing the record or renewing the
    // handle (the swap keeps the channel playing).
    void ReleaseVoices();
    // The channel's send into one instance of the main reverb, chosen by the
    // record's instance bit (0x10, 0x20, 0x40: instances 1-3, else 0).
    SonoResult SetReverbProperties(const SonoReverbChannelProperties *record);
    SonoResult GetReverbProperties(SonoReverbChannelProperties *inOut) const;
    // Connects (or drops) the voice's sends into every reverb unit, at the
    // send's level: room level x presence x the reverb path left.
    void ApplyReverbSends();
    void DropReverbSends();
    // Occlusion targets from the geometry between listener 0 and the source,
    // and the channel's presence in the world reverbs; 3-D channels only.
    void UpdateEnvironment();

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
    ChannelGroupMember member;  // in its channel group
    float volume;
    float frequency;
    float pan;
    int32_t loopCount;
    float position3d[3];
    float velocity3d[3];
    float minDistance;
    float maxDistance;
    int32_t priority;
    float distance;  // to the nearest listener
    float volume3d;
    float coneVolume;
    float pitch3d;
    float coneInside;
    float coneOutside;
    float coneOutsideVolume;
    float coneOrientation[3];
    float dopplerLevel;
    float directOcclusion;
    float reverbOcclusion;
    float directTarget;
    float reverbTarget;
    float groupFade;  // sound-group limit fade, current and target
    float groupFadeTarget;
    float speakerMix[8];
    bool useSpeakerMix;
    float *speakerLevels;  // from the system's pool: speakers x its input channels
    bool useSpeakerLevels;
    uint32_t endDelayMs;
    uint32_t lastSyncCheck;  // play position of the last sync-point check
    struct {
        SonoChannelCallback proc;
        int32_t userValue;
    } callbacks[3];
    SonoSound *sound;
    uint32_t mode;
    bool paused;
    const SonoVector *rolloffPoints;  // the sound's custom rolloff, taken at play
    int32_t rolloffCount;
    SoftwareVoiceParent factors;  // what the voice mixes in from this channel
    Pan3dInput pan3d;
    Pan3dSpeaker speakerList[8];
};
