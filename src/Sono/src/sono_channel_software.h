#pragma once
// One voice of the software mixer. It plays a sample held in memory through
// its wave-table unit, or a caller's unit through a resampler made for the
// purpose; the source feeds the voice's head unit, which feeds the unit of
// the voice's channel group through one connection that carries the voice's
// volume and speaker levels.

#include <cstdint>

#include "Sono/src/dspunit.h"
#include "Sono/src/dspwavetable.h"
#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_pan3d.h"

struct ChannelGroup;
struct DspConnection;
struct DspGraph;
struct DspResampler;
struct SoftwareSample;

// The parent channel's factors the voice mixes in; the channel layer keeps
// them. L = level3d: 0 treats the channel as 2-D, 1 as fully 3-D.
struct SoftwareVoiceParent {
    float extra = 1.0f;
    float directLevel = 1.0f;
    float directGain = 1.0f;  // 1 - direct occlusion
    float distanceGain = 1.0f;
    float coneGain = 1.0f;
    float level3d = 0.0f;
    float doppler = 1.0f;
    float soundGroupVolume = 1.0f;
    float directOcclusion = 0.0f;
    float reverbOcclusion = 0.0f;
    float frequency = 0.0f;   // the channel's own frequency, Hz
    bool muted = false;
    uint32_t channelFlags = 0;  // 0x4: the channel does not advance
    uint64_t startClock = 0;  // mixer clocks of a delayed start and end; 0 = none
    uint64_t endClock = 0;
    ChannelGroup *group = nullptr;
};

// A voice that places a 3-D sound on the speakers: the 3-D update turns the
// source's direction against the listener into speaker levels and hands them
// to the voice's level operations.
class PannedVoice : public ChannelVoice {
public:
    PannedVoice();
    // Pans from pan3d (nothing without it); 2-D voices only refresh their
    // inputs. The levels reach the voice through ApplyPan3d.
    SonoResult Update3d() override;
    SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) override;

    float angle;  // degrees between the listener's facing and the source
    Pan3dInput *pan3d;  // listener, speakers and the channel's 3-D state

protected:
    virtual int32_t PannedInputs() const = 0;
    virtual uint32_t PannedSoundMode() const = 0;
    virtual SonoResult ApplyPan3d(const Pan3dResult &result) = 0;
};

class SoftwareChannel : public PannedVoice {
public:
    SoftwareChannel();
    ~SoftwareChannel() override;

    SonoResult Init(int32_t index, SonoSystem *system, SonoOutput *output, SonoDspBase *masterUnit) override;
    // Places a 3-D voice on the speakers from pan3d (nothing without it).
    SonoResult MoveToGroup(void *oldGroup, void *newGroup) override;
    SonoResult Close() override;
    SonoResult AllocateForUnit(DspUnit *unit) override;
    SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) override;
    SonoResult Start() override;
    SonoResult Stop(bool first, bool second, bool immediately) override;
    SonoResult StopAndReset(bool first, bool reset) override;
    SonoResult SetPaused(bool paused) override;
    SonoResult SetVolume(float volume) override;
    SonoResult SetFrequency(float frequency) override;
    SonoResult SetPan(float pan, float frontBack) override;
    SonoResult ApplyDelay() override;
    SonoResult SetSpeakerMix(const float levels[8], float parentVolume) override;
    SonoResult SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float parentVolume) override;
    SonoResult SetPosition(uint32_t position, uint32_t unit) override;
    SonoResult GetPosition(uint32_t *outPosition, uint32_t unit) override;
    SonoResult Set3dOcclusion(float parentVolume) override;
    SonoResult IsPlaying(bool *outPlaying) override;
    SonoResult GetHeadUnit(DspUnit **outUnit) override;

    // The newest count samples of one channel of the head unit's output; the
    // first call switches the capture on.
    SonoResult GetWaveDataValues(float *values, int32_t count, int32_t channel);
    // count magnitudes of the newest 2 x count samples of one channel.
    SonoResult GetSpectrumValues(float *values, int32_t count, int32_t channel, int32_t window);

    // Stand-in until the sound class lands: the sample the voice plays.
    SonoResult AllocateForSample(SoftwareSample *sample);
    // A sentence: the entries' samples in turn. owner gives the channel
    // count and format the entries share; the loop is given in samples of
    // the sentence (length 0: the whole of it).
    SonoResult AllocateForSentence(SoftwareSample *owner, const WaveTableSentence &sentence, uint32_t loopStart,
                                   uint32_t loopLength);

    DspGraph *graph;
    DspUnit *masterUnit;  // fed when the voice has no group
    DspUnit *headUnit;  // points at headStorage once made
    // On their own cache lines: the mixer reads these units' fields on every block.
    alignas(64) DspUnit headStorage;
    WaveTableUnit *waveTableUnit;  // points at waveTableStorage once made
    alignas(64) WaveTableUnit waveTableStorage;
    DspResampler *resamplerUnit;
    DspUnit *lowPassUnit;
    DspUnit *sendUnit;
    DspConnection *groupConnection;
    SoftwareSample *sample;
    SoftwareVoiceParent *parentFactors;  // null: every factor 1, 2-D
    float volume;

protected:
    int32_t PannedInputs() const override;
    uint32_t PannedSoundMode() const override;
    SonoResult ApplyPan3d(const Pan3dResult &result) override;

private:
    ChannelGroup *Group() const;
    DspUnit *GroupUnit() const;
    int32_t InputChannels() const;
};
