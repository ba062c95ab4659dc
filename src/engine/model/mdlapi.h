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
