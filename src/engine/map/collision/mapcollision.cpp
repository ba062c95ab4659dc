// Collision outlines of a map: shapes of vertices that the path bloater
// walls off when it builds the walkable area. A loaded client map keeps
// them empty; only a bloat run parses them.
#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"

#include <cstring>

namespace {

constexpr uint32_t MAP_COLLISION_HEADER = 9;  // magic, version, shape count, vertex count
constexpr uint8_t MAP_COLLISION_VERSION = 0;
constexpr uint32_t MAP_COLLISION_VERTEX_BYTES = 9;  // s32 x, s32 y, u8 value

}  // namespace

MapCollision *MapCollisionCreate() {
    return new MapCollision;
}

MapCollision *MapCollisionImport(uint32_t bytes, const void *data, bool parse) {
    if (!parse)
        return MapCollisionCreate();
    if (bytes < MAP_COLLISION_HEADER || !data)
        return nullptr;
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t magic;
    uint16_t shapeCount, vertexCount;
    std::memcpy(&magic, p, 4);
    std::memcpy(&shapeCount, p + 5, 2);
    std::memcpy(&vertexCount, p + 7, 2);
    if (magic != MAP_COLLISION_MAGIC || p[4] != MAP_COLLISION_VERSION)
        return nullptr;

    auto *collision = new MapCollision;
    // Shapes point into the vertex array, which never grows past this.
    collision->shapes.reserve(shapeCount);
    collision->vertices.reserve(vertexCount);
    uint32_t pos = MAP_COLLISION_HEADER;
    for (uint32_t index = 0; index < shapeCount; ++index) {
        if (pos >= bytes) {
            MapCollisionFree(collision);
            return nullptr;
        }
        const uint32_t k = p[pos++];
        const uint32_t first = uint32_t(collision->vertices.size());
        if (first + k > vertexCount || bytes - pos < k * MAP_COLLISION_VERTEX_BYTES) {
            MapCollisionFree(collision);
            return nullptr;
        }
        for (uint32_t i = 0; i < k; ++i, pos += MAP_COLLISION_VERTEX_BYTES) {
            int32_t xy[2];
            std::memcpy(xy, p + pos, sizeof(xy));
            collision->vertices.push_back({float(xy[0]), float(xy[1]), p[pos + 8]});
        }
        collision->shapes.push_back({index, k, collision->vertices.data() + first, 1});
    }
    return collision;
}

void MapCollisionFree(MapCollision *collision) {
    delete collision;
}
