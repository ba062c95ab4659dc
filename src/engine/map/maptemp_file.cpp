// Temporary: the chunk readers of the map parameters, mission, vis data,
// light and collision elements and the overlay manager's set-up, just enough
// for the loader to run, until their own modules land.
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/mapint.h"
#include "engine/model/mdlapi.h"

namespace {

uint32_t ReadU32(const uint8_t *p) {
    // Copied bytewise because the fields may be unaligned, for example after a 5-byte header. The
    // value is in the machine's byte order.
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

}  // namespace

void MapParamsCreateDefault(MapParams *params, const MathVec2 &dims) {
    // Adding 0.5 before the cast rounds to the nearest whole number of chunks.
    const uint32_t cx = uint32_t(dims.x / MAP_CHUNK_DIMS + 0.5f), cy = uint32_t(dims.y / MAP_CHUNK_DIMS + 0.5f);
    // An odd count puts the extra chunk on the positive side: 5 chunks run from -2 to +3 chunk
    // sizes around the origin.
    params->x0 = -float(cx / 2) * MAP_CHUNK_DIMS;
    params->y0 = -float(cy / 2) * MAP_CHUNK_DIMS;
    params->x1 = float(cx - cx / 2) * MAP_CHUNK_DIMS;
    params->y1 = float(cy - cy / 2) * MAP_CHUNK_DIMS;
    params->flags = 3u << 24 | MAP_PARAMS_FLAG_V3;
    memset(params->masked, 0, sizeof params->masked);
    ModelSetMaterialVariant(1);
}

bool MapParamsRead(MapParams *params, const char16_t *fileName, uint32_t bytes, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    // The size test stands before the reads, so a short chunk is refused without touching its
    // bytes. The 5 covers a four-byte magic and a format byte.
    if (bytes == 16 || bytes < 5 + sizeof(MapParams) || ReadU32(p) != MAP_PARAMS_MAGIC || p[4] != MAP_PARAMS_FORMAT)
        return false;
    memcpy(params, p + 5, sizeof(MapParams));
    // Version 0 is raised to 1 in the flags and selects material variant 0; other versions leave
    // the variant as it was.
    if (!MapParamsVersion(*params)) {
        params->flags |= 1u << 24;
        ModelSetMaterialVariant(0);
    }
    if (MapParamsVersion(*params) >= 3)
        params->flags |= MAP_PARAMS_FLAG_V3;
    ASSERTMSG(fileName[0], "filename[0]");
    // The masked words depend on the file name: the same bytes read under a name with another hash
    // give different values.
    const uint32_t mask = StrHashI(fileName);
    for (uint32_t &word : params->masked)
        word ^= mask;
    return true;
}

void MapMissionCreateDefault(MapMission *mission) {
    // Each list gets one default start point, so none is empty.
    for (auto &points : mission->points)
        points.assign(1, MapStartPoint{});
    mission->eye = {0, 0, -7000.0f};
    mission->target = {0, 1.0f, 0};
}

// The 29 bytes are magic 4, version 1 and two vectors of 12. Start points are not read, so the
// mission keeps those it had.
bool MapMissionRead(MapMission *mission, uint32_t bytes, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    if (bytes < 29 || ReadU32(p) != MAP_MISSION_MAGIC || p[4] != MAP_MISSION_VERSION)
        return false;
    memcpy(&mission->eye, p + 5, 12);
    memcpy(&mission->target, p + 17, 12);
    return true;
}

MapVisData *MapVisDataImport(const MapRect &, uint32_t bytes, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    // The first test keeps bytes - 16 from wrapping. Comparing the count with what is left also
    // avoids a sum that could overflow: a 20-byte chunk may hold at most 4 heights.
    if (bytes < 16 || ReadU32(p) != MAP_VISDATA_MAGIC || ReadU32(p + 4) != 0 || ReadU32(p + 12) > bytes - 16)
        return nullptr;
    auto *vis = new MapVisData;
    vis->heights.assign(p + 16, p + 16 + ReadU32(p + 12));
    return vis;
}

void MapVisDataFree(MapVisData *visData) {
    delete visData;
}

MapLight *MapLightCreate() {
    return new MapLight;
}

// Checks the chunk and stores nothing in the light. After the 7-byte header each entry needs 24
// bytes, so two entries take at least 55.
bool MapLightLoad(MapLight *, uint32_t bytes, const void *data) {
    const auto *p = static_cast<const uint8_t *>(data);
    return bytes >= 7 && ReadU32(p) == MAP_LIGHT_MAGIC && p[4] == MAP_LIGHT_VERSION &&
           bytes - 7 >= 24u * ReadU16(p + 5);
}

void MapLightFree(MapLight *light) {
    delete light;
}

MapCollision *MapCollisionCreate() {
    return new MapCollision;
}

MapCollision *MapCollisionImport(uint32_t bytes, const void *data, bool parse) {
    // Without parsing, the data is not looked at and may hold anything.
    if (!parse)
        return new MapCollision;
    const auto *p = static_cast<const uint8_t *>(data);
    if (bytes < 9 || ReadU32(p) != MAP_COLLISION_MAGIC || p[4] != 0)
        return nullptr;
    const uint32_t shapes = ReadU16(p + 5), vertices = ReadU16(p + 7);
    uint32_t at = 9, used = 0;
    for (uint32_t s = 0; s < shapes; ++s) {
        if (at >= bytes)
            return nullptr;
        // A shape is a count byte followed by 9 bytes per vertex, so 4 vertices take 37 bytes.
        const uint32_t k = p[at++];
        // The running total may not pass the header's vertex count. The position is at most the
        // size here, so the subtraction cannot wrap.
        if (used + k > vertices || bytes - at < 9 * k)
            return nullptr;
        used += k;
        at += 9 * k;
    }
    return new MapCollision;
}

void MapCollisionFree(MapCollision *collision) {
    delete collision;
}

void MapOverlayManagerInit(MapOverlayManager *manager) {
    *manager = MapOverlayManager{};
}

void MapOverlayManagerDestroy(MapOverlayManager *manager) {
    // The overlays must be gone before the manager is.
    ASSERTMSG(!manager->head, "!manager->head");
}
