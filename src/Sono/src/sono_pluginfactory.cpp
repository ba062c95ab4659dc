#include "Sono/src/sono_pluginfactory.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_string.h"

namespace {

const SonoDspUnitKinds *s_dspKinds = nullptr;

template <typename T>
T *RecordOf(SonoLink *link) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(link) - offsetof(T, link));
}

template <typename T>
SonoResult Register(SonoLink *list, int32_t kind, const T *description, int32_t *outKind, int32_t *outPosition) {
    if (!description)
        return SONO_RESULT_BAD_ARGUMENT;
    T *copy = static_cast<T *>(SONO_ALLOC(sizeof(T)));
    if (!copy)
        return SONO_RESULT_OUT_OF_MEMORY;
    memcpy(static_cast<void *>(copy), description, sizeof(T));
    SonoLinkInit(&copy->link);
    SonoLinkAddBefore(list, &copy->link);
    if (outKind)
        *outKind = kind;
    if (outPosition) {
        int32_t position = 0;
        *outPosition = -1;
        for (SonoLink *l = list->next; l != list; l = l->next, ++position) {
            if (l == &copy->link) {
                *outPosition = position;
                break;
            }
        }
    }
    return SONO_RESULT_OK;
}

SonoResult Count(const SonoLink *list, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t n = 0;
    for (const SonoLink *l = list->next; l != list; l = l->next)
        ++n;
    *outCount = n;
    return SONO_RESULT_OK;
}

template <typename T>
SonoResult Get(const SonoLink *list, int32_t position, T **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (position < 0)
        return SONO_RESULT_PLUGIN_MISSING;
    SonoLink *l = list->next;
    for (int32_t i = 0; i < position && l != list; ++i)
        l = l->next;
    if (l == list)
        return SONO_RESULT_PLUGIN_MISSING;
    *out = RecordOf<T>(l);
    return SONO_RESULT_OK;
}

}  // namespace

void SonoSetDspUnitKinds(const SonoDspUnitKinds *kinds) {
    s_dspKinds = kinds;
}

const SonoDspUnitKinds *SonoGetDspUnitKinds() {
    return s_dspKinds;
}

SonoPluginFactory::SonoPluginFactory() : system(nullptr), pluginPath{} {
    SonoLinkInit(&codecs);
    SonoLinkInit(&dsps);
    SonoLinkInit(&outputs);
}

SonoPluginFactory *SonoPluginFactoryCreate() {
    void *block = SONO_ALLOC(sizeof(SonoPluginFactory));
    return block ? new (block) SonoPluginFactory() : nullptr;
}

