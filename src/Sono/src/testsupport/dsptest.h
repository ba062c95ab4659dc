// Test helpers of the mixing core: a graph with a known format and units
// that generate known signals (DC, impulses, sines) from their read callback.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Sono/src/dspgraph.h"
#include "Sono/src/dspkernel.h"
#include "Sono/src/dspunit.h"

namespace dsptest {

// What a generator unit writes: value(frame) on every channel of a frame.
struct Signal {
    enum Kind { kDc, kImpulse, kSine } kind;
    float amplitude;
    double period;  // sine: frames per cycle; impulse: frames between pulses
    int channels;
    uint64_t frame = 0;
    int reads = 0;

    float At(uint64_t f) const {
        switch (kind) {
        case kDc:
            return amplitude;
        case kImpulse:
            return f % uint64_t(period) == 0 ? amplitude : 0.0f;
        default:
            return amplitude * float(std::sin(2.0 * M_PI * double(f) / period));
        }
    }
};

inline SonoResult SignalRead(DspState *state, float *, float *out, uint32_t length, int, int outChannels) {
    Signal *s = static_cast<Signal *>(state->pluginData);
    ++s->reads;
    for (uint32_t i = 0; i < length; ++i, ++s->frame)
        for (int k = 0; k < outChannels; ++k)
            out[size_t(i) * size_t(outChannels) + size_t(k)] = s->At(s->frame);
    return SONO_RESULT_OK;
}

inline DspDescription Description(const char *name, int category = DSP_CATEGORY_EFFECT, int channels = 0) {
    DspDescription d{};
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.version = DSP_VERSION;
    d.channels = channels;
    d.category = category;
    return d;
}

class GraphTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(DspGraphDefaultFormat()); }
    void TearDown() override { Close(); }

    void Open(DspGraphFormat format) {
        ASSERT_EQ(DspGraphInit(&graph, nullptr, &format), SONO_RESULT_OK);
        open = true;
    }
    void Close() {
        if (!open)
            return;
        for (auto it = units.rbegin(); it != units.rend(); ++it)
            (*it)->release(true);
        units.clear();
        DspGraphClose(&graph);
        open = false;
        SonoSetVectorPaths(true);
    }

    DspUnit *Unit(const DspDescription &d, bool active = true) {
        DspUnit *u = nullptr;
        EXPECT_EQ(DspUnitCreate(&graph, &d, &u), SONO_RESULT_OK);
        if (u) {
            if (active)
                u->flags |= DSP_FLAG_ACTIVE;
            units.push_back(u);
        }
        return u;
    }

    // A unit whose read callback writes the signal with a fixed channel count.
    DspUnit *Generator(Signal *s) {
        DspDescription d = Description("generator", DSP_CATEGORY_EFFECT, s->channels);
        d.read = SignalRead;
        DspUnit *u = Unit(d);
        u->state.pluginData = s;
        return u;
    }

    // A plain mixer unit: no callback.
    DspUnit *Mixer() { return Unit(Description("mixer")); }

    // A root at depth 0 that mixes into the caller's buffer.
    DspUnit *Root() {
        DspUnit *r = Mixer();
        DspUnitSetDepth(r, 0);
        return r;
    }

    void Connect(DspUnit *unit, DspUnit *input, DspConnection **c = nullptr) {
        ASSERT_EQ(DspUnitConnect(unit, input, true, nullptr, c, true), SONO_RESULT_OK);
    }

    // One block of the mix read from the root into a float buffer.
    std::vector<float> Mix(DspUnit *root, uint32_t frames, int channels) {
        std::vector<float> out(size_t(frames) * size_t(channels), -99.0f);
        EXPECT_EQ(DspGraphMix(&graph, root, out.data(), frames, channels), SONO_RESULT_OK);
        return out;
    }

    // Reads the root once and returns its result pointer and channels.
    float *ReadRoot(DspUnit *root, uint32_t frames, int channels, int *outChannels) {
        DspGraphFlushRequests(&graph, true);
        DspUnitClearExecuted(root);
        float *result = nullptr;
        uint32_t n = frames;
        buffer.assign(size_t(DspGraphBufferFloats(&graph)), -99.0f);
        EXPECT_EQ(root->read(buffer.data(), &result, &n, channels, outChannels, graph.speakerMode),
                  SONO_RESULT_OK);
        graph.mixerClock += n;
        return result;
    }

    DspGraph graph{};
    bool open = false;
    std::vector<DspUnit *> units;
    std::vector<float> buffer;
};

}  // namespace dsptest
