// Inside the model system: the instance record behind an HModel, the
// material sets, the effect tables and the operations the model modules
// call on one another. Everything here runs on the interactive thread.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlgeom.h"
#include "engine/model/mdlskel.h"
#include "engine/sound/sndmain.h"

#include <cstdint>
#include <vector>

struct CModel;
struct CModelMtls;
struct AmetHeader;

inline constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;
inline constexpr uint32_t MODEL_ACCESS_KEY = HANDLE_KEY_MODEL;  // 'mdl '

// ---------------------------------------------------------------------------
// Instance flags (CModel::m_flags) beyond the creation flags of mdlapi.h.
inline constexpr uint32_t MODEL_FLAG_NO_BLIT_SOURCES = 0x1;
inline constexpr uint32_t MODEL_FLAG_OVERLAY_SLOTS = 0x400;       // the overlay model takes the bone transforms too
inline constexpr uint32_t MODEL_FLAG_ENV_TEX_TRANSFORM = 0x800;   // an effect layer uses the environment slot
inline constexpr uint32_t MODEL_FLAG_EFFECT_COLOR = 0x1000;       // an effect owns the submodel colour
inline constexpr uint32_t MODEL_FLAG_FOLLOW_OPACITY = 0x2000;
inline constexpr uint32_t MODEL_FLAG_FOLLOW_SEQUENCE = 0x4000;
inline constexpr uint32_t MODEL_FLAG_LINK_PLACED = 0x8000;
inline constexpr uint32_t MODEL_FLAG_EXPLICIT_BLEND = 0x10000;
inline constexpr uint32_t MODEL_FLAG_ORIENTED = 0x20000;
inline constexpr uint32_t MODEL_FLAG_CONTINUOUS = 0x40000;
inline constexpr uint32_t MODEL_FLAG_LINK_REMOVE_FINISHED = 0x80000;
inline constexpr uint32_t MODEL_FLAG_GEOSETS_HIDDEN = 0x100000;  // emitters stopped: the detail step hides the geosets
inline constexpr uint32_t MODEL_FLAG_LINK_ALWAYS_UPDATE = 0x200000;
inline constexpr uint32_t MODEL_FLAG_SOUNDS_3D = 0x400000;
inline constexpr uint32_t MODEL_FLAG_LINKED = 0x800000;
inline constexpr uint32_t MODEL_FLAG_HAS_GEOMETRY = 0x1000000;
inline constexpr uint32_t MODEL_FLAG_POSED = 0x2000000;
inline constexpr uint32_t MODEL_FLAG_DIRTY = 0x4000000;
inline constexpr uint32_t MODEL_FLAG_IMPOSTOR = 0x8000000;
inline constexpr uint32_t MODEL_FLAG_PARTICLES_ALIVE = 0x10000000;
inline constexpr uint32_t MODEL_FLAG_PUSH_COLORS = 0x20000000;
inline constexpr uint32_t MODEL_FLAG_ANIM_COLORS = 0x40000000;
inline constexpr uint32_t MODEL_FLAG_ANIM_CONSTS = 0x80000000;

// State flags (CModel::m_stateFlags).
inline constexpr uint32_t MODEL_STATE_LOD_MASK = 0x7;
inline constexpr uint32_t MODEL_STATE_CLOTH_MODE = 0x8;
inline constexpr uint32_t MODEL_STATE_FADING_IN = 0x10;
inline constexpr uint32_t MODEL_STATE_MTLS_READY = 0x20;
inline constexpr uint32_t MODEL_STATE_CLOUDS_HIDDEN = 0x40;
inline constexpr uint32_t MODEL_STATE_GEOSETS_HIDDEN = 0x80;

// Material kinds of a set besides the effect keys (0 = plain).
inline constexpr int32_t MODEL_MTL_KIND_TRANSLUCENT = 1;
inline constexpr int32_t MODEL_MTL_KIND_IMPOSTOR_PASS = 2;
inline constexpr int32_t MODEL_MTL_KIND_MIP_VIEW = -1;
inline constexpr int32_t MODEL_MTL_KIND_COMPLEXITY = -2;

// ---------------------------------------------------------------------------
// The instance record.

