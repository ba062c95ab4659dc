#pragma once
// Hardware voices, samples and EAX of the DirectSound output. A sample is a
// secondary buffer holding the sound's data (or the output's looping mix
// buffer); a voice plays a duplicate of it (or the buffer itself for a unique
// sound) and maps volume, pan, frequency, position and 3-D placement onto the
// buffer in the units the device takes.

#include <cstdint>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_common.h"
#include "Sono/win32/src/sono_dsound_api.h"

struct DSoundOutput;
struct DSoundSample;

// Stops every channel that plays the sample; runs before its buffer goes.
using DSoundSampleStopChannels = SonoResult (*)(void *system, DSoundSample *sample);

struct DSoundSample {
    void *system;
    DSoundSampleStopChannels stopChannels;
    int32_t format;
    uint32_t mode;
    uint32_t lengthSamples;
    uint32_t lengthBytes;
    int32_t channels;
    float defaultFrequency;
    volatile int32_t openState;  // 0 ready, 2 failed, else loading
    float soundGroupVolume;      // 1 without a sound group
    IDirectSoundBuffer *buffer;
    IDirectSound3DBuffer *buffer3d;
    DSoundOutput *output;
    bool software;
    uint32_t playFlags;  // how the mix buffer was started, to restart it after a loss
};

// Sample operations: release (waits for its load, stops its channels), lock
// and unlock; free gives back the buffers and the record at once.
SonoResult DSoundSampleRelease(DSoundSample *sample);
void DSoundSampleFree(DSoundSample *sample);
SonoResult DSoundSampleLock(DSoundSample *sample, uint32_t offset, uint32_t length, void **p1, void **p2,
                            uint32_t *l1, uint32_t *l2);
SonoResult DSoundSampleUnlock(DSoundSample *sample, void *p1, void *p2, uint32_t l1, uint32_t l2);

// Hundredths of a decibel the device takes.
int32_t DSoundVolumeOf(float volume, int32_t format);
int32_t DSoundPanOf(float pan);
int32_t DSoundConeVolumeOf(float volume);

// The per-source reverb record: 17 values and the flags word.
inline constexpr int32_t DSOUND_SOURCE_WORDS = 18;

class DSoundChannel : public ChannelVoice {
public:
    DSoundChannel();

    // eax: the variant's level code (0 for the plain voice).
    void SetVariant(int32_t eax) { eaxLevel = eax; }
    SonoResult Init(int32_t index, SonoSystem *system, SonoOutput *output, SonoDspBase *masterUnit) override;
    SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) override;
    SonoResult AllocateForSample(DSoundSample *sample);
    SonoResult Start() override;
    SonoResult StopAndReset(bool first, bool reset) override;
    SonoResult SetPaused(bool paused) override;
    SonoResult SetVolume(float volume) override;
    SonoResult SetFrequency(float frequency) override;
    SonoResult SetPan(float pan, float frontBack) override;
    SonoResult SetPosition(uint32_t position, uint32_t unit) override;
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit) override;
    SonoResult Set3dAttributes() override;
    SonoResult Set3dMinMaxDistance() override;
    SonoResult Set3dOcclusion(float parentVolume) override;
    SonoResult IsPlaying(bool *outPlaying) override;
    SonoResult SetMode(uint32_t newMode, ChannelVoice3dFactors *factors) override;
    // Per-source reverb of the voice's EAX variant (18 words).
    // The plain voice answers SONO_RESULT_UNSUPPORTED: the main reverb keeps it.
    SonoResult SetReverbWords(const uint32_t *words) override;
    SonoResult GetReverbWords(uint32_t *words) override;

    int32_t eaxLevel;
    bool software;
    DSoundOutput *ds;
    DSoundSample *sample;
    IDirectSoundBuffer *buffer;
    IDirectSound3DBuffer *buffer3d;
    IKsPropertySet *propertySet;
    uint32_t stopWord;

private:
    uint32_t PlayFlags() const;
    bool SoftwareRolloff() const;
    SonoResult TakePropertySet();
    // The checks both reverb-word calls make before touching the property set.
    SonoResult ReverbWordsReady(const void *words);
};

// EAX of the output: the probe of one level (true when the driver offers it),
// its undo, and the listener reverb of the current level (31 words).
bool DSoundEaxProbe(DSoundOutput *output, int32_t level);
void DSoundEaxUndo(DSoundOutput *output, int32_t level);
SonoResult DSoundEaxSetReverb(DSoundOutput *output, const uint32_t *words);
// Forgets that the reverb effect was loaded into effect slots 2 and 3.
void DSoundEaxReset();

// EAX property sets.
extern const DSoundGuid DSOUND_EAX2_LISTENER;
extern const DSoundGuid DSOUND_EAX2_SOURCE;
extern const DSoundGuid DSOUND_EAX3_LISTENER;
extern const DSoundGuid DSOUND_EAX3_SOURCE;
extern const DSoundGuid DSOUND_EAX4_CONTEXT;
extern const DSoundGuid DSOUND_EAX4_SLOT[4];
extern const DSoundGuid DSOUND_EAX4_SOURCE;
extern const DSoundGuid DSOUND_EAX4_REVERB;
// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the byte order of the
// records (first three groups little-endian); false for a bad text.
bool DSoundGuidFromText(const char *text, DSoundGuid *out);
