// Cloths of the compressed geometry chunk: each is expanded into the record
// the simulation reads (distance constraints with rest lengths, a reduced
// level with half the triangles and the barycentric embedding of the vertices
// it drops), and every reduced level is checked to hang on locked vertices.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/services/meshreduce/meshreduceadj.h"

inline constexpr uint32_t MDL_CLOTH_PACKED_HEAD_BYTES = 31;
inline constexpr uint8_t MDL_CLOTH_FLAG_NO_REDUCED = 0x2;
inline constexpr uint8_t MDL_CLOTH_FLAG_ALL_WORDS = 0x40;

// Whether a mesh can be simulated: every locked vertex is in it and every
// edge reaches a locked vertex through edges. Logs the first loose edge.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t *indexes, uint32_t lockCount);

// Distance constraints: the triangle sides (and with bending, the edges
// across neighbouring triangles) that have a free vertex, with their rest
// lengths. False when a rest length is 0.001 or less or not finite.
bool MdlClothEdges(uint32_t vertexCount, uint32_t vertexSize, const void *vertices, uint32_t indexCount,
                   const uint16_t *indexes, uint32_t lockCount, const MeshAdjacency &adj, bool bending,
                   TArray<uint16_t> *edges, TArray<float> *restLengths);

// The reduced level: vertices reordered (locked first, then those of the
// reduced mesh, then the rest), both index lists rewritten, and the
// transitions of the dropped vertices. False when a vertex is in no triangle.
struct MdlClothLod {
    uint32_t lodVertexCount;
    TArray<uint8_t> vertices;               // reordered
    TArray<uint16_t> indexes;               // level 0, rewritten
    TArray<uint16_t> lodIndexes;            // level 1
    TArray<uint16_t> remap;                 // old vertex -> new vertex
    uint32_t transitionCount = 0;           // vertices missing from level 1
    TArray<float> barycentric;              // three weights per transition
    TArray<uint16_t> barycentricVertIndex;  // three vertices per transition
};
bool MdlClothBuildLod(uint32_t vertexCount, uint32_t vertexSize, uint32_t grFvf, const void *vertices,
                      uint32_t indexCount, const uint16_t *indexes, uint32_t lockCount, const MeshAdjacency &adj,
                      MdlClothLod *out);

// The new vertex order as old vertex -> new vertex: locked vertices stay,
// then first use in the reduced list, then first use in the full list. False
// when a vertex is in neither.
bool MdlClothReorder(uint32_t vertexCount, uint32_t lockCount, const TArray<uint16_t> &reduced,
                     const uint16_t *indexes, uint32_t indexCount, TArray<uint16_t> *remap);
// Embeds every vertex from lodVertexCount up in the level-1 triangle nearest
// to it (barycentric weights and corners), appending to out's transitions.
void MdlClothTransitions(uint32_t vertexCount, uint32_t vertexSize, const uint8_t *vertices,
                         uint32_t lodVertexCount, const TArray<uint16_t> &lod, MdlClothLod *out);

// The cloth section: bytes compressed records of clothCount cloths, appended
// to out as {u32 expanded bytes, u32 cloth count} and the expanded records.
// False (the chunk fails) for a record that overruns or breaks the rules.
bool MdlExpandCloth(uint32_t bytes, uint32_t clothCount, const uint8_t *records, TArray<uint8_t> *out);