struct ModelPlayState {
    uint32_t flags = 0;
    uint32_t time = 0;                       // ticks
    const MdlSequence *sequence = nullptr;  // null: none
};

struct ModelActionPoint {
    float position[3];  // +infinity until the first pose
    float direction[3];
    uint32_t active = 1;
    uint32_t key = 0;
    std::vector<CModel *> *links = nullptr;  // null until the first link
};

struct ModelCloud {
    uint32_t active = 1;
    HGrCloud cloud = nullptr;
};

struct ModelSound {
    HSound sound = nullptr;
    float offset[3] = {};
};

struct ModelSoundVariable {
    uint32_t id = 0;
    uint32_t value = 0;
};

struct ModelBoneOverride {
    uint32_t bone = 0;
    ModelPlayState state;
    float weight = 0;  // 0..1
};

struct CModel : CHandleObject {
    ~CModel() override;  // the destruction order of the instance

    CModelGeometry *m_geom = nullptr;
    CModelSkeleton *m_skel = nullptr;
    float m_position[3] = {};
    float m_forward[3] = {0, 1, 0};
    float m_up[3] = {0, 0, -1};
    float m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_impostor = 0;
    float m_impostorDistance = 0;  // signed square; +infinity = never
    // Sequence blend: elapsed, weight, blend, ramp-in, ramp-out.
    uint32_t m_blendElapsed = 0;
    float m_blendWeight = 0;
    uint32_t m_blendTicks = 0, m_blendRampIn = 0, m_blendRampOut = 0;
    uint32_t m_fadeInClock = 0;
    uint32_t m_linkCount = 0;
    ModelPlayState m_play;
    ModelPlayState m_prevPlay;
    std::vector<ModelCloud> m_clouds;
    std::vector<HGrCloth> m_iCloths;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightning> m_iLightnings;
    std::vector<HGrStreak> m_streaks;             // one per streak group
    std::vector<uint32_t> m_streakEmitterStates;  // 7 words per streak; word 0: 1-based colour track
    uint32_t m_cloudStepTime = 0;
    CModelMtls *m_iOpaqueMtls = nullptr;
    CModelMtls *m_iTranslucentMtls = nullptr;
    std::vector<ModelActionPoint> m_actionPoints;
    std::vector<ModelBoneOverride> m_boneOverrides;
    // Last key index found per bone, pose and block: only where the next
    // search starts, checked before use, so stale hints cost time, not results.
    std::vector<uint32_t> m_keyHints;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_effects[4] = {};  // descending, 0 = unused
    uint8_t m_selectedEffect = 0;  // the one ModelSetEffect added (0 none)
    uint32_t m_displayMode = 0;
    uint32_t m_overlayKind = 0;
    uint32_t m_visibilityMask = 0xFFFFFFFF;
    uint32_t m_targetOpacity = 255;
    uint32_t m_appliedOpacity = 255;
    uint32_t m_flags = 0;
    uint32_t m_stateFlags = 0;
    std::vector<ModelSound> m_soundEvents;
    std::vector<ModelSoundVariable> m_soundVariables;
    std::vector<ModelSound> m_placedSounds;
    // Effect parameters: four vectors of four 32-bit values (usually floats).
    float m_effectParams[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.4f, 0.4f, 0.5f, 1.0f}};
};

// The handle frame: the instance of a model handle; a null handle (or one
// whose object is gone) is the fatal assertion "iModel".
CModel *ModelFromHandle(HModel model, const char *file, int line);
#define MODEL_FROM_HANDLE(h) ModelFromHandle((h), __FILE__, __LINE__)

// Effect key: the four active ids as a little-endian word.
inline uint32_t ModelEffectKey(const CModel *m) {
    return uint32_t(m->m_effects[0]) | uint32_t(m->m_effects[1]) << 8 | uint32_t(m->m_effects[2]) << 16 |
           uint32_t(m->m_effects[3]) << 24;
}

