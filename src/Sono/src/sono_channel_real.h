#pragma once
// One voice of an output: a software mixer voice, an emulated voice or a
// stream's voice, driven by a channel. The channel pool creates voices,
// initialises them once and hands them to channels.

#include <cstdint>

#include "Sono/src/sono_common.h"

class SonoSystem;
class SonoOutput;
class SonoChannel;
class SonoChannelPool;
class SonoChannelGroup;
class SonoSound;
struct DspUnit;
struct DspGraph;
struct DspDescription;
using SonoDspBase = DspUnit;

// Voice flag word bits that the channel pool reads and writes.
enum : uint32_t {
    SONO_VOICE_IN_USE = 0x10,
    SONO_VOICE_PAUSED = 0x20,
    SONO_VOICE_STOPPED = 0x80,
    SONO_VOICE_CLAIMED = 0x100,
    SONO_VOICE_RESERVED = 0x1000,
    SONO_VOICE_PLAYING = 0x40,
    SONO_VOICE_STATE_MASK = 0xf0,
    SONO_VOICE_NO_REVERB = 0x800,
    SONO_VOICE_STARTED = 0x2000,
};

// Position units of a voice.
enum : uint32_t {
    SONO_TIMEUNIT_MS = 0x1,
    SONO_TIMEUNIT_PCM = 0x2,
    SONO_TIMEUNIT_PCMBYTES = 0x4,
    SONO_TIMEUNIT_SENTENCE_MS = 0x10000,
    SONO_TIMEUNIT_SENTENCE_PCM = 0x20000,
    SONO_TIMEUNIT_SENTENCE_PCMBYTES = 0x40000,
    SONO_TIMEUNIT_SENTENCE = 0x80000,
    SONO_TIMEUNIT_SENTENCE_SUBSOUND = 0x100000,
    SONO_TIMEUNIT_BUFFERED = 0x10000000,
};

// What a voice knows of the sound it plays, filled by the channel layer when
// it hands the voice a sound (the sound object lives with that layer).
struct ChannelVoiceSource {
    int32_t channels;          // of the parent sound when the sound is a subsound
    uint32_t lengthSamples;
    float rate;                // default frequency
    uint32_t bytesPerSample;   // of one channel; 0 for block formats
    const uint32_t *sentence;  // subsound lengths of the sentence, in order
    int32_t sentenceCount;     // 0 without a sentence
    void *outputSample = nullptr;  // the output's own sample record of a hardware sample, or null
};

// A 3-D channel's factors that a voice switched to 2-D resets to 1.
struct ChannelVoice3dFactors {
    float distanceGain;
    float directGain;
    float directLevel;
    float coneGain;
    float doppler;
};

// Every voice an output plays on (software mixer, emulated, hardware) derives
// from this base, which gives the default behaviour of every operation.
class ChannelVoice {
public:
    ChannelVoice();
    virtual ~ChannelVoice();

    // Set-up after allocation, once per voice.
    virtual SonoResult Init(int32_t index, SonoSystem *system, SonoOutput *output, SonoDspBase *masterUnit);
    virtual SonoResult Update3d();
    virtual bool HasSubVoices();
    virtual SonoResult MoveToGroup(void *oldGroup, void *newGroup);
    // Frees the voice when asked to; pools that hold voices in one array pass
    // false and free the array themselves.
    virtual void Release(bool freeObject);
    virtual SonoResult Close();
    virtual SonoResult AllocateForUnit(DspUnit *unit);
    virtual SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts);
    virtual SonoResult Start();
    virtual SonoResult UpdateStep();
    virtual SonoResult Idle();
    virtual SonoResult Stop(bool first, bool second, bool immediately);
    virtual SonoResult StopAndReset(bool first, bool reset);
    virtual SonoResult SetPaused(bool paused);
    virtual SonoResult GetPaused(bool *outPaused);
    virtual SonoResult SetVolume(float volume);
    virtual SonoResult SetFrequency(float frequency);
    virtual SonoResult SetPan(float pan, float frontBack);
    virtual SonoResult ApplyDelay();
    // The channel hands over its own volume, which the mix scales.
    virtual SonoResult SetSpeakerMix(const float levels[8], float parentVolume);
    // levels: the channel's speaker-level matrix, speakers rows of stride
    // floats; null when the channel has none.
    virtual SonoResult SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float parentVolume);
    virtual SonoResult LevelsToVolumePan(const float *levels, int32_t speakers, int32_t stride, float volume);
    virtual SonoResult SetPosition(uint32_t position, uint32_t unit);
    virtual SonoResult GetPosition(uint32_t *outPosition, uint32_t unit);
    virtual SonoResult SetLoopPoints(uint32_t start, uint32_t length);
    virtual SonoResult SetLoopCount(int32_t count);
    virtual SonoResult Set3dAttributes();
    virtual SonoResult Set3dMinMaxDistance();
    virtual SonoResult Set3dOcclusion(float parentVolume);
    virtual SonoResult IsPlaying(bool *outPlaying);
    virtual SonoResult IsVirtual(bool *outVirtual);
    virtual SonoResult GetSpectrum();
    virtual SonoResult GetWaveData();
    virtual SonoResult GetHeadUnit(DspUnit **outUnit);
    // factors: the parent channel's 3-D factors, null without a parent.
    virtual SonoResult SetMode(uint32_t newMode, ChannelVoice3dFactors *factors);
    // Per-source reverb (18 words: 17 values and the flags) of voices that
    // play on the device's reverb. SONO_RESULT_UNSUPPORTED: the library
    // mixes this voice's reverb, and the main reverb keeps its properties.
    virtual SonoResult SetReverbWords(const uint32_t *words);
    virtual SonoResult GetReverbWords(uint32_t *words);

    ChannelVoiceSource source;

    SonoSystem *system;
    int32_t ready;
    int32_t subChannel;
    SonoChannelPool *pool;
    SonoChannel *parent;
    SonoOutput *output;
    SonoSound *sound;
    SonoDspBase *dspSource;
    uint32_t mode;
    uint32_t flags;
    int32_t index;
    uint32_t position;
    int32_t loopCount;
    uint32_t loopStart;
    uint32_t loopLength;
    uint32_t length;
    float maxFrequency;
    float minFrequency;
    int32_t sentenceIndex;
};

// The channel pool and the outputs were written against this name.
using SonoRealChannel = ChannelVoice;

// A mono (or unknown) source folds the eight speaker levels into a volume and
// a pan; a voice of a multichannel sound plays its own speaker's level.
// Returns false when the voice's channel has no speaker of its own.
bool ChannelVoiceSpeakerMix(const float levels[8], int32_t channels, int32_t subChannel, float parentVolume,
                            float *volume, float *pan, float *frontBack);
// Mode bits after applying a new mode (loop, 3-D options, fixed 2-D/3-D).
uint32_t ChannelVoiceApplyMode(uint32_t mode, uint32_t newMode);


// Makes a voice's unit in the voice's own storage: through the system's
// factory when the voice belongs to a system, else straight in the graph.
SonoResult ChannelVoiceCreateUnit(SonoSystem *system, DspGraph *graph, const DspDescription *description,
                                  DspUnit *storage);
