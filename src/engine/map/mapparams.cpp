// The map parameters element: the world rectangle, the flags word whose top
// byte is the parameters version, and the block the path and sight data
// take, stored masked under the map's file name.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "engine/map/mapint.h"
#include "engine/model/mdlapi.h"

#include <cmath>
#include <cstring>

static_assert(sizeof(MapParams) == 36, "the record is the chunk's 36 bytes");

namespace {

constexpr uint32_t MAP_PARAMS_HEADER = 5;  // magic, format byte
constexpr uint32_t MAP_PARAMS_VERSION_SHIFT = 24;

// Chunk counts are whole: the default map is centred on the origin, the odd
// chunk going to the positive side.
uint32_t MapParamsChunks(float dims) {
    return uint32_t(std::lround(dims / MAP_CHUNK_DIMS));
}

}  // namespace

void MapParamsCreateDefault(MapParams *params, const MathVec2 &dims) {
    ASSERTMSG(params, "params");
    const uint32_t cx = MapParamsChunks(dims.x);
    const uint32_t cy = MapParamsChunks(dims.y);
    ASSERTMSG(float(cx) * MAP_CHUNK_DIMS == dims.x, "chunkDims.x * CHUNK_DIMS == dims.x");
    ASSERTMSG(float(cy) * MAP_CHUNK_DIMS == dims.y, "chunkDims.y * CHUNK_DIMS == dims.y");
    params->x0 = -float(cx / 2) * MAP_CHUNK_DIMS;
    params->y0 = -float(cy / 2) * MAP_CHUNK_DIMS;
    params->x1 = float(cx - cx / 2) * MAP_CHUNK_DIMS;
    params->y1 = float(cy - cy / 2) * MAP_CHUNK_DIMS;
    params->flags = 3u << MAP_PARAMS_VERSION_SHIFT;
    ModelSetMaterialVariant(1);
    params->flags |= MAP_PARAMS_FLAG_V3;
    std::memset(params->masked, 0, sizeof(params->masked));
}

bool MapParamsRead(MapParams *params, const char16_t *fileName, uint32_t bytes, const void *data) {
    ASSERTMSG(params, "params");
    // A 16-byte chunk comes from an early format with another layout.
    if (bytes == 16)
        return false;
    if (bytes < MAP_PARAMS_HEADER || !data)
        return false;
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t magic;
    std::memcpy(&magic, p, 4);
    if (magic != MAP_PARAMS_MAGIC || p[4] != MAP_PARAMS_FORMAT)
        return false;
    if (bytes - MAP_PARAMS_HEADER < sizeof(MapParams))
        return false;

    ASSERTMSG(fileName && fileName[0], "filename[0]");
    MapParams read;
    std::memcpy(&read, p + MAP_PARAMS_HEADER, sizeof(read));
    if (MapParamsVersion(read) == 0) {
        read.flags |= 1u << MAP_PARAMS_VERSION_SHIFT;
        ModelSetMaterialVariant(0);
    }
    if (MapParamsVersion(read) >= 3)
        read.flags |= MAP_PARAMS_FLAG_V3;
    const uint32_t mask = StrHashI(fileName);
    for (uint32_t &word : read.masked)
        word ^= mask;
    *params = read;
    return true;
}
