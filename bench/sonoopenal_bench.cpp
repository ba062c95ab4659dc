// Software voices mixed through the graph against OpenAL Soft rendering the
// same voices through its loopback device, in the same run. Both sides play
// one looping 16-bit mono sample at 44.1 kHz on every voice, resampled with
// linear interpolation to 48 kHz, at the same volume and spread across the
// stereo field, into 16-bit stereo blocks of 1024 frames (OpenAL's output
// limiter off, since the graph only clamps). items_per_second counts voice
// frames mixed; realtime_x is output seconds per CPU second.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Sono/src/dspconnection.h"
#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_sample.h"

namespace {

// Two benchmarks build the same scene on two mixers and time only the block rendering. Tone,
// VolumeOf and PanOf feed both set-ups, so the input cannot drift apart between them, and Count
// turns the last block and the iteration count into the same counters. Each benchmark sets up its
// voices, renders blocks of kFrames in the timed loop, then tears down in dependency order. A
// failed voice set-up is reported through SkipWithError, which makes the timed loop run zero times
// while the clean-up after it still executes.
constexpr uint32_t kFrames = 1024;
constexpr int kOutRate = 48000;
constexpr int kSampleRate = 44100;

// One second of a 441 Hz tone: loops seamlessly.
std::vector<int16_t> Tone() {
    // At 44100 samples and 100 samples per period the buffer holds exactly 441 periods, so the
    // wrap from the last sample to the first continues the wave without a click.
    std::vector<int16_t> t(kSampleRate);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = int16_t(std::sin(double(i) * 2 * M_PI / 100.0) * 12000.0);
    return t;
}

// Scaled with the voice count so that the mix stays clear of clipping.
float VolumeOf(int voices) { return 2.0f / float(voices); }

// Spreads voices evenly from -1 to 1: with 32 voices, v = 0 gives -31/31 = -1 and v = 31 gives
// 31/31 = 1. A single voice is centred, which also avoids dividing by zero.
float PanOf(int v, int voices) { return voices > 1 ? float(2 * v - (voices - 1)) / float(voices - 1) : 0.0f; }

// The peak of the last block shows both sides really mixed the voices.
void Count(benchmark::State &state, int voices, const std::vector<int16_t> &last) {
    int peak = 0;
    for (int16_t x : last)
        peak = std::max(peak, std::abs(int(x)));
    state.counters["peak"] = peak;
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * voices);
    // One block is 1024 / 48000 = 0.0213 s of output. The flag multiplies that by the iterations
    // and divides by the time, so a block mixed in 100 us reads about 213.
    state.counters["realtime_x"] =
        benchmark::Counter(double(kFrames) / kOutRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Builds a two-unit graph, root fed by master, and hangs each voice on master. Mixing is then a
// direct DspGraphMix call on root, with no audio device involved.
void BM_SonoVoices_Ours(benchmark::State &state) {
    const int voices = int(state.range(0));
    DspGraph graph{};
    DspGraphFormat format = DspGraphDefaultFormat();
    format.outputRate = kOutRate;
    format.blockLength = kFrames;
    format.resampleMethod = 1;
    DspGraphInit(&graph, nullptr, &format);
    DspDescription card{};
    std::strncpy(card.name, "Sono SoundCard Unit", sizeof(card.name) - 1);
    card.version = DSP_VERSION;
    card.category = DSP_CATEGORY_SOUNDCARD;
    card.channels = 2;
    card.sampleFormat = SONO_FORMAT_PCM16;
    DspDescription mix{};
    std::strncpy(mix.name, "master", sizeof(mix.name) - 1);
    mix.version = DSP_VERSION;
    mix.category = DSP_CATEGORY_EFFECT;
    DspUnit *root = nullptr, *master = nullptr;
    DspUnitCreate(&graph, &card, &root);
    DspUnitCreate(&graph, &mix, &master);
    root->flags |= DSP_FLAG_ACTIVE;
    master->flags |= DSP_FLAG_ACTIVE;
    root->defaultFrequency = float(kOutRate);
    master->defaultFrequency = float(kOutRate);
    DspUnitConnect(root, master, false, nullptr, nullptr, true);

    SoftwareSample sample{};
    const std::vector<int16_t> tone = Tone();
    SoftwareSampleCreate(&sample, SONO_FORMAT_PCM16, 1, uint32_t(tone.size()), float(kSampleRate));
    std::memcpy(sample.data, tone.data(), tone.size() * sizeof(int16_t));
    SoftwareSampleSetLoopPoints(&sample, 0, uint32_t(tone.size()));
    SoftwareSampleSetMode(&sample, SONO_MODE_LOOP_NORMAL);

    std::vector<std::unique_ptr<SoftwareChannel>> channels;
    bool ok = true;
    // Stops at the first failure. The && chain skips the remaining calls for that voice, but the
    // channel is still pushed so that the Close loop at the end reaches it.
    for (int v = 0; v < voices && ok; ++v) {
        auto c = std::make_unique<SoftwareChannel>();
        ok = c->Init(v, nullptr, nullptr, master) == SONO_RESULT_OK;
        c->loopCount = -1;
        ok = ok && c->AllocateForSample(&sample) == SONO_RESULT_OK;
        // Flushed after the channel is allocated and before its volume, pan and frequency are set,
        // so those calls do not work on a graph with requests still queued.
        DspGraphFlushRequests(&graph, true);
        ok = ok && c->SetVolume(VolumeOf(voices)) == SONO_RESULT_OK && c->SetPan(PanOf(v, voices), 0) == SONO_RESULT_OK &&
             c->SetFrequency(float(kSampleRate)) == SONO_RESULT_OK && c->Start() == SONO_RESULT_OK;
        if (ok)
            DspConnectionEndRamp(c->groupConnection);
        channels.push_back(std::move(c));
    }
    if (!ok)
        state.SkipWithError("voice setup failed");
    std::vector<int16_t> device(size_t(kFrames) * 2);
    // A digest of the first blocks: a faster mixer must leave it unchanged.
    uint32_t digest = 2166136261u;
    // Runs before the timed loop, so the digest covers a fixed 8 x 1024 frames whatever iteration
    // count the library picks. The uint16_t cast stops negative samples from sign-extending into
    // the upper half of the digest: -1 enters as 0xFFFF.
    for (int b = 0; b < 8 && ok; ++b) {
        DspGraphMix(&graph, root, device.data(), kFrames, 2);
        for (int16_t x : device)
            digest = (digest ^ uint16_t(x)) * 16777619u;
    }
    state.counters["digest"] = double(digest & 0xFFFFFF);
    for (auto _ : state) {
        DspGraphMix(&graph, root, device.data(), kFrames, 2);
        benchmark::DoNotOptimize(device.data());
        benchmark::ClobberMemory();
    }
    Count(state, voices, device);
    // Teardown goes from users to what they use: channels first, then the sample they play, then
    // the units, and the graph last.
    for (auto &c : channels)
        c->Close();
    channels.clear();
    sample.system = &graph;
    SoftwareSampleRelease(&sample);
    master->release(true);
    root->release(true);
    DspGraphClose(&graph);
}
BENCHMARK(BM_SonoVoices_Ours)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// Mirrors the scene above with one OpenAL source per voice. The loopback device produces output
// only when asked, so each render call does one block of mixing on request.
void BM_SonoVoices_OpenAl(benchmark::State &state) {
    const int voices = int(state.range(0));
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice *device = open ? open(nullptr) : nullptr;
    if (!device || !render) {
        state.SkipWithError("no loopback device");
        return;
    }
    // Key and value pairs ended by a single 0. HRTF is off so that sources get plain stereo
    // panning, not an extra filter per voice that the graph does not run.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, kOutRate, ALC_MONO_SOURCES, voices, ALC_STEREO_SOURCES, 0,
                            ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    ALCcontext *context = alcCreateContext(device, attrs);
    alcMakeContextCurrent(context);
    // Pick linear interpolation by name, as the graph above uses.
    ALint resampler = -1;
    auto name = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    // Matching "inear" accepts both "Linear" and "linear"; the last match wins. If the name
    // function is missing or nothing matches, resampler stays -1 and the run is skipped below, not
    // measured with another filter.
    for (ALint i = 0; name && i < count; ++i)
        if (const ALchar *n = name(AL_RESAMPLER_NAME_SOFT, i); n && std::strstr(n, "inear"))
            resampler = i;
    const std::vector<int16_t> tone = Tone();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * sizeof(int16_t)), kSampleRate);
    std::vector<ALuint> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v) {
        const ALuint s = sources[size_t(v)];
        const float x = PanOf(v, voices);
        alSourcei(s, AL_BUFFER, ALint(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcef(s, AL_GAIN, VolumeOf(voices));
        alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
        // Puts the source on the unit half circle in front of the listener, so distance is 1 for
        // each pan and does not change the gain: x = 0.6 gives z = -0.8. The max guards the square
        // root against a tiny negative from rounding.
        alSource3f(s, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
        if (resampler >= 0)
            alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, resampler);
    }
    alSourcePlayv(voices, sources.data());
    // OpenAL keeps the first error until it is read, so one check here covers the buffer and
    // source calls above.
    const bool ok = alGetError() == AL_NO_ERROR && resampler >= 0;
    if (!ok)
        state.SkipWithError("source setup failed");
    std::vector<int16_t> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        render(device, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Count(state, voices, out);
    // Sources go before the buffer because a buffer still attached to a source cannot be deleted.
    // The context is then made non-current before it is destroyed, and the device closes last.
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_SonoVoices_OpenAl)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
