// The zones element's bloat: Stripped data to Bloated. What the file does not
// carry is computed here: each zone's coverage bitmap and box, and its
// reference height from the quantised one.
#include "engine/map/zones/znapi.h"
#include "engine/map/zones/zndata.h"
#include "engine/map/zones/znint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <cstring>

namespace {

// zones is a scratch object: its list builds the bitmaps, and nothing else of it reaches the
// output. vertices holds a polygon while ZoneAdd reads it, because the points in the input need
// not be aligned.
struct BloatState {
    CZones *zones;
    TArray<MathVec2> vertices{32};
};

using BloatStep = bool (*)(BloatState *state, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out);

// Checks nothing itself: the caller must have made sure that this many bytes remain before the
// end. That remainder comes from a 32-bit length, so the cast loses nothing.
void Copy(const uint8_t **cursor, uint64_t bytes, TArray<uint8_t> *out) {
    out->AddRange(*cursor, uint32_t(bytes));
    *cursor += bytes;
}

bool BloatHeader(BloatState *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    if (end - *cursor < 5 || MsLoad<uint32_t>(*cursor) != ZONES_DATA_MAGIC || (*cursor)[4] != ZONES_DATA_VERSION)
        return false;
    *cursor += 5;
    MsPut(out, ZONES_DATA_MAGIC);
    // The Stripped header holds the version in one byte, the Bloated one in four, so 5 bytes
    // become 8.
    MsPut(out, ZONES_DATA_VERSION);
    return true;
}

bool BloatDefinitions(BloatState *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 1, nullptr) || end - *cursor < 4)
        return false;
    uint32_t offset = 0;
    // The length is written as 0 and filled in by MsChunkWriteEnd, since the size without the
    // names is known only after the loop.
    MsChunkWrite(MAP_STAGE_BLOAT, 1, 0, &offset, out);
    const uint32_t count = MsLoad<uint32_t>(*cursor);
    Copy(cursor, 4, out);
    for (uint32_t d = 0; d < count; ++d) {
        if (end - *cursor < 4)
            return false;
        Copy(cursor, 4, out);  // id
        // The name is not kept: definitions from map data go by id.
        for (;;) {
            if (end - *cursor < 2)
                return false;
            const uint16_t c = MsLoad<uint16_t>(*cursor);
            *cursor += 2;
            if (!c)
                break;
        }
        if (end - *cursor < 8)
            return false;
        // The counts are read ahead of the copy because they give the size of what follows them: 2
        // entries and 3 models mean 50 + 24 = 74 bytes.
        const uint64_t arrays = ZonesDefArrayBytes(MsLoad<uint32_t>(*cursor), MsLoad<uint32_t>(*cursor + 4));
        Copy(cursor, 8, out);
        if (uint64_t(end - *cursor) < arrays)
            return false;
        Copy(cursor, arrays, out);
    }
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, out);
    return true;
}

// A complete Bloated-framed sub-chunk with the tag, copied as it is.
bool CopyChunk(uint32_t tag, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    // MsChunkRead steps past the frame to the payload, so the start is kept and the 5 bytes of tag
    // and length are copied along with it.
    const uint8_t *start = *cursor;
    uint32_t bytes = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes))
        return false;
    *cursor = start;
    Copy(cursor, 5 + uint64_t(bytes), out);
    return true;
}

bool BloatTextures(BloatState *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    return CopyChunk(2, cursor, end, out);
}