// Submodels of a graphics model of a geometry, in order: geosets, clouds,
// cloths, lightnings, streak groups.
inline uint32_t ModelSubmodelCount(const CModelGeometry *g) {
    return g->m_geoCount + g->m_cloudCount + g->m_clothCount + g->m_lightningSystemCount + g->m_streakSystemCount;
}
// The material index a submodel names (geoset head u16, cloud offset 8,
// cloth offset 8, lightning offset 4, streak group offset 4).
uint32_t ModelSubmodelMtlIndex(const CModelGeometry *g, uint32_t submodel);
// Environment texture-transform slot: texture animations (+1 with the
// identity slot).
uint32_t ModelEnvironmentSlot(const CModel *m);
// ARGB of a submodel without a colour track: effect parameter 3's red,
// green and blue × 255 (truncated, low 8 bits) and the applied opacity.
uint32_t ModelDefaultSubmodelColor(const CModel *m);

// ---------------------------------------------------------------------------
// File records: lifetime, cache and loading (mdlrecord.cpp, mdlload.cpp).

CModelGeometry *ModelGeometryAlloc(const char16_t *fileName);
CModelSkeleton *ModelSkeletonAlloc(const char16_t *fileName);
void ModelFileAddInstance(CModelFile *record);
void ModelFileRelease(CModelFile *record, uint32_t destroyNow);
void ModelFileSweepUnused();
void ModelFileFlushUnused();
// Destroys a record now (cache and lists left); used by the sweep, the
// flush and a destroyNow release.
void ModelFileDestroy(CModelFile *record);
// Empties a skeleton record in place: releases its lineage records and its
// parent (destroyNow 0, the parent last) and frees its sections and names.
void ModelSkeletonTeardown(CModelSkeleton *skel);
CModelFile *ModelFileCacheFind(uint32_t kind, const char16_t *fileName);
void ModelFileCacheAdd(CModelFile *record);
uint32_t ModelFileCacheCount();
bool ModelFileIsUnused(const CModelFile *record);  // on s_unused
uint32_t ModelFileUnusedCount();

// Finds or loads the records asked for; with `file` the open expanded
// stream (or operating-system file) is handed over, unlocked, or null.
void MdlLoadFile(const char16_t *fileName, CModelGeometry **geom, CModelSkeleton **skel, HFile *file);
uint32_t MdlFindLoaded(uint32_t kind, const char16_t *fileName);
HFile MdlOpenExpanded(const char16_t *fileName, uint32_t openFlags);
// Expands stream 0 of the file id (into streams 2 and 11) when it has bytes.
void MdlExpandCompressed(uint32_t fileId);
uint32_t MdlLoadSkeleton(CModelSkeleton *skel, const char16_t *fileName, HRiff riff);
void MdlLogLoadFailed(const char16_t *fileName, uint32_t code);
// "%#08x" of the file id for an archive-id path, else the path.
std::u16string MdlPrintableName(const char16_t *fileName);

// Preload (mdlpreload.cpp).
void ModelPreloadService();
void ModelPreloadShutdown();
uint32_t ModelPreloadCount();
// How a preload's read of stream 2 opens and whether it has completed: the
// archive's unless a test holds reads back or fails them (null restores).
struct ModelPreloadReads {
    HFile (*open)(uint32_t fileId);
    bool (*ready)(uint32_t fileId, HFile file);
};
void ModelPreloadSetReads(const ModelPreloadReads *reads);

// ---------------------------------------------------------------------------
// Instances (mdlbuild.cpp, mdlapi.cpp).

uint32_t ModelGetLiveCount();
uint32_t ModelGetKeepUnusedFiles();
// One more live instance; the release answers the count left.
void ModelLiveCountAdd();
uint32_t ModelLiveCountRelease();
// A new instance taking a use of both records, before its submodels are built.
CModel *ModelInstanceNew(CModelGeometry *geom, CModelSkeleton *skel, const float position[3], uint32_t flags);
void ModelBuildInstance(CModel *m);
// Closes what the build made besides the graphics model and the material
// sets: lights, placed sounds, cloths, clouds, lightnings and streaks.
void ModelReleaseSubmodels(CModel *m);
void ModelAttachLinkClouds(CModel *parent, CModel *linked, uint32_t attach);
// Puts the opaque or translucent set's materials on every submodel: the
// translucent set while the applied opacity is below 255 and flag 0x1000 is
// clear.
void ModelSelectMaterials(CModel *m);
// The model clock (ticks), advanced by ModelTick.
uint32_t ModelGetClock();
// ModelTick with the elapsed time already in ticks.
void ModelTickTicks(uint32_t elapsedTicks);

