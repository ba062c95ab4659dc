// Mesh adjacency: vertices at one place are welded into shared positions, and
// every triangle corner's edge finds its neighbour twice, by vertex index and
// by shared position. Where the two differ the surface continues across split
// vertices (a seam); -1 in both marks an open border.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct MeshAdjacency {
    // Per index of the triangle list: the triangle holding the reverse edge of
    // the corner's edge (corner k to k + 1), or -1.
    TArray<int32_t> indexAdj;
    TArray<int32_t> positionAdj;
    // For every shared position of two or more vertices: the count, then the
    // vertices (the one that joined last first, the creating vertex last).
    TArray<uint16_t> groups;
};

// Positions are the first three floats of each vertex. Returns true when some
// directed edge between two shared positions belongs to more than one
// triangle. Not re-entrant.
bool MeshAdjacencyBuild(uint32_t vertexSize, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                        const uint16_t *indices, float tolerance, MeshAdjacency *out);
