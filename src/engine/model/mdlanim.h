// Inside the model system, the per-frame side: sequences and their
// playback, posing, appearance tracks, placement and views, particles,
// lights, sounds and cloths, links, and impostors. Each group names the
// file that defines it.
#pragma once

#include "base/rtl/rtlarray.h"
#include "engine/model/mdlint.h"

#include <cstdint>

// Render list of ModelUpdate: the caller's array of graphics models.
using ModelRenderList = TArray<HGrModel>;

// ---------------------------------------------------------------------------
// Per-frame update (mdlupdate.cpp).

inline constexpr uint32_t MODEL_TICKS_PER_SECOND = 100000;
inline constexpr uint32_t MODEL_FLAGS_NEED_UPDATE = 0xFC000000;

// Seconds to ticks: the product truncated toward zero.
int32_t ModelSecondsToTicks(float seconds);
// Signed difference of two model clock values (the clock wraps).
inline int32_t ModelClockDiff(uint32_t a, uint32_t b) {
    return int32_t(a - b);
}
// The full update of an instance (also run on linked models with the
// parent's matrix prepared); returns the instance's flag word.
uint32_t ModelUpdateFull(CModel *m, uint32_t ticks, ModelRenderList *list, uint32_t flags);
int32_t ModelGetImpostorDisableCount();
int32_t ModelGetLodDisableCount();
// Where a free-running track is in a loop of `period` ticks: the model clock's
// non-negative remainder (0 for a period of 0).
int32_t ModelFreeRunningTime(int32_t period);
// Expiry sweeps of unused file records run by ModelTick so far.
uint32_t ModelGetSweepCount();

// ---------------------------------------------------------------------------
// Sequences (mdlseq.cpp) and their playback (mdlplay.cpp).

void ModelSetSequenceInternal(CModel *m, uint32_t id, uint32_t flags);
void ModelStartSequence(CModel *m, const MdlSequence *sequence, uint32_t flags);
// Advances one play state; true when the time moved.
bool ModelAdvancePlayState(CModel *m, ModelPlayState *state, uint32_t ticks);
// Advances the current, previous and deformer states; returns the weight of
// the previous pose (0: the current pose only) and sets the dirty bit when
// the pose changed.
float ModelAdvanceInstance(CModel *m, uint32_t ticks);
float ModelBlendRamp(const CModel *m);
// Spawns the event models of [from, to) of the playing sequence.
void ModelSpawnEvents(CModel *m, const MdlSequence *sequence, int32_t from, int32_t to);
// The skeleton whose bones, tracks and events a sequence plays (its own or
// a lineage member's).
const CModelSkeleton *ModelSequenceSkeleton(const CModel *m, const MdlSequence *sequence);
// Adds (or restarts) the deformer records of a sequence: the bones of the
// first transform list at or after (sequence id, deformer id).
void ModelPlayDeformersInternal(CModel *m, const MdlSequence *sequence, uint32_t deformerId, float weight,
                                uint32_t flags);
// Starts the sequence of the id on the models linked to follow it.
void ModelPropagateSequence(CModel *m, uint32_t id);
// Spawns event `index` of the skeleton's event track now (the build starts
// the persistent event this way).
void ModelSpawnEvent(CModel *m, const CModelSkeleton *skel, uint32_t index);
// Where the advance sends its sound-event intervals (times from the
// sequence start); null restores ModelPlaySoundEvents. For tests.
using ModelSoundEventSink = void (*)(CModel *m, const MdlSequence *sequence, int32_t from, int32_t to);
void ModelSetSoundEventSink(ModelSoundEventSink sink);
// Forgets the fallback table, so a test can install another.
void ModelClearSequenceFallbacks();

// ---------------------------------------------------------------------------
// Pose and key interpolation (mdlpose.cpp); appearance tracks (mdltrack.cpp).

// Key search: the index i of the last key at or before t (clamped), and the
// fraction toward key i + 1.
void ModelKeySearch(const int32_t *times, uint32_t count, int32_t t, uint32_t *index, float *fraction);
// The same over little-endian times as a record's copy holds them (maybe
// unaligned).
void ModelKeySearchBytes(const uint8_t *times, uint32_t count, int32_t t, uint32_t *index, float *fraction);
void ModelQuatBlend(const float q0[4], const float q1[4], float f, float out[4]);
void ModelQuatMatrix(const float q[4], const float translation[3], float rows[3][4]);
// Poses every bone with the blend ratio, stores the transforms in the
// graphics model, places the action points and the models placed by them.
void ModelPose(CModel *m, float ratio);
void ModelPoseTextureTransforms(CModel *m, float ratio);
void ModelUpdateSubmodelColors(CModel *m);
void ModelUpdateMaterialConstants(CModel *m);
void ModelUpdateVisibility(CModel *m);
// A colour track's value at t as RGBA bytes, alpha scaled by k.
void ModelColorKeyValue(const uint8_t *track, int32_t t, float k, uint8_t rgba[4]);
// False when the bones of the skeleton (or of a lineage member its sequences
// play) place other emitters, streak ends or lights than the geometry has,
// or pop more matrix levels than they pushed: posing such a file would read
// past its records, so the build draws the placeholder.
bool ModelCheckSkeletonMatch(const CModelGeometry *geom, const CModelSkeleton *skel);
// Streak record fields the walk and the streak step read: action point A
// (B follows it), the offset vector and the direction; and the instance's
// state words per streak emitter (colour row, offset, direction).
inline constexpr uint32_t MDL_STREAK_AP_A_OFFSET = 12;
inline constexpr uint32_t MDL_STREAK_AP_B_OFFSET = 16;
inline constexpr uint32_t MDL_STREAK_OFFSET_OFFSET = 44;
inline constexpr uint32_t MDL_STREAK_DIRECTION_OFFSET = 56;
inline constexpr uint32_t MDL_STREAK_STATE_WORDS = 7;
// The emitter record's action point index.
inline constexpr uint32_t MDL_EMITTER_AP_OFFSET = 16;

