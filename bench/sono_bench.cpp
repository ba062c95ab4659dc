// Sound library mixing core: the resampling kernels with and without the
// vector paths, and a whole graph mixed block by block. Kernel rates are
// output samples per second (items_per_second); the graph reports blocks per
// second and how many times faster than real time that is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/dspresampler.h"
#include "Sono/src/dspsoundcard.h"
#include "Sono/src/dspunit.h"

namespace {

constexpr uint32_t kFrames = 1024;

// args: method (0 point .. 3 spline), channels, vector (1) or scalar (0).
void BM_SonoKernel(benchmark::State &state) {
    const int method = int(state.range(0));
    const int channels = int(state.range(1));
    SonoSetVectorPaths(state.range(2) != 0);
    std::vector<int16_t> src(size_t(kFrames * 2 + 16) * size_t(channels));
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = int16_t(std::sin(double(i) * 0.01) * 20000.0);
    std::vector<float> out(size_t(kFrames) * size_t(channels));
    const DspKernel kernel = DspKernelForMethod(method);
    const uint64_t speed = 3946001203u;  // 44100 Hz at 48000 Hz
    for (auto _ : state) {
        uint64_t pos = uint64_t(4) << 32;
        kernel(out.data(), kFrames, src.data() + 0, SONO_FORMAT_PCM16, &pos, &speed, channels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * channels);
    SonoSetVectorPaths(true);
}
// Only linear resampling has a vector path; the other methods are measured
// scalar, for their own cost.
BENCHMARK(BM_SonoKernel)
    ->ArgNames({"method", "ch", "vector"})
    ->ArgsProduct({{1}, {1, 2}, {0, 1}})
    ->ArgsProduct({{0, 2, 3}, {1, 2}, {0}});

// A looping 16-bit mono tone copied from a table, so that the source costs
// next to nothing beside the mix.
struct Tone {
    std::vector<int16_t> table;
    size_t at = 0;
};

SonoResult ToneRead(DspState *state, float *, float *out, uint32_t length, int, int) {
    Tone *t = static_cast<Tone *>(state->pluginData);
    int16_t *pcm = reinterpret_cast<int16_t *>(out);
    for (uint32_t done = 0; done < length;) {
        size_t n = std::min(size_t(length - done), t->table.size() - t->at);
        std::memcpy(pcm + done, t->table.data() + t->at, n * sizeof(int16_t));
        done += uint32_t(n);
        t->at = (t->at + n) % t->table.size();
    }
    return SONO_RESULT_OK;
}

SonoResult GainRead(DspState *, float *in, float *out, uint32_t length, int inChannels, int) {
    const size_t n = size_t(length) * size_t(inChannels);
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] * 0.8f;
    return SONO_RESULT_OK;
}

DspDescription Describe(const char *name, int category, int channels) {
    DspDescription d{};
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = DSP_VERSION;
    d.category = category;
    d.channels = channels;
    return d;
}

// 64 units: 31 voices, each a 16-bit mono resampler at 44.1 kHz through a gain
// effect into one mixer, under the sound card writing 16-bit stereo. Voices
// mix into stereo through panned default levels.
void BM_SonoGraph64(benchmark::State &state) {
    SonoSetVectorPaths(state.range(0) != 0);
    DspGraph graph{};
    DspGraphFormat format = DspGraphDefaultFormat();
    DspGraphInit(&graph, nullptr, &format);
    std::vector<DspUnit *> units;
    DspDescription card = Describe("Sono SoundCard Unit", DSP_CATEGORY_SOUNDCARD, 2);
    card.sampleFormat = SONO_FORMAT_PCM16;
    DspUnit *root = nullptr, *mixer = nullptr;
    DspUnitCreate(&graph, &card, &root);
    DspDescription mix = Describe("mixer", DSP_CATEGORY_EFFECT, 0);
    DspUnitCreate(&graph, &mix, &mixer);
    root->flags |= DSP_FLAG_ACTIVE;
    mixer->flags |= DSP_FLAG_ACTIVE;
    DspUnitConnect(root, mixer, false, nullptr, nullptr, true);
    units.push_back(root);
    units.push_back(mixer);
    std::vector<Tone> tones(31);
    for (int v = 0; v < 31; ++v) {
        DspDescription rs = Describe("Sono Resampler Unit", DSP_CATEGORY_CODEC, 1);
        rs.read = ToneRead;
        rs.sampleFormat = SONO_FORMAT_PCM16;
        DspDescription fx = Describe("gain", DSP_CATEGORY_EFFECT, 0);
        fx.read = GainRead;
        DspUnit *voice = nullptr, *gain = nullptr;
        DspUnitCreate(&graph, &rs, &voice);
        DspUnitCreate(&graph, &fx, &gain);
        tones[size_t(v)].table.resize(size_t(4410 / (v + 1)) * size_t(v + 1));
        for (size_t i = 0; i < tones[size_t(v)].table.size(); ++i)
            tones[size_t(v)].table[i] = int16_t(std::sin(double(i) * 2 * M_PI * (v + 1) / 441.0) * 8000.0);
        voice->state.pluginData = &tones[size_t(v)];
        auto *r = static_cast<DspResampler *>(voice);
        r->sourceLength = DSP_SOURCE_ENDLESS;
        DspResamplerSetFrequency(r, 44100.0f);
        voice->flags |= DSP_FLAG_ACTIVE;
        gain->flags |= DSP_FLAG_ACTIVE;
        DspConnection *c = nullptr;
        DspUnitConnect(mixer, gain, false, nullptr, &c, true);
        DspUnitConnect(gain, voice, false, nullptr, nullptr, true);
        DspConnectionSetDefaultLevels(c, float(v - 15) / 15.0f, 2, 1, 2);
        units.push_back(voice);
        units.push_back(gain);
    }
    std::vector<int16_t> device(kFrames * 2);
    for (auto _ : state) {
        DspGraphMix(&graph, root, device.data(), kFrames, 2);
        benchmark::DoNotOptimize(device.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["units"] = double(units.size());
    state.counters["realtime_x"] = benchmark::Counter(double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    for (auto it = units.rbegin(); it != units.rend(); ++it)
        (*it)->release(true);
    DspGraphClose(&graph);
    SonoSetVectorPaths(true);
}
BENCHMARK(BM_SonoGraph64)->ArgName("vector")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
