// The zones element's load: definitions (consuming model names from the
// dependency list), the ground-cover texture list, the zones with their
// stored coverage, and the coverage bytes, all from Bloated data.
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/zndata.h"
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t s_heightLimit = 0x1FFFFF;

// names keeps pointers into the caller's dependency list, not copies, so they hold only while that
// list does. ReadDefinitions fills it and ReadTextures looks names up in it by index.
struct ImportState {
    CZones *zones;
    TArray<const char16_t *> names{64};  // model names in the order consumed
    TArray<MathVec2> vertices{32};
};

using ImportStep = bool (*)(ImportState *state, const uint8_t **cursor, const uint8_t *end, const char16_t **names);

// The caller has checked that count elements remain. memcpy takes the bytes from any address, and
// is skipped for an empty array, whose data pointer may be null.
template <class T>
void LoadArray(const uint8_t **cursor, uint64_t count, std::vector<T> *out) {
    out->resize(size_t(count));
    if (count)
        std::memcpy(out->data(), *cursor, size_t(count) * sizeof(T));
    *cursor += count * sizeof(T);
}

bool ReadHeader(ImportState *, const uint8_t **cursor, const uint8_t *end, const char16_t **) {
    return MsReadHeader(cursor, end, ZONES_DATA_MAGIC, ZONES_DATA_VERSION);
}

// names points at the place reached in the list, so it moves on from one definition to the next.
// If the first has 3 models and the second 1, they take names 0 to 2 and name 3.
bool ReadDefinitions(ImportState *state, const uint8_t **cursor, const uint8_t *end, const char16_t **names) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 1, nullptr) || end - *cursor < 4)
        return false;
    const uint32_t count = MsLoad<uint32_t>(*cursor);
    *cursor += 4;
    std::vector<uint32_t> fadeClass, modelCount, flags;
    std::vector<float> spacing, clearance, density, scale, thresholds;
    std::vector<uint8_t> pattern;
    for (uint32_t d = 0; d < count; ++d) {
        if (end - *cursor < 12)
            return false;
        const uint32_t id = MsLoad<uint32_t>(*cursor);
        const uint32_t entries = MsLoad<uint32_t>(*cursor + 4);
        const uint32_t models = MsLoad<uint32_t>(*cursor + 8);
        *cursor += 12;
        if (uint64_t(end - *cursor) < ZonesDefArrayBytes(entries, models))
            return false;
        // Fields lie unaligned in the file; the definition takes typed arrays.
        LoadArray(cursor, entries, &fadeClass);
        LoadArray(cursor, entries, &spacing);
        LoadArray(cursor, entries, &clearance);
        LoadArray(cursor, entries, &density);
        LoadArray(cursor, entries, &scale);
        LoadArray(cursor, entries, &pattern);
        LoadArray(cursor, entries, &modelCount);
        LoadArray(cursor, models, &thresholds);
        LoadArray(cursor, models, &flags);
        // The definition reads its model arrays by the entries' counts.
        uint64_t sum = 0;
        // Summed in 64 bits so that counts cannot wrap into a match: 0xFFFFFFFF and 4 would add up
        // to 3 in 32 bits.
        for (uint32_t m : modelCount)
            sum += m;
        if (sum != models) {
            LogMsg(2, u"Zones: Zone id #%u: model count %u does not match its entries", id, models);
            return false;
        }
        // The definition copies its names as M strings in a row: each must be
        // there before it is handed over.
        const char16_t *first = *names;
        for (uint32_t m = 0; m < models; ++m) {
            // An empty string marks the end of the list, and the pointer is null if there was no
            // list.
            if (!*names || !**names) {
                LogMsg(2, u"Zones: Zone id #%u names more models than the map lists", id);
                return false;
            }
            state->names.Add(*names);
            *names += std::char_traits<char16_t>::length(*names) + 1;
        }
        ZoneDefDesc desc{};
        desc.id = id;
        desc.entryCount = entries;
        desc.fadeClass = fadeClass.data();
        desc.spacing = spacing.data();
        desc.clearance = clearance.data();
        desc.density = density.data();
        desc.scale = scale.data();
        desc.pattern = pattern.data();
        desc.modelCount = modelCount.data();
        desc.thresholds = thresholds.data();
        // Not *names, which has moved past this definition's names by now.
        desc.names = first;
        desc.flags = flags.data();
        if (!ZoneDefCreate(&state->zones->defs, desc))
            return false;  // logged
    }
    return true;
}

