// Fixture builder: vertex arrays and index lists for geosets and dynasets
// in any vertex format, laid out as geosets store them.
#pragma once
#include <cstdint>
#include <vector>

struct GrTestVertex {
    float pos[3] = {0, 0, 0};
    uint32_t group = 0;
    float normal[3] = {0, 0, 1};
    uint32_t diffuse = 0xFFFFFFFF;
    float tangent[3] = {1, 0, 0};
    float bitangent[3] = {0, 1, 0};
    uint32_t frame[3] = {0, 0, 0};
    float uv[8][2] = {};
};

class GrTestMesh {
public:
    explicit GrTestMesh(uint32_t fvf);
    uint16_t Add(const GrTestVertex &v);
    uint16_t AddPoint(float x, float y, float z, uint32_t group = 0);
    void Triangle(uint16_t a, uint16_t b, uint16_t c);
    uint32_t VertexCount() const { return uint32_t(vertices.size() / stride); }
    uint32_t IndexCount() const { return uint32_t(indices.size()); }

    uint32_t fvf;
    uint32_t stride;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

// An n x n grid of quads (2 n^2 triangles) over [0, size]^2 in the plane z,
// wound to face +z (hit by rays going down).
GrTestMesh GrTestGrid(uint32_t fvf, uint32_t n, float size, float z);