SonoResult SonoPluginFactory::SetSystem(SonoSystem *newSystem) {
    system = newSystem;
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::SetPluginPath(const char *path) {
    if (!path || SonoStrLen(path) >= static_cast<int32_t>(sizeof(pluginPath)))
        return SONO_RESULT_BAD_ARGUMENT;
    SonoStrCopy(pluginPath, path);
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::RegisterCodec(const SonoCodecDescription *description, int32_t *outKind,
                                            int32_t *outPosition) {
    return Register(&codecs, SONO_PLUGIN_CODEC, description, outKind, outPosition);
}

SonoResult SonoPluginFactory::RegisterDsp(const SonoDspDescription *description, int32_t *outKind,
                                          int32_t *outPosition) {
    if (!description)
        return SONO_RESULT_BAD_ARGUMENT;
    // The name is copied as text, so whatever follows its terminator in the
    // caller's record stays out of the copy.
    SonoDspDescription clean = *description;
    memset(clean.name, 0, sizeof(clean.name));
    SonoStrCopyN(clean.name, description->name, sizeof(clean.name) - 1);
    return Register(&dsps, SONO_PLUGIN_DSP, &clean, outKind, outPosition);
}

SonoResult SonoPluginFactory::RegisterOutput(const SonoOutputDescription *description, int32_t *outKind,
                                             int32_t *outPosition) {
    return Register(&outputs, SONO_PLUGIN_OUTPUT, description, outKind, outPosition);
}

SonoResult SonoPluginFactory::GetNumCodecs(int32_t *outCount) const {
    return Count(&codecs, outCount);
}

SonoResult SonoPluginFactory::GetNumDsps(int32_t *outCount) const {
    return Count(&dsps, outCount);
}

SonoResult SonoPluginFactory::GetNumOutputs(int32_t *outCount) const {
    return Count(&outputs, outCount);
}

SonoResult SonoPluginFactory::GetCodec(int32_t position, SonoCodecDescription **out) const {
    return Get(&codecs, position, out);
}

SonoResult SonoPluginFactory::GetDsp(int32_t position, SonoDspDescription **out) const {
    return Get(&dsps, position, out);
}

SonoResult SonoPluginFactory::GetOutput(int32_t position, SonoOutputDescription **out) const {
    return Get(&outputs, position, out);
}

SonoResult SonoPluginFactory::Unload(int32_t kind, int32_t position) {
    SonoLink *link = nullptr;
    void *record = nullptr;
    SonoResult result = SONO_RESULT_OK;
    if (kind == SONO_PLUGIN_CODEC) {
        SonoCodecDescription *d = nullptr;
        result = GetCodec(position, &d);
        link = d ? &d->link : nullptr;
        record = d;
    } else if (kind == SONO_PLUGIN_DSP) {
        SonoDspDescription *d = nullptr;
        result = GetDsp(position, &d);
        link = d ? &d->link : nullptr;
        record = d;
    } else if (kind == SONO_PLUGIN_OUTPUT) {
        SonoOutputDescription *d = nullptr;
        result = GetOutput(position, &d);
        link = d ? &d->link : nullptr;
        record = d;
    } else {
        return SONO_RESULT_BAD_ARGUMENT;
    }
    if (result != SONO_RESULT_OK)
        return result;
    SonoUnlink(link);
    SONO_FREE(record);
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::Release() {
    const int32_t kinds[] = {SONO_PLUGIN_CODEC, SONO_PLUGIN_DSP, SONO_PLUGIN_OUTPUT};
    const SonoLink *lists[] = {&codecs, &dsps, &outputs};
    for (int32_t k = 0; k < 3; ++k) {
        int32_t n = 0;
        Count(lists[k], &n);
        for (int32_t i = 0; i < n; ++i) {
            SonoResult result = Unload(kinds[k], 0);
            if (result != SONO_RESULT_OK)
                return result;
        }
    }
    this->~SonoPluginFactory();
    SONO_FREE(this);
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::CreateDsp(const SonoDspDescription *description, SonoDspBase **inOutUnit) {
    if (!description || !inOutUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t category = description->category;
    if (category >= 1 && category <= 3)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (category < 0 || category > 7)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoDspUnitKinds *kinds = s_dspKinds;
    if (!kinds)
        return SONO_RESULT_PLUGIN_MISSING;  // no DSP layer in this build
    SonoDspBase *unit = *inOutUnit;
    bool allocated = false;
    if (!unit) {
        unit = kinds->construct(category, description->instanceSize);
        if (!unit)
            return SONO_RESULT_OUT_OF_MEMORY;
        allocated = true;
    }
    SonoResult result = kinds->initFromDescription(unit, system, description);
    if (result == SONO_RESULT_OK && description->create) {
        SonoDspState *state = kinds->state(unit);
        state->instance = unit;
        result = description->create(state);
    }
    if (result != SONO_RESULT_OK) {
        if (allocated)
            kinds->destroy(unit);
        return result;
    }
    *inOutUnit = unit;
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::CreateOutput(const SonoOutputDescription *description, SonoOutput **outOutput) {
    if (!description || !outOutput)
        return SONO_RESULT_BAD_ARGUMENT;
    *outOutput = nullptr;
    SonoOutput *output = SonoOutputCreate(description, system);
    if (!output)
        return SONO_RESULT_OUT_OF_MEMORY;
    *outOutput = output;
    return SONO_RESULT_OK;
}

SonoResult SonoDefaultGetWaveFormat(SonoCodecState *state, int32_t index, SonoWaveFormat *out) {
    if (!state || !state->waveFormats)
        return SONO_RESULT_INTERNAL;
    if (!out || index < 0 || (state->subSoundCount == 0 && index > 0) ||
        (state->subSoundCount > 0 && index >= state->subSoundCount))
        return SONO_RESULT_BAD_ARGUMENT;
    *out = state->waveFormats[index];
    return SONO_RESULT_OK;
}
