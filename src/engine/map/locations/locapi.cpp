/*
 * Reads location chunks in two forms. LocationsImport turns bloated data into a new CLocations,
 * and LocationsBloat rewrites stripped data into the form that import accepts. Both check the
 * header, then walk sub-chunks whose tag is the list index until the end tag; data that stops
 * before it fails. Reads are checked against the end of the input before the cursor moves on.
 */
#include "engine/map/locations/locapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cstring>

namespace {

// The stored factors, bit for bit: 2π/256 and 65535/65536 (not 1).
const float kAngleStep = std::bit_cast<float>(0x3CC90FDBu);
const float kValueStep = std::bit_cast<float>(0x3F7FFF00u);

// Appends to the list instead of replacing it, so several sub-chunks with one tag join in file
// order. The cursor is left after the last record.
bool s_ImportList(TArray<LocationRecord> *list, const uint8_t **cursor, const uint8_t *end) {
    if (end - *cursor < 2)
        return false;
    const uint16_t count = MsLoad<uint16_t>(*cursor);
    *cursor += 2;
    // Checked before reserving, so a count larger than the data can back costs no memory.
    if (size_t(end - *cursor) < size_t(count) * sizeof(LocationRecord))
        return false;
    list->ReserveExtra(count);
    for (uint16_t i = 0; i < count; ++i, *cursor += sizeof(LocationRecord))
        list->Add(MsLoad<LocationRecord>(*cursor));
    list->ResizeExact(list->Count(), list->Count());
    return true;
}

bool s_Import(CLocations *locations, uint32_t bytes, const void *data) {
    const uint8_t *cursor = static_cast<const uint8_t *>(data), *end = cursor + bytes;
    if (!data || !MsReadHeader(&cursor, end, LOCATIONS_MAGIC, LOCATIONS_VERSION))
        return false;
    for (;;) {
        uint32_t tag = 0, length = 0;
        if (!MsChunkReadNext(MAP_STAGE_BLOAT, &cursor, end, &tag, &length))
            return false;
        // The end tag alone means success; bytes after it are not looked at.
        if (tag == MS_CHUNK_TAG_END)
            return true;
        if (tag >= LOCATIONS_LISTS || !s_ImportList(&locations->lists[tag], &cursor, end))
            return false;
    }
}

}  // namespace

float LocationsAngleFromCode(uint8_t code) {
    return float(code) * kAngleStep;
}

float LocationsValueFromCode(uint16_t code) {
    return float(code) * kValueStep;
}

CLocations *LocationsCreate() {
    return new CLocations;
}

void LocationsDestroy(CLocations *locations) {
    ASSERTMSG(locations, "locations");
    if (!locations)
        return;
    for (TArray<LocationRecord> &list : locations->lists)
        list.Free();
    delete locations;
}

// The caller owns the result. On failure the lists filled so far are destroyed with the object, so
// no partial import gets out.
CLocations *LocationsImport(uint32_t bytes, const void *data) {
    CLocations *locations = LocationsCreate();
    if (s_Import(locations, bytes, data))
        return locations;
    LocationsDestroy(locations);
    return nullptr;
}

uint32_t LocationsBloat(uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    const uint8_t *cursor = static_cast<const uint8_t *>(data), *end = cursor + bytes;
    if (!data || !MsReadHeader(&cursor, end, LOCATIONS_MAGIC, LOCATIONS_VERSION))
        return 0;
    // Nothing is appended unless the whole chunk converts.
    TArray<uint8_t> out;
    out.AddRange(static_cast<const uint8_t *>(data), 8);
    for (;;) {
        uint32_t tag = 0, offset = 0;
        // Stripped sub-chunks are read without a length; the record count gives their size.
        if (!MsChunkReadNext(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr))
            break;
        if (tag != MS_CHUNK_TAG_END && tag >= LOCATIONS_LISTS)
            break;
        // The length goes in as 0 and offset is kept for MsChunkWriteEnd, called once the payload
        // is written. Three records take 2 + 33 bytes in and 2 + 48 out.
        MsChunkWrite(MAP_STAGE_BLOAT, tag, 0, &offset, &out);
        if (tag == MS_CHUNK_TAG_END) {
            dest->AddArray(out);
            out.Free();
            return 1;
        }
        if (end - cursor < 2)
            break;
        const uint16_t count = MsLoad<uint16_t>(cursor);
        cursor += 2;
        if (size_t(end - cursor) < size_t(count) * LOCATIONS_STRIPPED_RECORD)
            break;
        out.AddRange(reinterpret_cast<const uint8_t *>(&count), 2);
        for (uint16_t i = 0; i < count; ++i, cursor += LOCATIONS_STRIPPED_RECORD) {
            // A stripped record holds x at byte 0, y at 4, the angle code at 8 and the value code
            // at 9. Angle code 64 becomes 64 * 2π/256, a quarter turn.
            const LocationRecord r{MsLoad<float>(cursor), MsLoad<float>(cursor + 4), LocationsAngleFromCode(cursor[8]),
                                   LocationsValueFromCode(MsLoad<uint16_t>(cursor + 9))};
            out.AddRange(reinterpret_cast<const uint8_t *>(&r), sizeof r);
        }
        MsChunkWriteEnd(MAP_STAGE_BLOAT, offset, &out);
    }
    out.Free();
    return 0;
}
