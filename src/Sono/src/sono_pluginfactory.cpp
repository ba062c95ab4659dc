/*
 * Keeps three circular lists of description records, one each for codecs, DSP units and outputs,
 * and creates units and outputs from such records. Registering makes a heap copy and appends it,
 * so a position is the place in registration order within its kind. The three kinds share one set
 * of templates, which reach the link inside a record through small overloads and step back from
 * the link to the record. Unloading unlinks a copy and frees it, and releasing the factory unloads
 * everything before freeing the factory itself.
 */
#include "Sono/src/sono_pluginfactory.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_output_polled.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/src/sono_string.h"

namespace {

// Outputs and codecs are listed through their SonoLink, DSP descriptions
// through the mixing core's list node.
template <typename T>
T *RecordOf(SonoLink *link) {
    // The link sits inside the record, so taking its offset off the link's address gives the
    // record's start; the link must really sit in a T.
    return reinterpret_cast<T *>(reinterpret_cast<char *>(link) - offsetof(T, link));
}

template <typename T>
T *RecordOf(DspListNode *node) {
    return reinterpret_cast<T *>(reinterpret_cast<char *>(node) - offsetof(T, registryNode));
}

SonoLink *NodeOf(SonoCodecDescription *d) {
    return &d->link;
}
SonoLink *NodeOf(SonoOutputDescription *d) {
    return &d->link;
}
DspListNode *NodeOf(DspDescription *d) {
    return &d->registryNode;
}
void NodeInit(SonoLink *node) {
    SonoLinkInit(node);
}
void NodeInit(DspListNode *node) {
    DspListInit(node);
}
void NodeAddTail(SonoLink *head, SonoLink *node) {
    SonoLinkAddBefore(head, node);
}
void NodeAddTail(DspListNode *head, DspListNode *node) {
    DspListAddTail(head, node);
}
void NodeRemove(SonoLink *node) {
    SonoUnlink(node);
}
void NodeRemove(DspListNode *node) {
    DspListRemove(node);
}

// On success the list owns the copy. The copy is shallow: a codec's or output's name is a pointer,
// so the text it points to must outlive the entry. Registering one description again adds another
// entry.
template <typename T, typename Node>
SonoResult Register(Node *list, int32_t kind, const T *description, int32_t *outKind, int32_t *outPosition) {
    if (!description)
        return SONO_RESULT_BAD_ARGUMENT;
    T *copy = static_cast<T *>(SONO_ALLOC(sizeof(T)));
    if (!copy)
        return SONO_RESULT_OUT_OF_MEMORY;
    memcpy(static_cast<void *>(copy), description, sizeof(T));
    // The byte copy also brought over the caller's link, so the link is reset after the copy and
    // before it joins the list.
    NodeInit(NodeOf(copy));
    NodeAddTail(list, NodeOf(copy));
    if (outKind)
        *outKind = kind;
    if (outPosition) {
        int32_t position = 0;
        *outPosition = -1;
        for (Node *l = list->next; l != list; l = l->next, ++position) {
            if (l == NodeOf(copy)) {
                *outPosition = position;
                break;
            }
        }
    }
    return SONO_RESULT_OK;
}

template <typename Node>
SonoResult Count(const Node *list, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t n = 0;
    for (const Node *l = list->next; l != list; l = l->next)
        ++n;
    *outCount = n;
    return SONO_RESULT_OK;
}

// The result points at the list's own record, not a copy, so it is valid until that entry is
// unloaded.
template <typename T, typename Node>
SonoResult Get(const Node *list, int32_t position, T **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    if (position < 0)
        return SONO_RESULT_PLUGIN_MISSING;
    Node *l = list->next;
    // Stops at the head when the list is too short: with two entries, position 5 reaches the head
    // after two steps and is reported as missing.
    for (int32_t i = 0; i < position && l != list; ++i)
        l = l->next;
    if (l == list)
        return SONO_RESULT_PLUGIN_MISSING;
    *out = RecordOf<T>(l);
    return SONO_RESULT_OK;
}

}  // namespace

// Each head must be linked to itself before use, since the walks end on coming back to the head.
SonoPluginFactory::SonoPluginFactory() : system(nullptr), pluginPath{} {
    SonoLinkInit(&codecs);
    DspListInit(&dsps);
    SonoLinkInit(&outputs);
}

