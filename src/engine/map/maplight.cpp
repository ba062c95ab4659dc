// Map lights: point lights placed on the map, each kept as its record and
// the graphics light made from it.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grlight.h"
#include "engine/map/mapint.h"

#include <cstring>

namespace {

constexpr uint32_t MAP_LIGHT_HEADER = 7;  // magic, version byte, u16 count
// Three int32 coordinates, two uint32 ranges, three colour bytes and an intensity byte: 12 + 8 + 3
// + 1.
constexpr uint32_t MAP_LIGHT_RECORD_BYTES = 24;
constexpr int32_t MAP_LIGHT_KIND_OMNI = 1;

}  // namespace

MapLight *MapLightCreate() {
    return new MapLight;
}

// Appends to what the light already holds. Each refusal comes before the first append, so a
// refused chunk leaves the light unchanged.
bool MapLightLoad(MapLight *light, uint32_t bytes, const void *data) {
    ASSERTMSG(light, "light");
    if (bytes < 5 || !data)
        return false;
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t magic;
    std::memcpy(&magic, p, 4);
    if (magic != MAP_LIGHT_MAGIC || p[4] != MAP_LIGHT_VERSION || bytes < MAP_LIGHT_HEADER)
        return false;
    uint16_t count;
    std::memcpy(&count, p + 5, 2);
    // bytes is at least 7 here, so the subtraction can't wrap, and 65535 * 24 fits in 32 bits.
    // Bytes after the last record are ignored.
    if (bytes - MAP_LIGHT_HEADER < uint32_t(count) * MAP_LIGHT_RECORD_BYTES)
        return false;

    light->records.reserve(light->records.size() + count);
    light->lights.reserve(light->lights.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *r = p + MAP_LIGHT_HEADER + i * MAP_LIGHT_RECORD_BYTES;
        int32_t pos[3];
        uint32_t range[2];
        // Records start at offset 7, so their fields are unaligned and have to be copied out.
        std::memcpy(pos, r, sizeof(pos));
        std::memcpy(range, r + 12, sizeof(range));
        MapLightRecord rec;
        rec.x = float(pos[0]);
        rec.y = float(pos[1]);
        rec.z = float(pos[2]);
        std::memcpy(rec.colour, r + 20, 3);
        // Maps the byte linearly: 0 gives -30, 128 gives 0 and 255 gives 29.765625.
        rec.intensity = float(r[23]) * 0.234375f - 30.0f;
        rec.nearRange = float(range[0]);
        rec.farRange = float(range[1]);
        light->records.push_back(rec);

        // The graphics core reads a colour word: blue, green, red, then an
        // alpha it ignores.
        const uint8_t colour[4] = {rec.colour[0], rec.colour[1], rec.colour[2], 0};
        HGrLight handle = GrLightCreate(MAP_LIGHT_KIND_OMNI, colour, rec.intensity);
        light->lights.push_back(handle);
        GrLightSetColor(handle, colour, rec.intensity);
        const float at[3] = {rec.x, rec.y, rec.z};
        GrLightSetPosition(handle, at, false);
        GrLightSetRange(handle, rec.nearRange, rec.farRange);
    }
    return true;
}

void MapLightFree(MapLight *light) {
    if (!light)
        return;
    // The handles are closed before the delete, which destroys the list that names them.
    for (HGrLight handle : light->lights)
        HandleClose(HandleToRec(handle));
    delete light;
}
