/*
 * Builds triangle meshes from lathed profiles and boxes and converts them to the model writer's
 * geometry. Each builder appends to the mesh it is given, so several shapes can share one mesh,
 * with indexes counted from the vertices already there. Indexes are 16 bits wide, so a mesh has to
 * stay within 65536 vertices.
 */
#include "ksdata/datashape.h"

#include <cmath>
#include <cstring>

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

namespace {

uint16_t AddVertex(DataMesh *mesh, float x, float y, float z, float u, float v) {
    const auto index = uint16_t(mesh->xyz.size() / 3);
    mesh->xyz.insert(mesh->xyz.end(), {x, y, z});
    mesh->uv.insert(mesh->uv.end(), {u, v});
    return index;
}

// Two triangles sharing the edge b-c, so a and d must be opposite corners: a, b, c and then c, b,
// d.
void AddQuad(DataMesh *mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    mesh->indexes.insert(mesh->indexes.end(), {a, b, c, c, b, d});
}

}  // namespace

uint32_t DataMeshVertexCount(const DataMesh &mesh) {
    return uint32_t(mesh.xyz.size() / 3);
}

void DataMeshLathe(DataMesh *mesh, const float base[3], const std::vector<float> &profile, uint32_t segments) {
    const uint32_t rings = uint32_t(profile.size() / 2);
    if (rings < 2 || segments < 3)
        return;
    const auto first = uint16_t(DataMeshVertexCount(*mesh));
    for (uint32_t r = 0; r < rings; ++r) {
        // One vertex more than there are segments: the last lies where the first does but has u =
        // 1 instead of 0, so the texture closes without running backwards over the final slice.
        for (uint32_t s = 0; s <= segments; ++s) {
            const float a = 6.2831853f * float(s) / float(segments);
            const float radius = profile[2 * r], height = profile[2 * r + 1];
            AddVertex(mesh, base[0] + radius * std::cos(a), base[1] + radius * std::sin(a), base[2] - height,
                      float(s) / float(segments), float(r) / float(rings - 1));
        }
    }
    for (uint32_t r = 0; r + 1 < rings; ++r) {
        for (uint32_t s = 0; s < segments; ++s) {
            // With 12 segments a ring has 13 vertices, so in an empty mesh ring 1, slice 2 gives a
            // = 15 and c = 28, the vertex directly below it in the profile.
            const auto a = uint16_t(first + r * (segments + 1) + s);
            const auto c = uint16_t(a + segments + 1);
            AddQuad(mesh, a, uint16_t(a + 1), c, uint16_t(c + 1));
        }
    }
}

void DataMeshBox(DataMesh *mesh, const float lo[3], const float hi[3]) {
    // Each face its own four corners, so each takes the whole texture.
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // The two other axes in cyclic order: for axis 1, u is 2 and v is 0.
        const uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (const float side : {lo[axis], hi[axis]}) {
            uint16_t corner[4];
            for (uint32_t k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = side;
                // Bit 0 of k picks the side along u and bit 1 the side along v; k = 2 is low u,
                // high v, with texture coordinates 0, 1.
                p[u] = k & 1 ? hi[u] : lo[u];
                p[v] = k & 2 ? hi[v] : lo[v];
                corner[k] = AddVertex(mesh, p[0], p[1], p[2], float(k & 1), float(k >> 1));
            }
            AddQuad(mesh, corner[0], corner[1], corner[2], corner[3]);
        }
    }
}

void DataMeshMove(DataMesh *mesh, uint32_t first, const float offset[3]) {
    // The start is a multiple of three, so i % 3 is the axis of each number.
    for (size_t i = size_t(first) * 3; i < mesh->xyz.size(); ++i)
        mesh->xyz[i] += offset[i % 3];
}

MdlExpGeometry DataMeshGeometry(const DataMesh &mesh) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    g.layers.push_back(MdlExpLayer{});
    MdlExpGeoset s;
    s.mdlFvf = MDL_FVF_POSITION | MDL_FVF_TEXCOORDS(1);
    s.vertexCount = DataMeshVertexCount(mesh);
    // Supplies a buffer already laid out for this vertex format; the loop below overwrites its
    // positions and texture coordinates.
    s.vertices = MdlWriteTestVertices(s.mdlFvf, s.vertexCount);
    const uint32_t gr = MdlFvfToGrFvf(s.mdlFvf);
    // The stride comes from the buffer itself, and an empty mesh must not divide by zero.
    const size_t stride = s.vertexCount ? s.vertices.size() / s.vertexCount : 0;
    for (uint32_t i = 0; i < s.vertexCount; ++i) {
        uint8_t *p = s.vertices.data() + i * stride;
        std::memcpy(p, &mesh.xyz[3 * size_t(i)], 3 * sizeof(float));
        std::memcpy(p + GrFvfGetTexCoordOffset(gr, 0), &mesh.uv[2 * size_t(i)], 2 * sizeof(float));
    }
    // Both windings: the shapes are seen from every side and not all closed.
    for (size_t t = 0; t + 2 < mesh.indexes.size(); t += 3) {
        const uint16_t a = mesh.indexes[t], b = mesh.indexes[t + 1], c = mesh.indexes[t + 2];
        s.indexes[0].insert(s.indexes[0].end(), {a, b, c, a, c, b});
    }
    g.geosets.push_back(std::move(s));
    return g;
}
