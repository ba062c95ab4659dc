#pragma once
// The flat entry layer of the sound library: plain functions that take a
// handle first, check it and return the object's result code unchanged. The
// caller serialises the calls; the entries take no lock of their own.

#include <cstdint>

#include "Sono/src/sono_common.h"

typedef struct SonoSystemHandle *HSonoSystem;
typedef struct SonoSoundHandle *HSonoSound;
typedef uint32_t HSonoChannel;

// Caller callbacks a sound may carry. The PCM callbacks serve sounds opened
// in user mode (the caller fills each block read); the file callbacks make a
// file of the caller's own; the completion callback reports a non-blocking
// open's result on the loader thread.
typedef SonoResult (*SonoPcmReadCallback)(HSonoSound sound, void *data, uint32_t bytes);
typedef SonoResult (*SonoPcmSetPositionCallback)(HSonoSound sound, int32_t subSound, uint32_t position,
                                                 uint32_t unit);
typedef SonoResult (*SonoNonBlockCallback)(HSonoSound sound, SonoResult result);
typedef SonoResult (*SonoFileOpenCallback)(const char *name, int32_t unicode, uint32_t *outSize, void **outHandle,
                                           void **outUserData);
typedef SonoResult (*SonoFileCloseCallback)(void *handle, void *userData);
typedef SonoResult (*SonoFileReadCallback)(void *handle, void *buffer, uint32_t bytes, uint32_t *outRead,
                                           void *userData);
typedef SonoResult (*SonoFileSeekCallback)(void *handle, uint32_t position, void *userData);

// Extended information for sound creation; size must be its own size.
// Pointers are plain pointers, so the record is larger than the 27 words a
// 32-bit build has.
struct SonoCreateSoundInfo {
    int32_t size;
    uint32_t length;
    uint32_t fileOffset;
    int32_t channels;
    int32_t defaultFrequency;
    int32_t format;
    uint32_t decodeBufferSize;
    int32_t initialSubSound;
    int32_t numSubSounds;
    int32_t *inclusionList;
    int32_t inclusionListCount;
    SonoPcmReadCallback pcmReadCallback;
    SonoPcmSetPositionCallback pcmSetPositionCallback;
    SonoNonBlockCallback nonBlockCallback;
    const char *dlsName;
    const char *encryptionKey;
    int32_t maxPolyphony;
    void *userData;
    int32_t suggestedSoundType;
    SonoFileOpenCallback userOpen;
    SonoFileCloseCallback userClose;
    SonoFileReadCallback userRead;
    SonoFileSeekCallback userSeek;
    int32_t speakerMap;
    void *initialSoundGroup;
    uint32_t initialSeekPosition;
    uint32_t initialSeekUnit;
};

SonoResult SonoSystemCreate(HSonoSystem *outSystem);
SonoResult SonoSystemRelease(HSonoSystem system);
SonoResult SonoSystemSetOutput(HSonoSystem system, int32_t outputType);
// The output in use: the one set, or after init the one the system chose.
SonoResult SonoSystemGetOutput(HSonoSystem system, int32_t *outType);
SonoResult SonoSystemGetNumDrivers(HSonoSystem system, int32_t *outCount);
SonoResult SonoSystemGetDriverName(HSonoSystem system, int32_t id, char *name, int32_t nameLength,
                                   uint32_t *outDriverId);
SonoResult SonoSystemGetDriverCaps(HSonoSystem system, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                   int32_t *outMaxRate, int32_t *outSpeakerMode);
SonoResult SonoSystemGetDriver(HSonoSystem system, int32_t *outDriver);
SonoResult SonoSystemSetSoftwareChannels(HSonoSystem system, int32_t count);
SonoResult SonoSystemSetDspBufferSize(HSonoSystem system, uint32_t length, int32_t blocks);
SonoResult SonoSystemSetSpeakerMode(HSonoSystem system, int32_t speakerMode);
SonoResult SonoSystemInit(HSonoSystem system, int32_t maxChannels, uint32_t flags, void *extraDriverData);
SonoResult SonoSystemUpdate(HSonoSystem system);
SonoResult SonoSystemSet3dSettings(HSonoSystem system, float dopplerScale, float distanceFactor, float rolloffScale);
SonoResult SonoSystemSet3dListener(HSonoSystem system, int32_t listener, const float *position,
                                   const float *velocity, const float *forward, const float *up);
SonoResult SonoSystemGetHardwareChannels(HSonoSystem system, int32_t *out2d, int32_t *out3d, int32_t *outTotal);
SonoResult SonoSystemCreateSound(HSonoSystem system, const char *nameOrData, uint32_t mode,
                                 SonoCreateSoundInfo *info, HSonoSound *outSound);
SonoResult SonoSystemPlaySound(HSonoSystem system, int32_t channelIndex, HSonoSound sound, bool paused,
                               HSonoChannel *inOutChannel);
SonoResult SonoSystemGetChannel(HSonoSystem system, int32_t channelIndex, HSonoChannel *outChannel);

SonoResult SonoSoundRelease(HSonoSound sound);
SonoResult SonoSoundLock(HSonoSound sound, uint32_t offset, uint32_t length, void **outPtr1, void **outPtr2,
                         uint32_t *outLength1, uint32_t *outLength2);
SonoResult SonoSoundUnlock(HSonoSound sound, void *ptr1, void *ptr2, uint32_t length1, uint32_t length2);

