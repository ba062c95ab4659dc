// Inside the merge of part files into one composite geometry record: the
// working table of one ModelCombine call, its material sets, and the
// skinning-group and seam records of the geometry side. Everything here
// lives until the end of the call; the records come from process-wide
// pools emptied in one piece (one combine at a time, interactive thread).
#pragma once

#include "engine/model/mdlint.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace MdlCombine {

inline constexpr uint32_t MAX_TRANSFORM_IDS = 4;
inline constexpr uint32_t MDLEXP_MAX_ANIM_ACTIONPOINTS = 31;
inline constexpr uint32_t BINARY_MTL = 1;
inline constexpr uint32_t LAYERED_MTL = 0;
inline constexpr uint32_t MAX_MERGED_VERTICES = 0x10000;  // 16-bit indices
// texPathIndex of a layer that names no texture file of its part.
inline constexpr uint32_t TEX_PATH_UNRESOLVED = 0xFFFFFFFF;

struct SeamVertex;
struct GroupData;

// A run of consecutive source vertices of one geoset written together (one
// vertex for a seam vertex). Doubly linked so that a seam vertex can move to
// its union group.
struct CopyVertex {
    CopyVertex *prev = nullptr;
    CopyVertex *next = nullptr;
    uint32_t vertexCount = 0;
    const uint8_t *first = nullptr;  // first source vertex
    uint32_t srcIndex = 0;           // source index of the first vertex
    uint32_t geoset = 0;             // geoset number within the set
    SeamVertex *seam = nullptr;
};

struct CopyVertexList {
    CopyVertex *head = nullptr;
    CopyVertex *tail = nullptr;
};
void ListAppend(CopyVertexList *list, CopyVertex *cv);
void ListRemove(CopyVertexList *list, CopyVertex *cv);

// A skinning group of a set: up to four transforms, ascending.
inline constexpr uint32_t GROUP_HAS_VERTICES = 0x1;
inline constexpr uint32_t GROUP_USED_BY_CLOTH = 0x2;
struct GroupData {
    GroupData *hashNext = nullptr;
    GroupData *listNext = nullptr;  // creation order
    uint32_t key = 0;
    uint32_t flags = 0;
    int32_t index = -1;  // numbered in step 7
    uint32_t transformCount = 0;
    uint32_t transforms[MAX_TRANSFORM_IDS] = {};
    CopyVertexList runs;
};

struct SeamGroup {
    SeamGroup *next = nullptr;
    GroupData *group = nullptr;
};

struct ComboSet;

struct SeamCopyCmd {
    SeamCopyCmd *next = nullptr;
    CopyVertex *first = nullptr;
    CopyVertexList verts;  // further, identical occurrences
    GroupData *group = nullptr;
    ComboSet *set = nullptr;
};

struct SeamVertex {
    SeamVertex *hashNext = nullptr;
    SeamVertex *listNext = nullptr;  // creation order
    uint32_t key0 = 0, key1 = 0;
    float position[3] = {};
    float weight = 1.0f;
    float normal[3] = {};
    SeamCopyCmd *cmds = nullptr, *cmdsTail = nullptr;
    SeamGroup *groups = nullptr, *groupsTail = nullptr;
};

// One material set: every geoset, cloud and cloth of every part with an
// equal material (textures and visibility track included).
struct ComboSet {
    ComboSet *hashNext = nullptr;
    uint32_t key = 0;
    uint32_t mtlType = LAYERED_MTL;
    uint8_t visByte = 0;  // 1-based visibility list, 0 none
    int32_t mtlIndex = -1;
    const CModelGeometry *part = nullptr;  // whose records the views below read
    // Layered: the record and its shaders at firstShader of the part's
    // layer arrays. Binary: the record, its textures, constants and UV
    // animations at their firsts of the part's arrays.
    const MdlMaterial *mtl = nullptr;
    uint32_t firstShader = 0;
    const MdlBinaryMtl *binMtl = nullptr;
    uint32_t firstTexture = 0, firstConst = 0, firstUVAnim = 0;
    uint32_t shaderCount = 0;  // layered shaders or binary textures
    uint32_t constCount = 0, uvAnimCount = 0;
    std::vector<uint32_t> texPathIndex;  // per shader or texture
    std::vector<uint32_t> texPathWord;   // the raw path word beside it
    uint32_t amatPathIndex = 0;

    // Gathered.
    uint32_t fvf = 0, vertexSize = 0, uvCount = 0;
    std::vector<const MdlGeoset *> geosets;
    uint32_t vertexCount = 0;  // 0 when every geoset was left out: no geoset for the set
    uint32_t indexCounts[3] = {};
    std::vector<const uint8_t *> clouds;    // 88-byte records
    std::vector<const uint8_t *> emitters;  // 80-byte records, gathering order
    std::vector<uint32_t> emitterCloud;     // per emitter: its cloud's position in `clouds`
    std::vector<const uint8_t *> planes;    // 16-byte obstacle planes
    std::vector<float> drags;
    std::vector<uint32_t> types;
    std::vector<const uint8_t *> cloths;  // 46-byte heads and their arrays

    // Geometry side.
    std::unordered_map<uint32_t, GroupData *> groupHash;  // chained through hashNext
    GroupData *groupList = nullptr, *groupTail = nullptr;
    uint32_t groupCount = 0, transformTotal = 0;
    std::vector<std::vector<GroupData *>> geosetGroups;  // per geoset, one per geoset group
    std::vector<std::vector<GroupData *>> clothGroups;   // per cloth, one per cloth group
    // Allocated with MemAlloc so that the level-0 geoset adopts them; null
    // once handed over.
    uint8_t *verts = nullptr;
    uint16_t *tris[3] = {};
    std::vector<std::vector<uint32_t>> remap;  // per geoset: output index of each source vertex
    uint32_t writtenVertexCount = 0;
    bool dropped = false;  // left out (logged): its vertices would not fit 16-bit indices
};