// ---------------------------------------------------------------------------
// Placement, views and level of detail (mdlplace.cpp).

void ModelApplyWorldTransform(CModel *m, bool store);
void ModelApplyLevelOfDetail(CModel *m, uint32_t updateFlags);
// The top view of the view stack.
void ModelGetView(float eye[3], float direction[3]);
// Its billboard rotations: facing the eye, and upright about z.
void ModelGetViewRotations(float facing[3][4], float upright[3][4]);
// The placement matrix (translation in the fourth column), unscaled.
void ModelPlacementRows(const float position[3], const float forward[3], const float up[3], float rows[3][4]);
// The top view's billboard rotation as three rows of four: the upright one
// (about the vertical axis only) or the camera-facing one.
void ModelGetBillboardRotation(bool upright, float rows[3][4]);

// ---------------------------------------------------------------------------
// Links, action points and opacity (mdllink.cpp).

void ModelLinkInternal(CModel *parent, uint32_t key, CModel *link, uint32_t flags);
void ModelUnlinkInternal(CModel *parent, uint32_t key, CModel *link);
void ModelApplyOpacity(CModel *m, uint32_t opacity, uint32_t targetMode);
// The byte of a linked model's skeleton that says how its parent carries it
// (0x04 updated at an inactive point, 0x40 translation only, 0x80 parent's
// placement, 0xF2 hidden with the parent's clouds).
uint32_t ModelLinkFlagByte(const CModel *m);

// ---------------------------------------------------------------------------
// Particle clouds, streaks, lightnings (mdlfx.cpp); lights, sounds, cloths
// (mdllight.cpp).

// Steps the clouds in the wind; true while particles live.
bool ModelStepClouds(CModel *m, uint32_t ticks);
void ModelStepLightnings(CModel *m, uint32_t ticks);
void ModelStepStreaks(CModel *m, uint32_t ticks);
// Stops the emitters and hides the geosets of the model and its linked
// models; the longest remaining particle lifetime (0: nothing left).
float ModelStopEmitters(CModel *m);
void ModelAnimateLights(CModel *m, int32_t time);
void ModelPlaySoundEvents(CModel *m, const MdlSequence *sequence, int32_t from, int32_t to);
void ModelRefreshSounds(CModel *m);
void ModelStepCloths(CModel *m, uint32_t ticks, bool allowModeChange);

const float *ModelGetWind();
// The pull on a cloth of weight w in the wind: wind / w, plus 980 w down.
void ModelClothForce(const float wind[3], float weight, float force[3]);
// False when a cloth's rigidness (its solver's iteration count) is outside
// 1-31; the build then draws the placeholder.
bool ModelCheckCloths(const CModelGeometry *g);
// How sounds are played and moved: the sound manager's unless a test
// records them (null restores).
struct ModelSoundCalls {
    HSound (*play3d)(const char16_t *file, uint32_t flags, const SndVec3 *position, float distanceScale);
    bool (*setPosition)(HSound sound, const SndVec3 *position);
    void (*setVariable)(HSound sound, uint32_t id, int32_t value);
};
void ModelSetSoundCalls(const ModelSoundCalls *calls);

// ---------------------------------------------------------------------------
// Impostors (mdlimpsheet.cpp, mdlimpcapture.cpp, mdlimpdisplay.cpp).

bool ImpostorsAvailable();
void ImpostorService(uint32_t clockBefore);
uint32_t ImpostorCreate(CModelGeometry *geom, CModelSkeleton *skel, const float position[3], const float forward[3],
                        const float up[3], uint32_t angleCount, uint32_t flag);
void ImpostorDestroy(uint32_t id);
void ImpostorSetPlacement(uint32_t id, const float position[3], const float forward[3], const float up[3]);
// True when the impostor alone stands for the model this frame.
bool ImpostorDisplay(CModel *m, ModelRenderList *list, uint32_t updateFlags);
// The impostor's cross-fade weight, or -1 when it has never been shown.
float ImpostorGetFadeWeight(uint32_t id);