bool ReadTextures(ImportState *state, const uint8_t **cursor, const uint8_t *end, const char16_t **) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 2, nullptr) || end - *cursor < 1)
        return false;
    const uint32_t count = **cursor;
    *cursor += 1;
    if (!count)
        return true;
    // Two size classes share a byte, with an odd count rounded up: 3 textures take 2 bytes.
    const uint32_t nibbleBytes = (count + 1) / 2;
    if (uint64_t(end - *cursor) < uint64_t(count) * 4 + nibbleBytes)
        return false;
    // The count is a single byte, so 255 slots are enough for the largest list.
    const char16_t *names[255];
    ZoneTexSize sizes[255];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = MsLoad<uint32_t>(*cursor + 4 * i);
        if (index >= state->names.Count()) {
            LogMsg(2, u"Zones: ground-cover texture %u names model %u of %u", i, index, state->names.Count());
            return false;
        }
        names[i] = state->names[index];
        // The nibbles follow the indices, low half first. For 3 textures they begin at byte 12:
        // texture 1 uses the high half of byte 12 and texture 2 the low half of byte 13.
        const uint8_t packed = (*cursor)[4 * count + i / 2];
        const uint32_t k = i % 2 ? packed >> 4 : packed & 0xF;
        sizes[i] = ZoneTexSize{ZoneTexClassWidth(k), ZoneTexClassHeight(k)};
    }
    *cursor += 4 * count + nibbleBytes;
    ZoneModelsSetTextures(&state->zones->models, count, names, sizes);
    return true;
}

bool ReadZones(ImportState *state, const uint8_t **cursor, const uint8_t *end, const char16_t **) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 3, nullptr) || end - *cursor < 4)
        return false;
    ZoneList *list = &state->zones->list;
    const uint32_t count = MsLoad<uint32_t>(*cursor);
    *cursor += 4;
    for (uint32_t z = 0; z < count; ++z) {
        if (end - *cursor < 13)
            return false;
        const uint32_t defId = MsLoad<uint32_t>(*cursor);
        const uint8_t seed = (*cursor)[4];
        const float height = MsLoad<float>(*cursor + 5);
        const uint32_t n = MsLoad<uint32_t>(*cursor + 9);
        *cursor += 13;
        // One check covers the vertices and the 20 bytes of offset and box after them, so the
        // reads below need none.
        if (uint64_t(end - *cursor) < uint64_t(n) * 8 + 20)
            return false;
        // Dropped, not refused: the rest of the record is stepped over so that the next zone is
        // read from its own start.
        if (n > ZONE_VERTEX_LIMIT) {
            LogMsg(2, u"Zone vertex count exceeded 100");
            *cursor += uint64_t(n) * 8 + 20;
            continue;
        }
        state->vertices.SetCount(n);
        if (n)
            std::memcpy(state->vertices.Ptr(), *cursor, size_t(n) * 8);
        *cursor += size_t(n) * 8;
        const uint32_t offset = MsLoad<uint32_t>(*cursor);
        const ZoneBox box{MsLoad<int32_t>(*cursor + 4), MsLoad<int32_t>(*cursor + 8), MsLoad<int32_t>(*cursor + 12),
                          MsLoad<int32_t>(*cursor + 16)};
        *cursor += 20;
        // That offset would have the list build a bitmap the stored bytes
        // then replace.
        if (offset == ZONE_COVERAGE_COMPUTE) {
            LogMsg(2, u"Zones: zone %u has no stored coverage", z);
            return false;
        }
        // Rounding takes heights within ±2^21; the stored ones span ±25000.
        if (!(height >= -float(s_heightLimit) && height <= float(s_heightLimit))) {
            LogMsg(2, u"Zones: zone %u has a reference height off the scale", z);
            return false;
        }
        // ZoneAdd refuses a definition id that was not loaded, so definitions must come first.
        // Offset and box are handed on as stored; ReadCoverage checks them.
        IZones::Zone *zone =
            ZoneAdd(list, defId, n, state->vertices.Ptr(), seed, float(MathRound(height)), offset, box);
        if (!zone)
            return false;  // logged
        ZoneInsertPartition(list, zone);
    }
    ZoneListCompact(list);
    return true;
}

