#include "const/tool/constcomposite.h"

#include "base/os/exe/errdump/ederror.h"
#include "const/constids.h"

namespace {
constexpr uint32_t s_components[COMPOSITE_COMPONENT_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                               0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
constexpr uint32_t s_format[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};

// ---- Data: the blit sizes and the entry list are placeholders until the
// game's data replaces them. Every run is one entry of the shared list.
constexpr ConstCompositeSize s_dims[MODEL_NUM_TEX_BLITIDS] = {
    {512, 512}, {256, 256}, {256, 256}, {128, 128}, {128, 128}, {64, 64},
};
constexpr ConstCompositeEntry s_entries[] = {
    {0, 0, 0, 0, 0},
};

struct Run {
    uint16_t first;
    uint16_t count;
};
// [profession][sex][blit id][component]
constexpr Run s_runs[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES][MODEL_NUM_TEX_BLITIDS][COMPOSITE_COMPONENTS] = {};
}  // namespace

const ConstCompositeEntry *ConstCompositeGetEntries(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                    uint32_t component, uint32_t *count) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    const Run &run = s_runs[profession][sex][blitId][component];
    ASSERT(run.first + run.count <= arrsize(s_entries));
    *count = run.count;
    return &s_entries[run.first];
}

uint32_t ConstCompositeGetComponentSlot(uint32_t type) {
    ASSERTMSG(type < arrsize(s_components), "type < arrsize(s_components)");
    return s_components[type];
}

ConstCompositeSize ConstCompositeGetBlitSize(uint32_t blitId) {
    ASSERTMSG(blitId < arrsize(s_dims), "blitId < arrsize(s_dims)");
    return s_dims[blitId];
}

uint32_t ConstCompositeGetBlitFormat(uint32_t blitId) {
    ASSERTMSG(blitId < arrsize(s_format), "blitId < arrsize(s_format)");
    return s_format[blitId];
}
