/*
 * Fills effect descriptions, manages each unit's record, copies sample blocks, answers parameter
 * queries and supplies a table-driven cosine. A unit's description is filled first; its create
 * callback then allocates the record, and only after that can the defaults be applied, because
 * they arrive through the unit's own setter. Per-unit state stays in the DspState passed in, while
 * the cosine table is shared and is not changed once built.
 */
#include "Sono/src/dspeffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Sono/src/dspgraph.h"
#include "Sono/src/sono_memory.h"

namespace {

constexpr int kQuarter = 8192;

// A quarter cycle and its end point, so that every quadrant reads the exact
// mirrored entry.
struct CosTable {
    float v[kQuarter + 1];
    CosTable() {
        for (int i = 0; i <= kQuarter; ++i)
            v[i] = float(std::cos(double(i) * 2.0 * M_PI / 32768.0));
    }
};

// The table is built on the first call, and C++ makes that initialisation happen once even with
// several threads.
const CosTable &Table() {
    static const CosTable s_table;
    return s_table;
}

}  // namespace

const DspDescription *DspEffectDescribe(DspDescription *d, const char *name, int type, const DspParameterDesc *params,
                                        int count, const DspEffectCallbacks &cb) {
    // Clearing first also ends the name: strncpy copies at most one character less than the field
    // holds, so the last byte stays zero.
    std::memset(d, 0, sizeof(*d));
    std::strncpy(d->name, name, sizeof(d->name) - 1);
    d->version = DSP_VERSION;
    d->type = type;
    d->numParameters = count;
    d->paramDesc = params;
    d->category = DSP_CATEGORY_EFFECT;
    // The node points at itself, an empty ring, so a description copied elsewhere would still
    // point at the original.
    d->registryNode.next = d->registryNode.prev = &d->registryNode;
    d->create = cb.create;
    d->release = cb.release;
    d->reset = cb.reset;
    d->read = cb.read;
    d->setParameter = cb.setParameter;
    d->getParameter = cb.getParameter;
    return d;
}

SonoResult DspEffectGetFormat(const DspState *state, DspEffectFormat *out) {
    const DspGraph *g = state && state->instance ? state->instance->graph : nullptr;
    if (!g || !g->initialised || g->outputRate <= 0)
        return SONO_RESULT_NEEDS_SOFTWARE;
    out->rate = g->outputRate;
    out->outputChannels = g->outputChannels;
    out->maxInputChannels = g->maxInputChannels;
    return SONO_RESULT_OK;
}

SonoResult DspEffectApplyDefaults(DspState *state) {
    DspUnit *unit = state->instance;
    // Stops at the first parameter that is refused; earlier ones stay applied.
    for (int i = 0; i < unit->description.numParameters; ++i) {
        SonoResult r = DspUnitSetParameter(unit, i, unit->description.paramDesc[i].defaultValue);
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

void *DspEffectAllocRecord(DspState *state, size_t bytes) {
    void *p = SonoMemCalloc(uint32_t(bytes), __FILE__, __LINE__, 0);
    // Stored even when the allocation gave null, so callers must test the returned pointer.
    state->pluginData = p;
    return p;
}

SonoResult DspEffectFreeRecord(DspState *state) {
    if (state && state->pluginData) {
        SonoMemFree(state->pluginData, __FILE__, __LINE__, 0);
        // Clearing the word makes a second release do nothing.
        state->pluginData = nullptr;
    }
    return SONO_RESULT_OK;
}

void DspEffectCopy(const float *in, float *out, size_t samples) {
    if (in != out && samples)
        std::memmove(out, in, samples * sizeof(float));
}

uint32_t DspEffectActiveMask(const DspState *state, int channels) {
    if (channels <= 0)
        return 0;
    // Two channels give binary 11. Sixteen or more take the constant, which also avoids shifting
    // by the full width of the type.
    uint32_t all = channels >= DSP_EFFECT_MAX_CHANNELS ? 0xFFFFu : (1u << channels) - 1u;
    return state->speakerMask & all;
}

void DspEffectCopyChannel(const float *in, float *out, uint32_t length, int channels, int j) {
    if (in == out)
        return;
    for (uint32_t i = 0; i < length; ++i)
        out[size_t(i) * size_t(channels) + size_t(j)] = in[size_t(i) * size_t(channels) + size_t(j)];
}

void DspEffectText(char *text, const char *format, double value) {
    if (text)
        std::snprintf(text, 32, format, value);
}

SonoResult DspEffectAnswer(const float *values, int count, int index, float *value, char *text) {
    if (index < 0 || index >= count)
        return SONO_RESULT_OK;
    *value = values[index];
    DspEffectText(text, "%.02f", *value);
    return SONO_RESULT_OK;
}

int16_t DspEffectToPcm16(float value) {
    // Written as a negated comparison so that not-a-number, which fails every ordered comparison,
    // lands here too.
    if (!(value > -32768.0f))
        return -32768;
    if (value >= 32767.0f)
        return 32767;
    return int16_t(value);
}

float DspEffectLfo(float phase) {
    const float *t = Table().v;
    float scaled = phase * 32768.0f;
    // Converting a float outside the int range is undefined; such values and not-a-number count as
    // phase 0.
    if (!(std::fabs(scaled) < 2147483520.0f))
        scaled = 0.0f;
    // Cosine is even, so the sign can be dropped. Phase 0.375 gives k = 12288, in the second
    // quadrant, and reads -t[4096], about -0.7071.
    int k = std::abs(int(scaled)) % 32768;
    switch (k / kQuarter) {
    case 0:
        return t[k];
    case 1:
        return -t[16384 - k];
    case 2:
        return -t[k - 16384];
    default:
        return t[32768 - k];
    }
}

float DspEffectWrapPhase(float phase) {
    // Handles any number of whole cycles at once: 2.25 becomes 0.25 and -0.25 becomes 0.75.
    if (phase >= 1.0f || phase < 0.0f)
        phase -= std::floor(phase);
    return phase;
}
