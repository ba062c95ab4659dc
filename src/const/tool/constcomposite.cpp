#include "const/tool/constcomposite.h"

#include "base/os/exe/errdump/ederror.h"
#include "const/constids.h"

#include <array>

namespace {
constexpr uint32_t s_components[COMPOSITE_COMPONENT_TYPES] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7,
                                                               0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
constexpr uint32_t s_format[MODEL_NUM_TEX_BLITIDS] = {15, 19, 19, 23, 23, 23};

// ---- Data. Blit ids 0 (skin) and 1 (armour) give every component two
// regions inside a cell of its own (blit 1: four columns of 64 x 128 cells
// in two rows; blit 0: 128 x 256 cells), shifted within the cell by
// profession, sex and component. The regions of one component always span a
// 32 x 64 box in blit 1 and a 32 x 32 box in blit 0, so that every part
// texture of a component has one size; coordinates are multiples of 8, so
// that halved they still fall on 4 x 4 blocks. Other blit ids have none.
constexpr ConstCompositeSize s_dims[MODEL_NUM_TEX_BLITIDS] = {
    {512, 512}, {256, 256}, {256, 256}, {128, 128}, {128, 128}, {64, 64},
};
constexpr uint32_t REGION_BLITS = 2;
constexpr uint32_t REGIONS_PER_COMPONENT = 2;
constexpr uint32_t ENTRY_COUNT =
    CHAR_PROFESSIONS * CHAR_APPEARANCE_SEXES * REGION_BLITS * COMPOSITE_COMPONENTS * REGIONS_PER_COMPONENT;

struct Run {
    uint16_t first;
    uint16_t count;
};

constexpr uint32_t RunIndex(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component) {
    return ((profession * CHAR_APPEARANCE_SEXES + sex) * REGION_BLITS + blitId) * COMPOSITE_COMPONENTS + component;
}

constexpr std::array<ConstCompositeEntry, ENTRY_COUNT> BuildEntries() {
    std::array<ConstCompositeEntry, ENTRY_COUNT> e{};
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
            for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
                ConstCompositeEntry *armor = &e[RunIndex(p, sex, 1, c) * REGIONS_PER_COMPONENT];
                const uint32_t ax = (c % 4) * 64 + 8 * ((p + sex) % 4), ay = (c / 4) * 128 + 16 * ((p + c) % 4);
                armor[0] = {0, uint16_t(ax), uint16_t(ay), 32, 32};
                armor[1] = {0, uint16_t(ax), uint16_t(ay + 32), uint16_t((p + sex + c) % 2 ? 16 : 24), 32};
                ConstCompositeEntry *skin = &e[RunIndex(p, sex, 0, c) * REGIONS_PER_COMPONENT];
                const uint32_t sx = (c % 4) * 128 + 16 * ((p + c) % 4), sy = (c / 4) * 256 + 32 * ((sex + c) % 3);
                skin[0] = {0, uint16_t(sx), uint16_t(sy), 32, 16};
                skin[1] = {0, uint16_t(sx + 8), uint16_t(sy + 16), 24, 16};
            }
    return e;
}
constexpr std::array<ConstCompositeEntry, ENTRY_COUNT> s_entries = BuildEntries();
}  // namespace

const ConstCompositeEntry *ConstCompositeGetEntries(uint32_t profession, uint32_t sex, uint32_t blitId,
                                                    uint32_t component, uint32_t *count) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERTMSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERTMSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    if (blitId >= REGION_BLITS) {
        *count = 0;
        return s_entries.data();
    }
    const Run run{uint16_t(RunIndex(profession, sex, blitId, component) * REGIONS_PER_COMPONENT),
                  uint16_t(REGIONS_PER_COMPONENT)};
    ASSERT(run.first + run.count <= s_entries.size());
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
