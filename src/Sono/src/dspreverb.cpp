/*
 * Wraps the comb reverb model as an effect unit through a table of callbacks. Create puts the
 * model in the unit's record, Set and Get reach its settings by parameter index, and Read runs it
 * over the interleaved block. Channels the model does not process are copied through, so the
 * output block is complete either way.
 */
#include "Sono/src/dspreverb.h"

#include <cstdio>
#include <iterator>
#include <mutex>

#include "Sono/src/dspgraph.h"

namespace {

// The position in this table is the parameter index, so the order must match the setter and getter
// tables and the Mode index 5 used in Set and Get.
const DspParameterDesc s_params[] = {
    {0.0f, 1.0f, 0.5f, "Roomsize", "", "Roomsize.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.5f, "Damp", "", "Damp.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.33f, "Wet", "", "Wet mix.  0.0 to 1.0.  Default = 0.33"},
    {0.0f, 1.0f, 0.66f, "Dry", "", "Dry mix.  0.0 to 1.0.  Default = 0.66"},
    {0.0f, 1.0f, 1.0f, "Width", "", "Width.  0.0 to 1.0.  Default = 1.0"},
    {0.0f, 1.0f, 0.0f, "Mode", "", "Mode.  0, 1.  Default = 0"},
};

using Setter = void (*)(CombReverbModel *, float);
using Getter = float (*)(const CombReverbModel *);
// Covers indices 0 to 4. Mode is handled apart because it is a switch and not a clamped level.
const Setter s_setters[] = {CombReverbSetRoomSize, CombReverbSetDamp, CombReverbSetWet, CombReverbSetDry,
                            CombReverbSetWidth};
const Getter s_getters[] = {CombReverbGetRoomSize, CombReverbGetDamp, CombReverbGetWet, CombReverbGetDry,
                            CombReverbGetWidth};

SonoDspReverb *Rec(DspState *state) {
    return state ? static_cast<SonoDspReverb *>(state->pluginData) : nullptr;
}

SonoResult Create(DspState *state) {
    auto *r = static_cast<SonoDspReverb *>(DspEffectAllocRecord(state, sizeof(SonoDspReverb)));
    if (!r)
        return SONO_RESULT_OUT_OF_MEMORY;
    // The model must be initialised before the defaults are applied, or initialising would undo
    // them.
    CombReverbInit(&r->model);
    return DspEffectApplyDefaults(state);
}

SonoResult Release(DspState *state) {
    return DspEffectFreeRecord(state);
}

// Used as the reset callback: a reset leaves the model's state as it is.
SonoResult Nothing(DspState *) {
    return SONO_RESULT_OK;
}

SonoResult Set(DspState *state, int index, float value) {
    auto *r = Rec(state);
    std::lock_guard<std::recursive_mutex> lock(state->instance->graph->graphLock);
    if (index >= 0 && index <= 4)
        s_setters[index](&r->model, value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value);
    else if (index == 5)
        CombReverbSetMode(&r->model, value >= 0.5f ? 1.0f : 0.0f);
    return SONO_RESULT_OK;
}

SonoResult Get(DspState *state, int index, float *value, char *text) {
    auto *r = Rec(state);
    if (index >= 0 && index <= 4) {
        *value = s_getters[index](&r->model);
        DspEffectText(text, "%0.2f", *value);
    } else if (index == 5) {
        *value = CombReverbGetMode(&r->model);
        if (text)
            std::snprintf(text, 32, "%s", *value != 0.0f ? "FREEZE" : "NORMAL");
    }
    return SONO_RESULT_OK;
}

SonoResult Read(DspState *state, float *in, float *out, uint32_t length, int channels, int) {
    auto *r = Rec(state);
    if (!in || !r || channels <= 0)
        return SONO_RESULT_OK;
    const uint32_t mask = DspEffectActiveMask(state, channels < 2 ? channels : 2);
    // With neither of the first two channels active the model is not run at all, so its tail stays
    // where it was.
    if (!mask) {
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
        return SONO_RESULT_OK;
    }
    if (channels == 1) {
        // A mono block feeds its one sample as both inputs and takes the
        // left output: the model never reads or writes past the block.
        CombReverbProcess(&r->model, in, in, out, out, length, 1, 1u);
        return SONO_RESULT_OK;
    }
    // The model writes just the sides in the mask, so the other channels must be in the output
    // beforehand. Plain stereo with both sides active is overwritten completely and needs no copy.
    if (channels > 2 || mask != 3u)
        DspEffectCopy(in, out, size_t(length) * size_t(channels));
    CombReverbProcess(&r->model, in, in + 1, out, out + 1, length, channels, mask);
    return SONO_RESULT_OK;
}

}  // namespace

const DspDescription *SonoDspReverbGetDescription() {
    static DspDescription s_d;
    // The static initialiser runs once, on the first call; later calls return the same pointer.
    static const DspDescription *s_p = DspEffectDescribe(&s_d, "Sono Reverb", 13, s_params, int(std::size(s_params)),
                                                         {Create, Release, Nothing, Read, Set, Get});
    return s_p;
}
