// Model instances as other subsystems see them: typed handles on placed
// copies of a model file, sharing the file's records with every other
// instance of it.
#pragma once

#include "base/rtl/rtlhandle.h"

#include <cstdint>

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);

// Creation flags.
inline constexpr uint32_t MODEL_CREATE_NO_BLIT_SOURCES = 0x1;
inline constexpr uint32_t MODEL_CREATE_NO_IMPOSTOR = 0x2;
inline constexpr uint32_t MODEL_CREATE_NO_SOUNDS = 0x4;
inline constexpr uint32_t MODEL_CREATE_QUIET_EVENT_SOUNDS = 0x8;
inline constexpr uint32_t MODEL_CREATE_FORCE_LOD0 = 0x10;
inline constexpr uint32_t MODEL_CREATE_NO_FADE_IN = 0x20;
inline constexpr uint32_t MODEL_CREATE_IMPOSTOR_FLAG = 0x40;
inline constexpr uint32_t MODEL_CREATE_TEXTURE_FLAG = 0x80;
inline constexpr uint32_t MODEL_CREATE_MTL_FLAG_800 = 0x100;

inline constexpr uint32_t MODEL_PRELOAD_MAX = 32;
// The first effect table of the archive.
inline constexpr uint32_t MODEL_EFFECT_FILE_ID = 206255;

// A missing or broken file still gives a handle (drawn as a placeholder).
HModel ModelCreate(const char16_t *fileName, const float position[3]);
// blitTexs: null, or six textures any of which may be null; the instance
// keeps its own handles.
HModel ModelCreateEx(const char16_t *fileName, const float position[3], uint32_t flags, const HGrTexture *blitTexs);
// Release is HandleClose on the handle.

// Start-up sets 1; with 0 the last instance's destruction flushes the
// unused file records and the caches.
void ModelSetKeepUnusedFiles(uint32_t keep);
// Releases preloads, unused file records, the texture and material caches.
void ModelShutdown();

// Starts reading a model file ahead of use; true once a create will find it
// loaded (or when there is nothing to wait for).
bool ModelPreload(const char16_t *fileName);

// Once per frame, before any ModelUpdate: the impostor service, the model
// clock, the preload service, the periodic sweep of unused file records and
// material expiry.
void ModelTick(float elapsedSeconds);

uint32_t ModelHasGeometry(HModel model);
HGrModel ModelGetGrModel(HModel model);
void ModelEffectAdd(HModel model, uint32_t id);
void ModelEffectRemove(HModel model, uint32_t id);
void ModelSetEffectVector(HModel model, uint32_t index, const uint32_t value[4]);
uint32_t ModelSetDisplayMode(HModel model, uint32_t mode);
void ModelSetBlitTexture(HModel model, uint32_t blitTexId, HGrTexture texture);
bool ModelIsMaterialReady(HModel model);
// Whether an update found the materials ready and the fade-in that follows
// has ended: the model draws at its own opacity.
bool ModelIsShownFully(HModel model);

// Effect tables: the archive file id (0 none) and a path-keyed file (null none).
void ModelEffectsLoad(uint32_t fileId, const char16_t *path);
void ModelSetMaterialVariant(uint32_t variant);
uint32_t ModelGetMaterialVariant();
void ModelSetCaptureMode(bool capture);

// ---------------------------------------------------------------------------
// The per-frame side.

template <class T>
class TArray;

// Update flags.
inline constexpr uint32_t MODEL_UPDATE_KEEP_LOD = 0x2;
inline constexpr uint32_t MODEL_UPDATE_HIDE_CLOUDS = 0x4;
inline constexpr uint32_t MODEL_UPDATE_NO_RENDER = 0x8;
inline constexpr uint32_t MODEL_UPDATE_HIDE_GEOSETS = 0x10;

// Advances and poses the model and appends its graphics models (and its
// linked models') to the render list, when one is given.
void ModelUpdate(HModel model, float elapsedSeconds, TArray<HGrModel> *renderList, uint32_t flags);
// Counted switches: true adds one, false takes one away.
void ModelDisableImpostors(bool disable);
void ModelDisableLod(bool disable);

// Sequences.
struct ModelSequenceInfo {
    uint32_t id;
    float seconds;
    float parameter;
};
void ModelFindSequences(HModel model, uint32_t id, uint32_t *seqCount, uint32_t *seqStartIndex);
void ModelGetSequenceInfo(HModel model, uint32_t index, ModelSequenceInfo *data);
void ModelGetSequenceIds(HModel model, TArray<uint32_t> *sequenceArray);
// The sequence's time-table entries and their count (0 and null for an
// index out of range).
struct MdlTimeEntry;
const MdlTimeEntry *ModelGetSequenceTimeTable(HModel model, uint32_t index, uint32_t *count);
void ModelSetSequence(HModel model, uint32_t id, uint32_t flags);
void ModelSetSequenceByIndex(HModel model, uint32_t seqIndex, uint32_t flags);
void ModelBlendSequence(HModel model, uint32_t seqIndex, float offsetSeconds, float blendSeconds, float rampInSeconds,
                        float rampOutSeconds, float blendRatio);