struct ComboPath {
    uint32_t hash = 0;
    uint32_t index = 0;
    std::u16string text;
};

struct ComboPathTable {
    std::unordered_multimap<uint32_t, uint32_t> hash;  // StrHashI → index
    std::vector<ComboPath> paths;                      // index order
    uint32_t bytes = 0;                                // with terminators
};

struct TransformRemap {
    uint32_t usage = 0;  // 0 unused, 1 palette, 2 hierarchy or action points only
    int32_t keptIndex = -1;
    int32_t transform = -1;  // palette index
    uint32_t actionPtCount = 0;
    uint32_t record[4] = {};  // rewritten words 0-2 and flags
};

struct ComboTable {
    std::unordered_map<uint32_t, ComboSet *> setHash;  // chained through hashNext
    std::vector<ComboSet *> sets;                      // creation order
    ComboPathTable texPaths;
    uint32_t texPathCount = 0;
    ComboPathTable amatPaths;
    std::unordered_map<uint64_t, SeamVertex *> seamHash;  // key0 + key1, chained through hashNext
    SeamVertex *seamList = nullptr, *seamTail = nullptr;
    uint8_t blitSlotUsed[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t blitSlotUsedCount = 0;
    int32_t blitSlotPath[MODEL_NUM_TEX_BLITIDS] = {-1, -1, -1, -1, -1, -1};
    uint32_t layeredMtlCount = 0, shaderCount = 0;
    uint32_t binaryMtlCount = 0, binaryTextureCount = 0, binaryMtlConstCount = 0, binaryMtlUVAnimCount = 0;

    // The call's inputs.
    CModelGeometry *dest = nullptr;
    CModelSkeleton *skel = nullptr;
    const HGrTexture *blitTexs = nullptr;
    uint32_t flags = 0;  // the destination's geometry flags while gathering

    // Skeleton side.
    std::vector<TransformRemap> remap;          // one per bone before compaction
    std::vector<uint32_t> visTrackCounts;       // entries per skeleton visibility track
    std::vector<uint32_t> emitterActPtMap;      // per emitter in gathering order
    uint32_t keptCount = 0, paletteCount = 0;
    bool tooManyGroups = false;
    // The merged action points, installed in the skeleton only once the
    // transform compaction has accepted the hierarchy.
    const uint8_t *mergedActPts = nullptr;
    uint32_t mergedActPtCount = 0;
    // Skeleton data the merge cannot use (logged): the destination is left
    // empty and the skeleton copy unchanged, so the caller shows the
    // placeholder.
    bool failed = false;
};

// A set gets a geoset (and a geoset number) when vertices remain in it.
inline bool ComboSetHasGeoset(const ComboSet *set) {
    return set->vertexCount != 0 && !set->dropped;
}

// Group key of a sorted transform list: rotate-left-3 of (key XOR t).
uint32_t GroupKey(const uint32_t *transforms, uint32_t count);
// Finds or creates the set's group of these transforms (copied and sorted).
// Null (logged) for more than MAX_TRANSFORM_IDS transforms.
GroupData *GroupFindOrCreate(ComboSet *set, const uint32_t *transforms, uint32_t count);

// ---------------------------------------------------------------------------
// Steps, in the order ModelCombine runs them; each names its file.

// mdlcombine.cpp: admission, visibility bytes, material sets (null: left out).
void ComboGather(ComboTable *t, uint32_t partCount, CModelGeometry *const *parts, uint32_t *partResults);
ComboSet *ComboSetFindOrCreate(ComboTable *t, const CModelGeometry *part, uint32_t mtlIndex, uint8_t visByte);
bool ComboSetEqual(const ComboSet *a, const ComboSet *b);
uint32_t ComboTextureResolve(ComboTable *t, const char16_t *partFolder, const CModelGeometry *part,
                             uint32_t pathWord, uint32_t slotWord);

// mdlcombgeo.cpp (steps 4-6): skinning groups with transform usage, copy runs
// and seams, union groups of seam vertices.
void ComboBuildGroups(ComboTable *t);
void ComboBuildRuns(ComboTable *t);
void ComboBuildSeamGroups(ComboTable *t);

// mdlcombine.cpp (step 7): numbers the used groups of every set.
void ComboNumberGroups(ComboTable *t);

// mdlcombskel.cpp (steps 8-10): visibility lists, action points, transform
// compaction and the rewritten transform arrays and lists.
void ComboBuildVisLists(ComboTable *t);
void ComboMergeActionPoints(ComboTable *t);
void ComboCompactTransforms(ComboTable *t);

// mdlcombine.cpp (steps 11-13): path lists, material indices, material
// tables, texture-animation filter.
void ComboWritePaths(ComboTable *t);
void ComboAssignMaterials(ComboTable *t);
void ComboWriteMaterials(ComboTable *t);

// mdlcombgeo.cpp (steps 14-16): vertices and index lists, geosets, clouds
// and cloths.
void ComboWriteVertices(ComboTable *t);
void ComboWriteIndices(ComboTable *t);
void ComboCreateGeosets(ComboTable *t);
void ComboWriteClouds(ComboTable *t);
void ComboWriteCloths(ComboTable *t);

// mdlcombgeo.cpp (step 18): the geometry side's records and pools.
void ComboReleaseGeometry(ComboTable *t);

}  // namespace MdlCombine