SonoResult SonoChannelStop(HSonoChannel channel);
SonoResult SonoChannelSetPaused(HSonoChannel channel, bool paused);
SonoResult SonoChannelSetVolume(HSonoChannel channel, float volume);
SonoResult SonoChannelSetFrequency(HSonoChannel channel, float frequency);
SonoResult SonoChannelSetPan(HSonoChannel channel, float pan);
SonoResult SonoChannelGetPosition(HSonoChannel channel, uint32_t *outPosition, uint32_t timeUnit);
SonoResult SonoChannelSetPosition(HSonoChannel channel, uint32_t position, uint32_t timeUnit);
SonoResult SonoChannelSet3dAttributes(HSonoChannel channel, const float *position, const float *velocity);
SonoResult SonoChannelSet3dMinMaxDistance(HSonoChannel channel, float minimum, float maximum);
SonoResult SonoChannelIsPlaying(HSonoChannel channel, bool *outPlaying);
SonoResult SonoChannelSetLoopCount(HSonoChannel channel, int32_t loopCount);

// 3-D distance to volume for every 3-D channel of a system, over whatever
// rolloff mode its sound has; null goes back to the modes.
typedef float (*SonoRolloffCallback)(HSonoChannel channel, float distance);
SonoResult SonoSystemSet3dRolloffCallback(HSonoSystem system, SonoRolloffCallback callback);
// count points of three floats (distance, volume, unused), kept by the caller.
SonoResult SonoSoundSet3dCustomRolloff(HSonoSound sound, const float *points, int32_t count);
SonoResult SonoSoundGet3dCustomRolloff(HSonoSound sound, const float **outPoints, int32_t *outCount);
SonoResult SonoChannelSet3dOcclusion(HSonoChannel channel, float direct, float reverb);

// Reverbs: the system's main and ambient sets, reverbs placed in the world
// (mode 1: channels send by their presence in the sphere; mode 2: blended
// into the ambient set by the listener's place) and each channel's send.
struct SonoReverbProperties;
struct SonoReverbChannelProperties;
typedef struct SonoReverbHandle *HSonoReverb;
SonoResult SonoSystemSetReverbProperties(HSonoSystem system, const SonoReverbProperties *properties);
// The instance word of *inOut selects.
SonoResult SonoSystemGetReverbProperties(HSonoSystem system, SonoReverbProperties *inOut);
// The set heard where no world reverb reaches.
SonoResult SonoSystemSetReverbAmbientProperties(HSonoSystem system, const SonoReverbProperties *properties);
SonoResult SonoSystemGetReverbAmbientProperties(HSonoSystem system, SonoReverbProperties *out);
SonoResult SonoSystemCreateReverb(HSonoSystem system, int32_t mode, HSonoReverb *outReverb);
SonoResult SonoReverbRelease(HSonoReverb reverb);
SonoResult SonoReverbSet3dAttributes(HSonoReverb reverb, const float *position, float minDistance,
                                     float maxDistance);
SonoResult SonoReverbGet3dAttributes(HSonoReverb reverb, float *outPosition, float *outMinDistance,
                                     float *outMaxDistance);
SonoResult SonoReverbSetProperties(HSonoReverb reverb, const SonoReverbProperties *properties);
SonoResult SonoReverbGetProperties(HSonoReverb reverb, SonoReverbProperties *inOut);
SonoResult SonoReverbSetActive(HSonoReverb reverb, bool active);
SonoResult SonoReverbGetActive(HSonoReverb reverb, bool *outActive);
// The record's instance bit (0x10, 0x20, 0x40: instances 1-3, else 0) selects.
SonoResult SonoChannelSetReverbProperties(HSonoChannel channel, const SonoReverbChannelProperties *properties);
SonoResult SonoChannelGetReverbProperties(HSonoChannel channel, SonoReverbChannelProperties *inOut);

// Recording from the output's capture drivers into a sound made for it
// (from the sound's start; loop wraps at its end). Starting stops a
// recording under way first. 77 before init; 78 when the output cannot
// record; the position is in samples of the sound.
SonoResult SonoSystemGetRecordNumDrivers(HSonoSystem system, int32_t *outCount);
SonoResult SonoSystemGetRecordDriverInfo(HSonoSystem system, int32_t id, char *name, int32_t nameLength,
                                         uint32_t *outDriverId);
SonoResult SonoSystemRecordStart(HSonoSystem system, int32_t driver, HSonoSound sound, bool loop);
SonoResult SonoSystemRecordStop(HSonoSystem system);
SonoResult SonoSystemIsRecording(HSonoSystem system, bool *outRecording);
SonoResult SonoSystemGetRecordPosition(HSonoSystem system, uint32_t *outPosition);

// How sounds are made and played: the sound layer installs these.
struct SonoSoundLayer {
    SonoResult (*create)(void *system, const char *nameOrData, uint32_t mode, SonoCreateSoundInfo *info,
                         HSonoSound *outSound);
    SonoResult (*play)(void *system, int32_t channelIndex, HSonoSound sound, bool paused, HSonoChannel *inOut);
    SonoResult (*release)(HSonoSound sound);
    bool (*ready)(HSonoSound sound);  // its open state is ready
    SonoResult (*lock)(HSonoSound sound, uint32_t offset, uint32_t length, void **p1, void **p2, uint32_t *l1,
                       uint32_t *l2);
    SonoResult (*unlock)(HSonoSound sound, void *p1, void *p2, uint32_t l1, uint32_t l2);
};
void SonoSetSoundLayer(const SonoSoundLayer *layer);