void ModelPlayDeformers(HModel model, uint32_t id, float weight, uint32_t flags);
void ModelSetDeformerPhase(HModel model, uint32_t id, float phase);
void ModelStopDeformers(HModel model, uint32_t id);
struct ModelSequenceFallback {
    uint32_t id;
    uint32_t fallback;
};
void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback *pairs);

// Links, action points and opacity.
struct MathVec3;
// Appends the position (and direction) of every action point with the key.
void ModelGetActionPoints(HModel model, uint32_t key, TArray<MathVec3> *positions, TArray<MathVec3> *directions);
void ModelGetActionPointKeys(HModel model, TArray<uint32_t> *keys);
// which = 2: the single framing point and the third cylinder's radius; 0 when
// there is none or several.
uint32_t ModelGetFramingSphere(HModel model, uint32_t which, float centre[3], float *radius);
void ModelLink(HModel parent, uint32_t key, HModel link, uint32_t flags);
void ModelUnlink(HModel parent, uint32_t key, HModel link);
void ModelSetOpacity(HModel model, uint32_t opacity);

// Placement and views.
void ModelSetPosition(HModel model, const float position[3], const float forward[3]);
void ModelSetPositionEx(HModel model, const float position[3], const float forward[3], const float up[3]);
void ModelSetPositionOnly(HModel model, const float position[3]);
void ModelSetScale(HModel model, float scale);
float ModelGetScale(HModel model);
void ModelBuildPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                               float rows[3][4]);
// The same matrix row by row: world = (r0·(m, 1), r1·(m, 1), r2·(m, 1)).
void ModelPlacementMatrix(const float position[3], const float forward[3], const float up[3], float scale,
                          float r0[4], float r1[4], float r2[4]);
void ModelSetView(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ);
void ModelPushView();
void ModelPopView();

// Particles, sounds.
void ModelSetWind(const float wind[3]);
float ModelGetParticleLifetime(HModel model, bool stop);
void ModelSetSoundVariable(HModel model, uint32_t id, int32_t value);

// Impostors: the interface's start-up and shutdown.
void ImpostorsInitialize();
void ImpostorsRelease();

// ---------------------------------------------------------------------------
// Composite characters: an instance on a skeleton alone, rebuilt from part
// files that share it (mdlcomposite.cpp).

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HGrGeoset);

// Drawn as the placeholder until the parts are set.
HModel ModelCreateFromSkeleton(const char16_t *skelFileName, const float position[3], uint32_t flags,
                               const HGrTexture *blitTexs);
// partResults: null, or count words filled with each part's class flags (0
// for a part left out).
void ModelSetCompositeParts(HModel model, uint32_t count, const char16_t *const *geomFileNames,
                            uint32_t *partResults);
void ModelSetCompositePartIds(HModel model, uint32_t count, const uint32_t *fileIds, uint32_t *partResults);

// ---------------------------------------------------------------------------
// Cluster descriptions of simple model files, for scenery batched by the
// caller (mdlcluster.cpp). Every output array has count entries; geosets and
// textures are new handles the caller closes.

inline constexpr uint32_t MODEL_CLUSTER_NO_CULLING = 0x1;  // geometry class flag 0x1000
inline constexpr uint32_t MODEL_CLUSTER_TANGENTS = 0x2;    // the vertex format has any of the bits 0x300
void ModelGetClusterInfo(uint32_t count, const char16_t *const *fileNames, HGrGeoset *geosets,
                         uint32_t *textureIndices, HGrTexture *textures, uint32_t *textureCount,
                         uint32_t *clusterFlags);

// ---------------------------------------------------------------------------
// Collision (mdlcollide.cpp): an instance's collision layers (its
// position-only meshes, numbered from 1) in world space, and a model file's
// collision stream.

// Replaces *geoset with the layer's triangles met by a vertical probe through
// the point, unless their checksum is *checksum; returns (and writes to
// *changed) whether the geoset was replaced.
uint32_t ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius, HGrGeoset *geoset,
                                 uint32_t *checksum, uint32_t *changed);
// The first layer (not the nearest) that the ray meets: 1 with *layer and
// *dist set.
uint32_t ModelIntersectCollision(HModel model, const float start[3], const float direction[3], float radius,
                                 float *dist, uint32_t *layer);