// A record grows from 11 + 8n to 33 + 8n bytes: the height goes from two bytes to four, and the
// coverage offset and the box, 20 bytes, are added. A square takes 43 bytes and becomes 65.
bool BloatZones(BloatState *state, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    if (!MsChunkRead(MAP_STAGE_STRIP, cursor, end, 3, nullptr) || end - *cursor < 4)
        return false;
    uint32_t offset = 0;
    MsChunkWrite(MAP_STAGE_BLOAT, 3, 0, &offset, out);
    const uint32_t count = MsLoad<uint32_t>(*cursor);
    Copy(cursor, 4, out);
    ZoneList *list = &state->zones->list;
    for (uint32_t z = 0; z < count; ++z) {
        if (end - *cursor < 11)
            return false;
        const uint32_t defId = MsLoad<uint32_t>(*cursor);
        const uint8_t seed = (*cursor)[4];
        const uint16_t quantised = MsLoad<uint16_t>(*cursor + 5);
        const uint32_t n = MsLoad<uint32_t>(*cursor + 7);
        *cursor += 11;
        if (uint64_t(end - *cursor) < uint64_t(n) * 8)
            return false;
        // 50000 / 65536 per step from -25000; exact in double, rounded once.
        const float height = float(double(quantised) * (50000.0 / 65536.0) - 25000.0);
        // A zone over the limit keeps this value and an empty box, so its record claims no bytes
        // of the coverage.
        uint32_t coverageOffset = list->m_coverage.Count();
        ZoneBox box{};
        // The load drops zones over the vertex limit with a warning: they
        // pass through here without a bitmap.
        if (n <= ZONE_VERTEX_LIMIT) {
            state->vertices.SetCount(n);
            if (n)
                std::memcpy(state->vertices.Ptr(), *cursor, size_t(n) * 8);
            // The bitmap comes from the polygon, so definition 0 does here. The record's own defId
            // is written out as it is, and the import is the one to refuse an id it cannot find.
            IZones::Zone *zone = ZoneAdd(list, 0, n, state->vertices.Ptr(), seed, height, ZONE_COVERAGE_COMPUTE,
                                         ZoneBox{});
            if (!zone)
                return false;  // logged
            // A few bytes of data can ask for a large bitmap: the element's
            // total is bounded so no map file ties up memory without end.
            if (list->m_coverage.Count() > ZONES_COVERAGE_LIMIT) {
                LogMsgA(2, "Zones: coverage of %u zones passes %u bytes", z + 1, ZONES_COVERAGE_LIMIT);
                return false;
            }
            coverageOffset = zone->coverageOffset;
            box = zone->box;
        }
        MsPut(out, defId);
        MsPut(out, seed);
        MsPut(out, height);
        MsPut(out, n);
        Copy(cursor, uint64_t(n) * 8, out);
        MsPut(out, coverageOffset);
        MsPut(out, box.x0);
        MsPut(out, box.y0);
        MsPut(out, box.x1);
        MsPut(out, box.y1);
    }
    ZoneListCompact(list);
    MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, out);
    return true;
}

// Takes no input, as the Stripped form has no such sub-chunk: it writes out the bitmaps that
// BloatZones gathered, which the offsets in the zone records point into.
bool BloatCoverage(BloatState *state, const uint8_t **, const uint8_t *, TArray<uint8_t> *out) {
    uint32_t bytes = 0;
    const uint8_t *coverage = ZoneGetCoverageBytes(&state->zones->list, &bytes);
    MsChunkWrite(MAP_STAGE_BLOAT, 4, bytes, nullptr, out);
    if (bytes)
        out->AddRange(coverage, bytes);
    return true;
}

bool BloatEnd(BloatState *, const uint8_t **cursor, const uint8_t *end, TArray<uint8_t> *out) {
    return CopyChunk(MS_CHUNK_TAG_END, cursor, end, out);
}

// The order is that of the sub-chunks in the data, and coverage must follow zones because the
// bitmaps exist only then.
constexpr BloatStep s_steps[] = {BloatHeader, BloatDefinitions, BloatTextures, BloatZones, BloatCoverage, BloatEnd};

}  // namespace

// Runs the steps over one shared cursor until one fails, appending to what the buffer already
// holds. With no data the cursor is null and no step runs, so the result is false.
bool ZonesBloat(const MapRect &rect, uint32_t mapFlags, uint32_t bytes, const void *data, TArray<uint8_t> *buffer) {
    ASSERTMSG(!bytes || data, "!stripDataLength || stripData");
    ASSERTMSG(buffer, "buffer");
    BloatState state;
    state.zones = ZonesNew(ZoneRect{rect.x0, rect.y0, rect.x1, rect.y1}, mapFlags, false);
    if (!state.zones)
        return false;
    const auto *cursor = static_cast<const uint8_t *>(data);
    const uint8_t *end = cursor ? cursor + bytes : nullptr;
    const uint32_t start = buffer->Count();
    bool ok = cursor != nullptr;
    for (BloatStep step : s_steps) {
        if (!ok)
            break;
        ok = step(&state, &cursor, end, buffer);
    }
    // A refused bloat leaves the buffer as it found it.
    if (!ok)
        buffer->SetCount(start);
    state.vertices.Free();
    ZonesDestroy(state.zones);
    return ok;
}
