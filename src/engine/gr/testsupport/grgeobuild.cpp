/*
 * Packs test vertices into a raw byte array holding just the fields that the mesh's format asks
 * for, and gathers triangle indices beside it. The stride is fixed at construction and each added
 * vertex appends one stride, so the index handed back is the byte offset divided by the stride.
 * Those indices then feed the triangle list, as the grid builder shows.
 */
#include "engine/gr/testsupport/grgeobuild.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"

#include <cstring>

GrTestMesh::GrTestMesh(uint32_t f) : fvf(f), stride(GrGeosetGetStride(f)) {}

uint16_t GrTestMesh::Add(const GrTestVertex &v) {
    size_t at = vertices.size();
    vertices.resize(at + stride, 0);
    uint8_t *p = vertices.data() + at;
    // Moves p on only for a field in the format, so the order of the calls is the layout: with
    // position and diffuse alone, diffuse lands at byte 12.
    auto put = [&](uint32_t bit, const void *src, size_t bytes) {
        if (fvf & bit) {
            std::memcpy(p, src, bytes);
            p += bytes;
        }
    };
    put(GR_FVF_POSITION, v.pos, 12);
    put(GR_FVF_GROUP, &v.group, 4);
    put(GR_FVF_NORMAL, v.normal, 12);
    put(GR_FVF_DIFFUSE, &v.diffuse, 4);
    put(GR_FVF_TANGENT, v.tangent, 12);
    put(GR_FVF_BITANGENT, v.bitangent, 12);
    put(GR_FVF_TANGENT_FRAME, v.frame, 12);
    for (uint32_t n = 0; n < GR_FVF_TEXCOORD_COUNT(fvf); ++n) {
        std::memcpy(p, v.uv[n], 8);
        p += 8;
    }
    return uint16_t(at / stride);
}

uint16_t GrTestMesh::AddPoint(float x, float y, float z, uint32_t group) {
    GrTestVertex v;
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.group = group;
    return Add(v);
}

void GrTestMesh::Triangle(uint16_t a, uint16_t b, uint16_t c) {
    indices.insert(indices.end(), {a, b, c});
}

GrTestMesh GrTestGrid(uint32_t fvf, uint32_t n, float size, float z) {
    GrTestMesh mesh(fvf);
    float step = size / float(n);
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            mesh.AddPoint(float(x) * step, float(y) * step, z);
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < n; ++x) {
            // Rows hold n + 1 vertices. With n = 2 the first quad has corners 0, 1, 4 and 3, split
            // into 0, 1, 4 and 0, 4, 3.
            auto at = [&](uint32_t i, uint32_t j) { return uint16_t(j * (n + 1) + i); };
            mesh.Triangle(at(x, y), at(x + 1, y), at(x + 1, y + 1));
            mesh.Triangle(at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    }
    return mesh;
}