uint32_t ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float *height);
// Null (logged) when the stream cannot be opened; a missing stream of an
// archive file is expanded once from the compressed one.
HFile ModelOpenCollisionFile(const char16_t *fileName, uint32_t *error);

// Collision records (chunk 4004) and bounding cylinders (chunk 4007).
struct ModelCollisionRecord {
    uint8_t b0;
    uint8_t flags;  // MODEL_FLAG_COLLISION_*
    uint8_t pathKind;
    uint8_t b3;
    float x, y, z;
};
struct ModelCollisionCylinder {
    float radius, top, bottom;
    uint32_t word;
};
struct ModelCollisionPlane {
    float nx, ny, nz, d;  // outward normal; inside where n·p + d <= 0
};
inline constexpr uint8_t MODEL_FLAG_COLLISION_POINT = 0x1;
inline constexpr uint8_t MODEL_FLAG_COLLISION_END = 0x2;

// Reads chunks 4012, 4004 and 4007 of an open collision stream; any output
// may be null. A file of another chunk-file type leaves the outputs alone.
void ModelReadCollisionFile(HFile file, uint32_t *skelClassFlags, uint32_t *geomClassFlags,
                            TArray<ModelCollisionRecord> *records, TArray<ModelCollisionCylinder> *cylinders);
// Chunk 4011: per group its collision flags and plane count, and the planes.
void ModelReadCollisionGroups(HFile file, TArray<uint32_t> *flags, TArray<uint32_t> *planeCounts,
                              TArray<ModelCollisionPlane> *planes);

// The map's view of the same stream: outline points (chunk 4004), the
// geometry's class flags (4012) and the layer records (4007) as the file
// holds them; any output may be null.
struct ModelLayerRecord {
    uint32_t kind;  // 0 walkable layer, 1 the zones' radius and height
    float radius, height;
    uint32_t word;
};
void ModelFileReadCollision(HFile file, TArray<ModelCollisionRecord> *points, uint32_t *flags,
                            TArray<ModelLayerRecord> *layers);
// The solids of chunk 4011: a flags word and a plane count each, and all
// their planes in model space.
void ModelGetSolids(HFile file, TArray<uint32_t> *flags, TArray<uint32_t> *planeCounts,
                    TArray<ModelCollisionPlane> *planes);
// Height of walkable layer `layer` (from 1) under the point, no higher than
// `limit` (heights grow downwards); false when the layer is not met there.
bool ModelGetLayerHeight(HModel model, const float point[3], uint32_t layer, float limit, float *height);
// The nearest hit of the ray with any walkable layer within *dist: *dist
// and *layer (from 1) set; false without a hit.
bool ModelIntersectLayers(HModel model, const float start[3], const float direction[3], float radius, float *dist,
                          uint32_t *layer);

// ---------------------------------------------------------------------------
// Remaining queries and setters (mdlquery.cpp).

uint32_t ModelIsPosed(HModel model);
uint32_t ModelGetClassFlags(HModel model);
uint32_t ModelGetSkeletonClassFlags(HModel model);
void ModelGetBoundingCylinder(HModel model, uint32_t index, float *radius, float *top, float *bottom);
uint32_t ModelGetAttachKey(HModel model);
float ModelGetSkeletonScale(HModel model);
void ModelGetFileName(HModel model, uint32_t size, char16_t *filename);
// Appends the sound file name of every sound record with the key.
void ModelGetSoundFiles(HModel model, uint32_t key, TArray<const char16_t *> *files);
void ModelGetBlitTexture(HModel model, int32_t blitTexId, HGrTexture *instanceTexture, HGrTexture *fileTexture);
void ModelResetBlitTexture(HModel model, int32_t blitTexId);
void ModelSetLayer(HModel model, uint32_t category);
void ModelSetImpostorDistance(HModel model, float distance);
void ModelSetDisplay(HModel model, uint32_t mode);
// The map's names for three of them: the distance of the far form (0 the
// file's, +infinity never), the texture display mode (0 normal, 2 the
// complexity colours), and one effect the owner selects among the
// instance's effects (0 none), replacing the one it selected before.
void ModelSetVisibleDistance(HModel model, float distance);
void ModelSetTextureMode(HModel model, uint32_t mode);
void ModelSetEffect(HModel model, uint32_t effect);

// Debug overlays (mdloverlay.cpp): 0 none, 1 hulls, 2 meshes and paths, 3
// both, 4 flat paths, 5 normals, 6 skinning groups, 7 and 8 bounding
// cylinders 0 and 1, 9 light marker, 10 sound events.
void ModelSetOverlayKind(HModel model, uint32_t kind);
