#pragma once
// Spatial tree for segment tests against many boxes (geometry objects, or the
// polygons of one object). Items embed an OctreeNode at their start; internal
// nodes come only from a pool the item owners fill, one node per item, so
// inserting never allocates.

#include <cstdint>

enum : uint32_t {
    OCTREE_FLAG_AXIS = 0x3,        // split axis of an internal node: 0 x, 1 y, 2 z
    OCTREE_FLAG_ITEM = 0x4,
    OCTREE_FLAG_BOX_VALID = 0x8,
    OCTREE_FLAG_CHAINED = 0x10,    // held in a chain, not as a child
    OCTREE_FLAG_FREE = 0x20,       // in the free pool
    OCTREE_FLAG_INSERTED = 0x40,
    OCTREE_FLAG_POOLED = 0x400,    // given to the pool once
};

struct OctreeNode {
    float box[6];  // min x, max x, min y, max y, min z, max z
    uint32_t flags;
    uint32_t cellSize;  // item: size class; internal node: split bit
    uint32_t cell[3];
    OctreeNode *parent;  // parent node, or the previous element of a chain
    OctreeNode *child[2];  // 0: split bit set, 1: clear
    OctreeNode *next;      // next element of the chain hanging off this node
};

struct Octree {
    OctreeNode *root;
    float origin[3];  // world minimum
    float scale;      // 1 / world size
    OctreeNode *freeNodes;
};

// Low byte 0 stops the walk.
typedef uint32_t (*OctreeLineProc)(OctreeNode *item, void *user);

void OctreeInit(Octree *tree, const float origin[3], float worldSize);
void OctreeInsert(Octree *tree, OctreeNode *item);
void OctreeUpdate(Octree *tree, OctreeNode *item);  // after the item's box changed
void OctreeRemove(Octree *tree, OctreeNode *item);
void OctreeBounds(const Octree *tree, float out[6]);  // zeros when empty
void OctreeAddPoolNode(Octree *tree, OctreeNode *node);
// 1 when the walk completed (or the tree is empty), 0 when the callback stopped it.
uint32_t OctreeLineTest(Octree *tree, const float start[3], const float end[3], OctreeLineProc proc, void *user);
