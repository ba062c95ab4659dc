// Sound library effect units: the cost of each built-in effect on one
// 1024-frame stereo block at 48 kHz (a 440 Hz tone at half scale), with the
// unit's default parameters. Times are per block; a block lasts 21.3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspunit.h"
#include "Sono/src/sono_pluginfactory.h"

namespace {

constexpr uint32_t kFrames = 1024;

std::vector<const DspDescription *> Effects() {
    std::vector<const DspDescription *> out;
    for (int32_t i = 0; i < g_sonoBuiltinPluginCount; ++i) {
        const SonoBuiltinPlugin &p = g_sonoBuiltinPlugins[i];
        if (p.kind == SONO_PLUGIN_DSP && p.build)
            out.push_back(static_cast<const DspDescription *>(p.build()));
    }
    return out;
}

void BM_SonoEffect(benchmark::State &state, const DspDescription *d) {
    DspGraph graph{};
    DspGraphFormat format = DspGraphDefaultFormat();
    format.outputRate = 48000;
    format.outputChannels = 2;
    if (DspGraphInit(&graph, nullptr, &format) != SONO_RESULT_OK) {
        state.SkipWithError("graph");
        return;
    }
    DspUnit *unit = nullptr;
    if (DspUnitCreate(&graph, d, &unit) != SONO_RESULT_OK) {
        state.SkipWithError("create");
        DspGraphClose(&graph);
        return;
    }
    const int outChannels = d->channels ? d->channels : 2;
    std::vector<float> in(kFrames * 2), out(kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i)
        in[i * 2] = in[i * 2 + 1] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
    for (auto _ : state) {
        unit->state.instance = unit;
        d->read(&unit->state, in.data(), out.data(), kFrames, 2, outChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    unit->release(true);
    DspGraphClose(&graph);
}
// One benchmark per unit, named after it ("BM_SonoEffect/Sono_Echo").
const bool s_registered = [] {
    for (const DspDescription *d : Effects()) {
        std::string name = std::string("BM_SonoEffect/") + d->name;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        benchmark::RegisterBenchmark(name.c_str(), BM_SonoEffect, d);
    }
    return true;
}();

}  // namespace
