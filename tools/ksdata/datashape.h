// Shapes for the packed models: triangles with texture coordinates, built
// from lathed profiles and boxes, turned into the model writer's geometry.
// Heights grow towards negative z, as on the stage and in the world.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/write/mdlwriteexp.h"

struct DataMesh {
    std::vector<float> xyz;  // three per vertex
    std::vector<float> uv;   // two per vertex
    std::vector<uint16_t> indexes;
};

// A surface of revolution round the vertical axis through `base`: each
// profile point is (radius, height above the base); `segments` slices round
// the axis. The texture's u goes round, v down the profile.
void DataMeshLathe(DataMesh *mesh, const float base[3], const std::vector<float> &profile, uint32_t segments);
// An axis-aligned box between corners lo and hi.
void DataMeshBox(DataMesh *mesh, const float lo[3], const float hi[3]);
// Moves the vertices added since `first` by the offset.
void DataMeshMove(DataMesh *mesh, uint32_t first, const float offset[3]);
uint32_t DataMeshVertexCount(const DataMesh &mesh);
// The geometry of one geoset drawing the mesh's triangles from both sides
// with base texture 0.
MdlExpGeometry DataMeshGeometry(const DataMesh &mesh);