// ---------------------------------------------------------------------------
// Material sets (mdlmtls.cpp).

struct CModelMtls {
    CModelGeometry *geom = nullptr;  // owner: member of geom->m_lMtls
    int32_t kind = 0;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};  // not owned
    uint32_t buildFlags = 0;
    uint32_t resultFlags = 0;
    uint32_t count = 0;
    std::vector<HGrMaterial> mtls;                  // owned
    std::vector<uint32_t> animStart, animEnd;       // per material index
    std::vector<const uint8_t *> effectEntries;     // binary entry per material index, or null
    const AmetHeader *effectTable = nullptr;
    std::vector<uint32_t> animIndexes;
    uint32_t refCount = 0;
    uint32_t releaseTime = 0;
    bool unused = false;  // on the unused list
};

void ModelMtlsGet(CModelGeometry *geom, int32_t kind, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                  uint32_t envSlot, CModelMtls **mtls, uint32_t *instanceFlags);
void ModelMtlsRelease(CModelGeometry *geom, CModelMtls *mtls);
void ModelMtlsDestroy(CModelMtls *mtls);
void ModelMtlsPurge(uint32_t elapsedTicks);
void ModelMtlsFreeUnused();
void ModelMtlsShutdown();
uint32_t ModelMtlsUnusedCount();
uint32_t ModelMtlsGetClock();
bool ModelMaterialsReady(const CModel *m);
uint32_t ModelInstSetDisplayMode(CModel *m, uint32_t mode);
void ModelInstSetBlitTexture(CModel *m, uint32_t blitTexId, HGrTexture texture);
uint32_t ModelGetCaptureCounter();

// ---------------------------------------------------------------------------
// Layered materials and built-ins (mdlmtl.cpp).

// Built-in textures 1..8 and materials 'A'..'I' (not new handles).
HGrTexture ModelMtlBuiltinTexture(uint32_t number);
HGrMaterial ModelMtlBuiltinMaterial(char letter);
HGrMaterialProgram ModelMtlBuiltinProgram();
bool ModelMtlBuiltinsReady();  // s_texInitialized
void ModelMtlInitBuiltins();
void ModelMtlCloseBuiltins();

HGrTexture ModelMtlLayerTexture(uint32_t texSlot, uint32_t blitSlot, const HGrTexture *baseTexs, uint32_t baseTexCount,
                                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]);
HGrMaterial ModelMtlBuildLayered(CModelGeometry *geom, const MdlMaterial *mtl, uint32_t firstLayer, uint32_t key,
                                 const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t envSlot,
                                 uint32_t buildFlags, uint32_t *resultFlags);
HGrMaterial ModelMtlBuildTranslucent(CModelGeometry *geom, uint32_t firstLayer, const MdlMaterial *mtl,
                                     const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t envSlot,
                                     uint32_t buildFlags, uint32_t *resultFlags);
HGrMaterial ModelMtlBuildImpostorPass(CModelGeometry *geom, uint32_t firstLayer,
                                      const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], const MdlMaterial *mtl,
                                      uint32_t buildFlags);
HGrMaterial ModelMtlBuildMipView(CModelGeometry *geom, uint32_t firstLayer, const MdlMaterial *mtl);
// GrMaterialCreate after the variant rule (variant 1: layers with 0x20|0x2
// get 0x4 for 0x2, and the material 0x2000).
HGrMaterial ModelMtlCreateLayers(uint32_t layerCount, const HGrTexture *textures, const uint32_t *texOps,
                                 const uint32_t *layerFlags, const int32_t *coordSources, const int32_t *transforms,
                                 uint32_t materialFlags, uint32_t sortOrder);

// ---------------------------------------------------------------------------
// Program materials and fixed-function forms (mdlmtlprog.cpp).

