#pragma once
// The hardware voice of the OpenAL output: a software voice's chain that is
// not mixed by the library; after every mixed block the output has it pull
// one block, split it into one mono 16-bit stream per sound channel and queue
// each on an OpenAL source of its own, so that OpenAL places it in 3-D.

#include <cstdint>

#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_output_openal.h"
#include "Sono/src/sono_sample.h"

inline constexpr int32_t OPENAL_VOICE_MAX_SOURCES = 16;

class OpenAlChannel : public SoftwareChannel {
public:
    OpenAlChannel();
    ~OpenAlChannel() override;

    // After Init: binds the voice to its output and makes its block buffers.
    SonoResult Bind(OpenAlOutput *owner);
    SonoResult Update3d() override;
    SonoResult Close() override;
    SonoResult AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) override;
    SonoResult AllocateForUnit(DspUnit *unit) override;
    SonoResult Start() override;
    SonoResult Stop(bool first, bool second, bool immediately) override;
    SonoResult SetPaused(bool paused) override;
    SonoResult SetVolume(float volume) override;
    SonoResult SetFrequency(float frequency) override;
    SonoResult SetPan(float pan, float frontBack) override;
    SonoResult Set3dAttributes() override;
    SonoResult Set3dMinMaxDistance() override;
    SonoResult Set3dOcclusion(float parentVolume) override;
    // EAX 5 places the levels itself; the other levels fold them as the base.
    SonoResult SetSpeakerMix(const float levels[8], float parentVolume) override;
    SonoResult SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float parentVolume) override;
    SonoResult SetReverbWords(const uint32_t *words) override;
    SonoResult GetReverbWords(uint32_t *words) override;
    // Queues the blocks the sources have played (all of them the first time).
    SonoResult Refill();

    OpenAlOutput *al;
    int32_t sourceCount;
    OpenAlSourceSlot *sources[OPENAL_VOICE_MAX_SOURCES];
    int16_t *pcmBuffer;   // one block of one channel
    float *floatBuffer;   // the same as float
    float *blockBuffer;   // one block of up to 16 channels, as the head unit gives it
    bool firstFill;

private:
    SonoResult TakeSources();
    void ReleaseSources();
    int32_t SourceIds(ALuint *ids) const;
    float Level3d() const;
    bool Is3d() const;
    float SoundRate() const;
};

// The output's hardware voices: made once the mix graph exists (the voices'
// chains live in it), released by the output's close.
SonoResult OpenAlChannelsCreate(OpenAlOutput *output, SonoOutput *base);
void OpenAlChannelsRelease(OpenAlOutput *output, SonoOutput *base);
SonoResult OpenAlChannelRefillAt(OpenAlOutput *output, int32_t index);
// The 3-D update of every voice that needs it after a listener change.
SonoResult OpenAlChannelsUpdate3d(OpenAlOutput *output, bool manyListeners);

// Samples of the OpenAL output are software samples: the voices read them
// with their wave-table unit.
using OpenAlSample = SoftwareSample;

// Samples of the OpenAL output. description may be null; *sample null allocates.
SonoResult OpenAlSampleCreate(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *description,
                              void **sample);
// Waits until no load uses the sample any more (open state settled and the
// loader's busy flag clear) before its data goes; frees the record too when
// freeRecord is set.
SonoResult OpenAlSampleRelease(OpenAlSample *sample, bool freeRecord);