SonoPluginFactory *SonoPluginFactoryCreate() {
    void *block = SONO_ALLOC(sizeof(SonoPluginFactory));
    // Placement new on SONO_ALLOC memory is why Release calls the destructor by hand and then
    // SONO_FREE, not delete.
    return block ? new (block) SonoPluginFactory() : nullptr;
}

SonoResult SonoPluginFactory::SetSystem(SonoSystem *newSystem) {
    system = newSystem;
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::SetPluginPath(const char *path) {
    // The bound leaves room for the terminator: 255 characters fit the 256 bytes, 256 do not.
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

// Entries behind the removed one move down a place, so positions held by a caller for that kind
// may go stale.
SonoResult SonoPluginFactory::Unload(int32_t kind, int32_t position) {
    void *record = nullptr;
    SonoResult result = SONO_RESULT_OK;
    if (kind == SONO_PLUGIN_CODEC) {
        SonoCodecDescription *d = nullptr;
        result = GetCodec(position, &d);
        // The getter leaves d null on failure, so only a found record is unlinked; it must leave
        // the list before it is freed.
        if (d)
            NodeRemove(NodeOf(d));
        record = d;
    } else if (kind == SONO_PLUGIN_DSP) {
        SonoDspDescription *d = nullptr;
        result = GetDsp(position, &d);
        if (d)
            NodeRemove(NodeOf(d));
        record = d;
    } else if (kind == SONO_PLUGIN_OUTPUT) {
        SonoOutputDescription *d = nullptr;
        result = GetOutput(position, &d);
        if (d)
            NodeRemove(NodeOf(d));
        record = d;
    } else {
        return SONO_RESULT_BAD_ARGUMENT;
    }
    if (result != SONO_RESULT_OK)
        return result;
    SONO_FREE(record);
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::Release() {
    const int32_t kinds[] = {SONO_PLUGIN_CODEC, SONO_PLUGIN_DSP, SONO_PLUGIN_OUTPUT};
    for (int32_t k = 0; k < 3; ++k) {
        int32_t n = 0;
        if (k == 0)
            Count(&codecs, &n);
        else if (k == 1)
            Count(&dsps, &n);
        else
            Count(&outputs, &n);
        for (int32_t i = 0; i < n; ++i) {
            // Position 0 each time, as the rest move down after a removal; n was counted
            // beforehand. A failure returns with the factory still alive.
            SonoResult result = Unload(kinds[k], 0);
            if (result != SONO_RESULT_OK)
                return result;
        }
    }
    this->~SonoPluginFactory();
    SONO_FREE(this);
    return SONO_RESULT_OK;
}

SonoResult SonoPluginFactory::CreateDsp(const SonoDspDescription *description, DspUnit **inOutUnit) {
    if (!description || !inOutUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t category = description->category;
    // Categories 1 to 3 are turned down as unsupported, 0 and 4 to 7 go on, and others are bad
    // arguments.
    if (category >= 1 && category <= 3)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (category < 0 || category > 7)
        return SONO_RESULT_BAD_ARGUMENT;
    DspGraph *graph = system ? &system->graph : nullptr;
    // The caller must set the pointer beforehand: null asks for a new unit.
    if (!*inOutUnit)
        return DspUnitCreate(graph, description, inOutUnit);
    // A unit the caller built takes the description and is created in place.
    return DspUnitCreateInPlace(graph, description, *inOutUnit);
}

SonoResult SonoPluginFactory::CreateOutput(const SonoOutputDescription *description, SonoOutput **outOutput) {
    if (!description || !outOutput)
        return SONO_RESULT_BAD_ARGUMENT;
    *outOutput = nullptr;
    SonoOutput *output = SonoOutputCreateFor(description, system);
    if (!output)
        return SONO_RESULT_OUT_OF_MEMORY;
    *outOutput = output;
    return SONO_RESULT_OK;
}

SonoResult SonoDefaultGetWaveFormat(SonoCodecState *state, int32_t index, SonoWaveFormat *out) {
    if (!state || !state->waveFormats)
        return SONO_RESULT_INTERNAL;
    // With subSoundCount 0 only index 0 is valid; with 3, indexes 0 to 2 are.
    if (!out || index < 0 || (state->subSoundCount == 0 && index > 0) ||
        (state->subSoundCount > 0 && index >= state->subSoundCount))
        return SONO_RESULT_BAD_ARGUMENT;
    *out = state->waveFormats[index];
    return SONO_RESULT_OK;
}