bool ReadCoverage(ImportState *state, const uint8_t **cursor, const uint8_t *end, const char16_t **) {
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, 4, &bytes))
        return false;
    ZoneList *list = &state->zones->list;
    // The offsets can be checked only now, as the coverage follows the zones in the data. One zone
    // that does not fit makes ZonesImport destroy the whole object.
    ZoneSetCoverageBytes(list, bytes, *cursor);
    *cursor += bytes;
    // The population reads each zone's bitmap by its box: it must lie in the
    // bytes just read.
    for (uint32_t i = 0; i < list->m_zones.Count(); ++i)
        if (!ZonesCoverageFits(list->m_zones[i]->coverageOffset, list->m_zones[i]->box, bytes)) {
            LogMsg(2, u"Zones: zone %u has coverage outside the stored bytes", i);
            return false;
        }
    return true;
}

bool ReadEnd(ImportState *, const uint8_t **cursor, const uint8_t *end, const char16_t **) {
    return MsChunkRead(MAP_STAGE_BLOAT, cursor, end, MS_CHUNK_TAG_END, nullptr);
}

// Later steps lean on earlier ones: textures on the collected names, zones on the definitions,
// coverage on the zones.
constexpr ImportStep s_steps[] = {ReadHeader, ReadDefinitions, ReadTextures, ReadZones, ReadCoverage, ReadEnd};

}  // namespace

// An entry has six 4-byte fields and one pattern byte, 25 in all; a model has a threshold and
// flags, 8 bytes. In 64 bits the largest counts cannot wrap into a small size.
uint64_t ZonesDefArrayBytes(uint32_t entries, uint32_t models) {
    return 25 * uint64_t(entries) + 8 * uint64_t(models);
}

// A byte holds four squares of a row, so the width must be a multiple of 4. A box from (0, 0) to
// (4, 2) needs 2 bytes and fits 2 stored ones at offset 0 but not at 1. In 64 bits neither the
// widest box nor the final sum overflows.
bool ZonesCoverageFits(uint32_t offset, const ZoneBox &box, uint32_t bytes) {
    const int64_t w = int64_t(box.x1) - box.x0, h = int64_t(box.y1) - box.y0;
    if (w < 0 || h < 0 || w % 4)
        return false;
    return uint64_t(offset) + uint64_t(w / 4) * uint64_t(h) <= bytes;
}

// Returns an object the caller must release with ZonesDestroy, or null if a step fails; a partly
// filled object is never handed out. The steps advance this function's own copy of the names
// pointer, so the caller's stays put.
CZones *ZonesImport(const MapRect &rect, uint32_t mapFlags, uint32_t bytes, const void *data, const char16_t *names) {
    ASSERTMSG(!bytes || data, "!bloatDataLength || bloatData");
    ImportState state;
    state.zones = ZonesNew(ZoneRect{rect.x0, rect.y0, rect.x1, rect.y1}, mapFlags, true);
    if (!state.zones)
        return nullptr;
    const auto *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : nullptr;
    bool ok = cursor != nullptr;
    for (ImportStep step : s_steps) {
        if (!ok)
            break;
        ok = step(&state, &cursor, end, &names);
    }
    state.names.Free();
    state.vertices.Free();
    if (!ok) {
        ZonesDestroy(state.zones);
        return nullptr;
    }
    ZonesFinishLoad(state.zones);
    return state.zones;
}