// One layer list as the layered builders pass it on.
struct ModelMtlLayers {
    uint32_t count = 0;
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    uint32_t texOps[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    uint32_t flags[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    int32_t coordSources[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    int32_t transforms[MDLEXP_MAX_MTL_SHADERS + 1] = {};
};

// effectEntry: the layered effect record (its flag bit 0 is "lit"), or null.
HGrMaterial ModelMtlCreateProgram(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t sortOrder,
                                  const uint8_t *effectEntry, bool translucent);
HGrMaterial ModelMtlCreateMultiPass(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t sortOrder,
                                    const uint8_t *effectEntry, bool translucent);
HGrMaterial ModelMtlCreateTranslucentPass(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode);
HGrMaterial ModelMtlCreateTranslucentPair(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode);
HGrMaterial ModelMtlCreateAlphaLayers(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode);
uint32_t ModelMtlSortForMode(uint32_t modeCode, uint32_t texOp);
// The built-in pixel program's bytes and the five built-in material blocks.
enum ModelMtlBlock : uint32_t {
    MODEL_MTL_BLOCK_OPAQUE_PAIR_0,
    MODEL_MTL_BLOCK_OPAQUE_PAIR_1,
    MODEL_MTL_BLOCK_BLENDED_PAIR_0,
    MODEL_MTL_BLOCK_BLENDED_PAIR_1,
    MODEL_MTL_BLOCK_THREE_LAYER,
    MODEL_MTL_BLOCK_COUNT,
};
const std::vector<uint8_t> &ModelMtlBlockData(ModelMtlBlock block);
const std::vector<uint8_t> &ModelMtlProgramData();
extern const char *const MODEL_MTL_PROGRAM_CONSTANTS[12];
// The built-in program in a blended block of one pass sampling the layers in
// order with "grConstColor" in c0: the program as a device without program
// objects draws it.
const std::vector<uint8_t> &ModelMtlProgramBlockData();

// ---------------------------------------------------------------------------
// Binary (AMAT) materials (mdlmtlbin.cpp).

HGrMaterial ModelMtlBuildBinary(CModelGeometry *geom, const MdlBinaryMtl *mtl, uint32_t firstBinaryLayer,
                                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t firstTransformRef,
                                uint32_t buildFlags, uint32_t key, const AmetHeader *effectTable,
                                const HGrTexture *effectTextures, const uint8_t **effectEntry);
HGrMaterial ModelMtlBuildBinaryMipView(CModelGeometry *geom, const MdlBinaryMtl *mtl, uint32_t firstBinaryLayer,
                                       uint32_t firstTransformRef);
HGrMaterial ModelMtlCreateFromAmat(const char16_t *basePath, const char16_t *amatPath, uint32_t textureCount,
                                   const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                   uint32_t materialFlags);

// ---------------------------------------------------------------------------
// Textures (mdltex.cpp).

void ModelLoadTextures(CModelGeometry *geom, uint32_t textureFlag, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                       uint32_t instanceFlags);
// The texture name joined to the model's folder (full, lower-cased A-Z)
// unless the model is an archive-id path or the name is absolute. The
// lower-cased text is only the sharing key: `openPath` is the path as joined.
std::u16string ModelResolvePath(const char16_t *modelFileName, const char16_t *name, std::u16string *openPath);
HGrTexture ModelOpenTexture(const char16_t *modelFileName, const char16_t *textureName, bool cube, uint32_t flags);
HGrTexture MdlTex(const char16_t *modelFileName, const char16_t *textureName);
HGrTexture ModelTexCreateBlank(uint32_t flags);

// ---------------------------------------------------------------------------
// Effects (mdleffect.cpp) and the AMET file (mdlamet.cpp).

struct ModelEffectTable {
    std::vector<uint8_t> bytes;
    const AmetHeader *header = nullptr;
    std::vector<HGrTexture> textures;
    std::vector<HGrTexture> colorTextures;
};

// 0: the archive table, 1: the path-keyed table.
ModelEffectTable *ModelEffectTableGet(uint32_t which);
void ModelEffectsInitialize(ModelEffectTable *table, const char16_t *path);
void ModelEffectsClear(ModelEffectTable *table);
const char16_t *ModelEffectArtRoot();
// Takes the art root from "ArtRoot" (default C:\art\); every table load does.
void ModelEffectReadArtRoot();
// Appends the effect's layers (at most 16 in all); false when the key is
// not in the table. effectRecord receives the layered effect record.
bool ModelEffectGetLayers(const ModelEffectTable *table, uint32_t key, ModelMtlLayers *layers, uint32_t envSlot,
                          uint32_t *resultFlags, const uint8_t **effectRecord);
void ModelInstEffectAdd(CModel *m, uint32_t id);
void ModelInstEffectRemove(CModel *m, uint32_t id);
void ModelInstSetEffectParam(CModel *m, uint32_t index, const uint32_t value[4]);
void ModelApplyEffectConstants(CModel *m, CModelMtls *mtls);
void ModelApplyParamColor(CModel *m);

// ---------------------------------------------------------------------------
// Composite characters (mdlcomposite.cpp) and their merge (mdlcombine.cpp,
// mdlcombskel.cpp, mdlcombgeo.cpp).

// A private copy of a shared skeleton (not in the cache): the fields copied,
// the sections shared with the parent, its own lineage copies.
CModelSkeleton *ModelSkeletonCopy(CModelSkeleton *shared);
// Loads the part files' geometry records and merges them into geom over
// skel; geom stays empty when a part is missing or has nothing to draw.
void ModelLoadCompositeParts(CModelSkeleton *skel, CModelGeometry *geom, uint32_t count,
                             const char16_t *const *fileNames, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                             uint32_t *partResults);
// Merges the parts (in order) into the empty geometry record dest and cuts
// the private skeleton copy down to the bones they use; partResults gets
// each part's class flags (0 for a part left out).
void ModelCombine(CModelGeometry *dest, CModelSkeleton *skel, uint32_t partCount, CModelGeometry *const *parts,
                  const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t *partResults);

// ---------------------------------------------------------------------------
// Cluster parts (mdlcluster.cpp).

// records[i]: the geometry record of file i holding one instance reference,
// or null when it is missing or has nothing to draw.
void ModelLoadClusterParts(uint32_t count, const char16_t *const *fileNames, CModelGeometry **records);
// The record's three detail levels of graphics geosets, made once as the
// instance build makes them (mdlbuild.cpp); false when a geoset was refused.
bool ModelMakeGeosets(CModelGeometry *g);

// ---------------------------------------------------------------------------
// Collision (mdlcollide.cpp).

// Collision flags of a chunk 4011 group kind (0-4); 0 for another kind.
uint32_t ModelCollisionGroupFlags(uint32_t kind);

// ---------------------------------------------------------------------------
// Remaining setters (mdlquery.cpp).

void ModelSetLayerInternal(CModel *m, uint32_t category);

// ---------------------------------------------------------------------------
// Debug overlays (mdloverlay.cpp).

inline constexpr uint32_t MODEL_OVERLAY_KIND_COUNT = 10;
// Closes the overlay model, stores the kind and builds; false for a kind
// outside 1-10 (0 just removes the overlay).
bool ModelSetOverlay(CModel *m, uint32_t kind);
// The instance build calls this: with a stored kind, the overlay model is
// closed and built again.
void ModelRebuildOverlay(CModel *m);
void ModelBuildOverlay(CModel *m, uint32_t kind);
// Clips the polygon by the plane, keeping the side n·p + d >= 0 (points are
// x, y, z triples).
void PolyClipByPlane(std::vector<float> *polygon, const float n[3], float d);
// One face per plane of a convex hull (outward normals), clipped by the
// others; null when nothing is left. A plane whose normal is not of unit
// length is left out with a log line.
HGrGeoset ModelBuildHullGeoset(const ModelCollisionPlane *planes, uint32_t count);
// The walls ([0] kind-0 paths, [1] others) and the flat strips ([0], [1])
// and point squares ([2]) of the collision paths; null where there is
// nothing. A path that runs past the last record is left out, logged.
void ModelBuildPathGeosets(const ModelCollisionRecord *records, uint32_t count, HGrGeoset walls[2]);
void ModelBuildFlatPathGeosets(const ModelCollisionRecord *records, uint32_t count, HGrGeoset flat[3]);
