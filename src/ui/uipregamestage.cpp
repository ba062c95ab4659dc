/*
 * Loads the scenery, lights it, finds the point on the set that the camera is framed around, and
 * then advances and draws all of it each frame. PregameStageInit comes first, as it sets the frame
 * id and material variant that later calls rely on, and PregameStageCreate must follow before
 * anything is updated or drawn. The camera holds target and current values:
 * PregameUpdateCameraTargets writes targets from the measured character, PregameFrame glides
 * towards them, and PregameStageDraw computes the eye from the current ones before PregameRender
 * uses it. The eye and lookAt fields are shared by both sides, so measuring overwrites them until
 * the next draw. Both model lists are scratch space, left empty between calls.
 */
#include "ui/uipregamestage.h"

#include <cmath>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "param/param.h"
#include "ui/uidefs.h"
#include "ui/char/uicharstage.h"

// Indexed by PregameStageModel, so a row moved without its enum value loads the wrong model for
// that role. The sky's row differs from the rest by the extra 0x80 flag.
const PregameStageModelDef PREGAME_STAGE_MODEL_DEFS[PREGAME_STAGE_MODELS] = {
    {301007, 0x22}, {301072, 0x22}, {300852, 0x22}, {300851, 0x22}, {229360, 0x22},
    {164377, 0x22}, {301069, 0xA2}, {301016, 0x22}, {301026, 0x22},
};

namespace {

// Colours are ARGB words (alpha ignored by the lights).
constexpr uint32_t KEY_COLOR = 0x464950;      // 70, 73, 80
constexpr uint32_t KEY_AMBIENT = 0x634D34;    // 99, 77, 52
constexpr float KEY_INTENSITY = 0.8f;
constexpr float KEY_AMBIENT_INTENSITY = 0.35f;
constexpr float KEY_ELEVATION = 0.27830899f;
constexpr uint32_t ZONE_A_COLOR = 0x5792B7;   // 87, 146, 183
constexpr uint32_t ZONE_A_AMBIENT = 0x8B552B; // 139, 85, 43
constexpr float ZONE_A_DIR[3] = {-0.263263f, -0.801802f, -0.177177f};
constexpr float ZONE_B_INTENSITY = 0.6182184f;

constexpr uint32_t REFLECTION_TARGET = 3;
constexpr uint32_t REFLECTION_SLOT = 5;
constexpr uint32_t CAPS_SHADED_FLOOR = 0x10000;
constexpr float HEIGHT_CHANGE = 1.0f;
constexpr float UP[3] = {0, 0, -1};

// Turns a heading of 1 radian and the elevation into a unit vector. Scaling x and y by the cosine
// of the elevation keeps the length at 1: the result is about (0.520, 0.809, 0.275).
void KeyDirection(float out[3]) {
    const float ce = std::cos(KEY_ELEVATION);
    out[0] = std::cos(1.0f) * ce;
    out[1] = std::sin(1.0f) * ce;
    out[2] = std::sin(KEY_ELEVATION);
}

// Used for both the measuring view and the drawn view; if the two differed, the framing would be
// worked out for another projection than the one on screen.
uint32_t ProjectionType() {
    return ParamGetFlag(PARAM_OLDFOV) ? 0 : 2;
}

// A selected character wins over one being created. The result is null when there is neither, so
// callers test it.
CharStageModel *Focused(const PregameStageCast &cast) {
    return cast.selected ? cast.selected : cast.creation;
}

// The first of the model's points with the key, its direction flattened
// onto the floor; false when there is none.
template <class Get>
bool FirstPoint(Get get, MathVec3 *position, MathVec3 *direction) {
    TArray<MathVec3> positions(8), directions(8);
    get(&positions, &directions);
    // A direction of (3, 4, 12) becomes (3, 4, 0) and then (0.6, 0.8, 0). A vertical one has no
    // length left to normalise, so the result is tested for finite numbers before it is used.
    for (uint32_t n = 0; n < directions.Count(); ++n) {
        directions[n].z = 0;
        MathNormalize3InPlace(&directions[n]);
    }
    // A point no bone placed has no finite position: as good as none.
    if (!positions.Count() || !std::isfinite(positions[0].x) || !std::isfinite(positions[0].y) ||
        !std::isfinite(positions[0].z))
        return false;
    *position = positions[0];
    // A point without a usable direction still counts as found. The caller's direction is then
    // left alone, so callers must set a default first.
    if (directions.Count() && std::isfinite(directions[0].x) && std::isfinite(directions[0].y))
        *direction = directions[0];
    return true;
}

// The identity world matrix keeps whatever is on the stack out of the model's placement, and the
// pop gives it back. Models to draw are appended to the list, so several calls can fill one list.
void Update(HModel model, float seconds, TArray<HGrModel> *list) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    ModelUpdate(model, seconds, list, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Replaces the current view matrix, so callers push the view first and pop it afterwards. Up is
// negative z, which is why heights are subtracted from z elsewhere.
void LookAt(const MathVec3 &eye, const MathVec3 &at) {
    const float e[3] = {eye.x, eye.y, eye.z};
    const float t[3] = {at.x, at.y, at.z};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, UP);
}

// View and projection of the camera's targets, for the screen queries that
// frame the character.
void SetTargetView(PregameStage *stage) {
    // Passing true picks the camera's targets, not its gliding values, so measurements do not
    // change while the camera is still moving.
    PregameComputeCamera(stage->camera, stage->stagePoint, true, &stage->eye, &stage->lookAt);
    FrameSetProjection(stage->frameId, stage->camera.fov.target, PREGAME_FAR_PLANE, ProjectionType());
    // Aims at the vertical line through the stage point and takes only the height from lookAt, so
    // a sideways shift of lookAt does not turn this view.
    LookAt(stage->eye, {stage->stagePoint.x, stage->stagePoint.y, stage->lookAt.z});
}

bool ShadedFloor() {
    return (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_SHADED_FLOOR) &&
           GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) > 1;
}

}  // namespace

void PregameStageInit(PregameStage *stage, FrameId frameId) {
    stage->frameId = frameId;
    PregameCameraInit(&stage->camera);
    stage->windTime = 0;
    // Set before PregameStageCreate loads the models. It is not tied to one stage, so it holds
    // until PregameStageDestroy puts it back to 0.
    ModelSetMaterialVariant(1);
}

void PregameStageCreate(PregameStage *stage) {
    // A provisional viewer at the origin looking along positive y; PregameRender sets the real one
    // before it updates the models.
    ModelSetView(0, 0, 0, 0, 1, 0);
    static const float s_origin[3] = {0, 0, 0};
    for (uint32_t n = 0; n < PREGAME_STAGE_MODELS; ++n) {
        char16_t path[3];
        BuildArchiveFilePath(PREGAME_STAGE_MODEL_DEFS[n].fileId, path);
        stage->models[n] = ModelCreateEx(path, s_origin, PREGAME_STAGE_MODEL_DEFS[n].flags, nullptr);
    }

    float keyDir[3];
    KeyDirection(keyDir);
    stage->keyLight = GrLightCreate(0, &KEY_COLOR, KEY_INTENSITY);
    GrLightSetDirection(stage->keyLight, keyDir, false);
    GrLightSetAmbient(stage->keyLight, &KEY_AMBIENT, KEY_AMBIENT_INTENSITY);

    // PregameFrame assigns the characters' models to this zone. The scenery is not assigned to it.
    stage->zone = GrLightZoneCreate(1);
    stage->zoneLights[0] = GrLightCreateInZone(stage->zone, 0, &ZONE_A_COLOR, 0.553554f);
    GrLightSetAmbient(stage->zoneLights[0], &ZONE_A_AMBIENT, 0.503504f);
    GrLightSetDirection(stage->zoneLights[0], ZONE_A_DIR, false);
    // Repeats the key light's colour and direction for the zone, at 0.618 instead of 0.8 and with
    // no ambient part set.
    stage->zoneLights[1] = GrLightCreateInZone(stage->zone, 0, &KEY_COLOR, ZONE_B_INTENSITY);
    GrLightSetDirection(stage->zoneLights[1], keyDir, false);

    PostProcReset();
    PostProcSetBloom(0.5f, true);

    // The set's first stage point places everything; a set without one (a
    // file still loading or broken) stands at the origin.
    HModel set = stage->models[PREGAME_MODEL_SET];
    // Only an update that draws poses the action points: into a list that
    // is dropped.
    Update(set, 0, &stage->listA);
    stage->listA.Clear();
    // These defaults must be written before the search, because FirstPoint leaves its outputs
    // untouched when it returns false.
    stage->stagePoint = {0, 0, 0};
    stage->stageDir = {0, 0, 0};
    if (!FirstPoint([&](TArray<MathVec3> *p, TArray<MathVec3> *d) { ModelGetActionPoints(set, PREGAME_KEY_STAGE_POINT, p, d); },
                    &stage->stagePoint, &stage->stageDir))
        LogMsgA(2, "Pregame: the stage set has no stage point");
    const float point[3] = {stage->stagePoint.x, stage->stagePoint.y, stage->stagePoint.z};
    const float dir[3] = {stage->stageDir.x, stage->stageDir.y, stage->stageDir.z};
    ModelSetPosition(stage->models[PREGAME_MODEL_STAGE_POINT], point, dir);
}

// Fog takes the colour the frame is cleared to, so distant scenery fades into the background. Its
// range ends at 13503, well before the far plane at 48000.
void PregameStageSetAtmosphere() {
    const uint32_t fog = PREGAME_CLEAR_COLOR;
    GrDeviceSetFog(nullptr, &fog, 1190.0f, 13503.0f);
    GrDeviceSetHaze(nullptr, 4999.0f, 5000.0f);
}

// Every handle is set to null once closed, so a second call finds nothing left to close. The loops
// take references so that the null reaches the stage's own arrays.
void PregameStageDestroy(PregameStage *stage) {
    ModelSetMaterialVariant(0);
    for (HModel &model : stage->models) {
        if (model)
            HandleClose(HandleToRec(model));
        model = nullptr;
    }
    // The lights are closed before the zone they were created in.
    for (HGrLight &light : stage->zoneLights) {
        if (light)
            HandleClose(HandleToRec(light));
        light = nullptr;
    }
    if (stage->zone)
        HandleClose(HandleToRec(stage->zone));
    stage->zone = nullptr;
    if (stage->keyLight)
        HandleClose(HandleToRec(stage->keyLight));
    stage->keyLight = nullptr;
    stage->reflection = nullptr;
    stage->listA.Free();
    stage->listB.Free();
}

// The targets depend on the mode, so they are recomputed at once after a change. Composites are
// brought up to date first, so that the measurement sees the character's present body.
bool PregameSetCameraMode(PregameStage *stage, uint32_t mode, const PregameStageCast &cast) {
    if (!PregameCameraSetMode(&stage->camera, mode)) {
        LogMsgA(2, "Pregame: camera mode %u refused", mode);
        return false;
    }
    PregameUpdateCameraTargets(stage, cast, true);
    return true;
}

// Mode 0 uses a fixed offset. The other modes find how much world height the screen shows at the
// stage point, then fit the focused character into it. Apart from eye and lookAt, only camera
// targets and heights change here; PregameCameraStep moves the visible camera.
void PregameUpdateCameraTargets(PregameStage *stage, const PregameStageCast &cast, bool updateComposites) {
    PregameCamera &cam = stage->camera;
    if (cam.mode == 0) {
        cam.offset.target[0] = -50.0f;
        cam.offset.target[1] = 75.0f;
        return;
    }
    // A fixed starting offset goes in before the measuring view is computed from the targets, so
    // the result does not build on the offset left by the previous call. 35 is half of the 70
    // units assumed for an unmeasured character.
    cam.offset.target[0] = 0;
    cam.offset.target[1] = 35.0f;

    // The frame's own matrices stay as they were for the frames drawn after.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetTargetView(stage);
    float p1[3], p2[3];
    GrTransformScreenToWorld(p1, 0, -1, false);
    GrTransformScreenToWorld(p2, 0, 1, false);
    // Each matrix kind has its own stack, so the pops need not reverse the order of the pushes.
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    const MathVec3 &eye = stage->eye;
    MathVec3 d1 = {p1[0] - eye.x, p1[1] - eye.y, p1[2] - eye.z};
    MathVec3 d2 = {p2[0] - eye.x, p2[1] - eye.y, p2[2] - eye.z};
    // A degenerate projection (no frame size yet) gives no rays.
    const bool rays = (d1.x || d1.y || d1.z) && (d2.x || d2.y || d2.z);
    // Stays 0 when there are no rays, and the height offset is then computed from a span of 0.
    float span = 0;
    if (rays) {
        MathNormalize3Fast(&d1, d1);
        MathNormalize3Fast(&d2, d2);
        const float sx = p1[0] - stage->stagePoint.x, sy = p1[1] - stage->stagePoint.y;
        const float s = std::sqrt(sx * sx + sy * sy);
        // Each ray is carried on by the floor distance s to the stage point, and the two heights
        // are subtracted. With s = 200, p1 z = -40 and d1.z = 0.2 the first gives 0; with p2 z =
        // -42 and d2.z = -0.3 the second gives -102, so the span is 102.
        span = (p1[2] + s * d1.z) - (p2[2] + s * d2.z);
    }

    // With nobody in focus the camera keeps its last heights, and the offset below is computed
    // from those.
    if (CharStageModel *focused = Focused(cast)) {
        if (updateComposites)
            CompositeUpdateAll();
        float heights[2], height;
        CharStageModelMeasure(focused, heights, &height);
        PregameCameraSetHeights(&cam, height, heights);
    }
    cam.offset.target[0] = 0;
    cam.offset.target[1] = PregameCameraHeightOffset(cam, span);
}

void PregamePlaceMarker(PregameStage *stage, CharStageModel *model) {
    // FirstPoint's result can be ignored below, because these values stand when the character has
    // no usable point: 60 units above the origin, facing positive y.
    MathVec3 position = {0, 0, -60.0f}, direction = {0, 1, 0};
    FirstPoint(
        [&](TArray<MathVec3> *p, TArray<MathVec3> *d) {
            CharStageModelGetActionPoints(model, PREGAME_KEY_CHAR_POINT, p, d);
        },
        &position, &direction);
    const float pos[3] = {position.x, position.y, position.z};
    const float dir[3] = {direction.x, direction.y, direction.z};
    ModelSetPosition(stage->models[PREGAME_MODEL_MARKER], pos, dir);
}

// Places the two measured heights above the stage point and projects them through the target
// camera, so the answer does not drift during a glide.
void PregameGetCreationSpan(PregameStage *stage, CharStageModel *creation, float out[2]) {
    out[0] = out[1] = 0;
    if (!creation)
        return;
    float heights[2];
    CharStageModelMeasure(creation, heights, nullptr);
    if (heights[0] == 0 && heights[1] == 0)
        return;
    const MathVec3 &sp = stage->stagePoint;
    // Up is negative z: with the stage point at z = 4, a height of 70 gives z = -66.
    float points[2][3] = {{sp.x, sp.y, sp.z - heights[0]}, {sp.x, sp.y, sp.z - heights[1]}};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetTargetView(stage);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    float clip[2][4] = {{points[0][0], points[0][1], points[0][2], 1}, {points[1][0], points[1][1], points[1][2], 1}};
    GrTransformProjectToClip(2, clip);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    // A point at the eye's plane has no screen position.
    if (clip[0][3] == 0 || clip[1][3] == 0)
        return;
    // The perspective divide yields screen units: a clip y of 30 with w of 120 becomes 0.25.
    const float y0 = clip[0][1] / clip[0][3], y1 = clip[1][1] / clip[1][3];
    out[0] = std::fmin(y0, y1);
    out[1] = std::fmax(y0, y1);
}

// Runs before PregameStageDraw in a frame. Refitting comes before the camera step, so a new target
// starts to act in the same frame.
void PregameFrame(PregameStage *stage, float seconds, const PregameStageCast &cast) {
    if (CharStageModel *focused = Focused(cast)) {
        float heights[2], height;
        CharStageModelMeasure(focused, heights, &height);
        // Compares with the height last framed, not with the previous frame's, so slow growth adds
        // up until it passes one unit. From 70, a height of 70.6 is ignored and 71.5 refits.
        if (std::fabs(height - stage->camera.charHeight) > HEIGHT_CHANGE) {
            PregamePlaceMarker(stage, focused);
            PregameUpdateCameraTargets(stage, cast, true);
        }
    }

    // The stage-point ring is sized to the character being made.
    if (cast.creation)
        ModelSetScale(stage->models[PREGAME_MODEL_STAGE_POINT], CharStageModelGetScale(cast.creation));

    float keyDir[3];
    KeyDirection(keyDir);
    GrLightSetDirection(stage->keyLight, keyDir, false);
    GrLightSetAmbient(stage->keyLight, &KEY_AMBIENT, KEY_AMBIENT_INTENSITY);
    GrLightSetColor(stage->keyLight, &KEY_COLOR, KEY_INTENSITY);

    PregameCameraStep(&stage->camera, seconds);

    CompositeUpdateAll();
    ModelTick(seconds);
    PostProcSetBloom(0.5f, true);
    PostProcUpdate(seconds);

    stage->listA.Clear();
    for (uint32_t n = 0; n < cast.slotCount; ++n) {
        if (CharStageModel *model = cast.slots[n]) {
            // Highlights are cleared on each update, so one that should show must be set again
            // after this call.
            CharStageModelClearHighlight(model);
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            CharStageModelUpdate(model, seconds, &stage->listA);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // The list exists only to put the updated character models into the zone; PregameRender
    // gathers its own list for drawing.
    GrModelArraySetLightZone(stage->listA.Count(), stage->listA.Ptr(), stage->zone);
    stage->listA.Clear();
}

void PregameUpdateWind(PregameStage *stage, float seconds) {
    stage->windTime += seconds;
    const MathVec3 wind = PregameWindAt(stage->windTime);
    const float w[3] = {wind.x, wind.y, wind.z};
    ModelSetWind(w);
}

void PregameStageDraw(PregameStage *stage, float seconds, const PregameStageCast &cast) {
    PregameUpdateWind(stage, seconds);
    // Passing false picks the gliding values and replaces any target eye that a measurement left
    // in the stage.
    PregameComputeCamera(stage->camera, stage->stagePoint, false, &stage->eye, &stage->lookAt);
    const MathVec3 &e = stage->eye, &a = stage->lookAt;
    MathVec3 forward = {a.x - e.x, a.y - e.y, a.z - e.z};
    // The eye and the point looked at can coincide, and a zero vector has no direction to
    // normalise.
    if (forward.x || forward.y || forward.z)
        MathNormalize3Fast(&forward, forward);
    const SndVec3 listener = {e.x, e.y, e.z}, facing = {forward.x, forward.y, forward.z};
    SndSetListener(&listener, &facing);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
    PregameRender(stage, seconds, cast);
}

// Draws from the eye and lookAt already in the stage, so PregameStageDraw must compute them first.
void PregameRender(PregameStage *stage, float seconds, const PregameStageCast &cast) {
    const PregameCamera &cam = stage->camera;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetProjection(stage->frameId, cam.fov.current, PREGAME_FAR_PLANE, ProjectionType());

    HGrTexture target = PostProcGetTarget(REFLECTION_TARGET);
    // The target is asked for on each render because it can change or be absent; the texture is
    // bound again only when it differs. With a null target the reflective model is left out below.
    if (target != stage->reflection) {
        stage->reflection = target;
        ModelSetBlitTexture(stage->models[PREGAME_MODEL_REFLECTIVE], REFLECTION_SLOT, target);
    }

    const MathVec3 &e = stage->eye, &a = stage->lookAt;
    LookAt(e, a);
    MathVec3 dir = {a.x - e.x, a.y - e.y, a.z - e.z};
    if (dir.x || dir.y || dir.z)
        MathNormalize3Fast(&dir, dir);
    ModelSetView(e.x, e.y, e.z, dir.x, dir.y, dir.z);

    TArray<HGrModel> &listA = stage->listA, &listB = stage->listB;
    listA.Clear();
    listB.Clear();
    Update(stage->models[PREGAME_MODEL_SET], seconds, &listA);
    if (stage->reflection)
        Update(stage->models[PREGAME_MODEL_REFLECTIVE], seconds, &listB);
    Update(stage->models[PREGAME_MODEL_EXTRA_A], seconds, &listA);
    Update(stage->models[PREGAME_MODEL_EXTRA_B], seconds, &listA);
    Update(stage->models[ShadedFloor() ? PREGAME_MODEL_FLOOR_SHADED : PREGAME_MODEL_FLOOR_PLAIN], seconds, &listA);
    // Of the characters, only the selected one is collected, together with its ring and marker. It
    // is collected without a time step because PregameFrame has already advanced it.
    if (cast.selected) {
        Update(stage->models[PREGAME_MODEL_STAGE_POINT], seconds, &listA);
        Update(stage->models[PREGAME_MODEL_MARKER], seconds, &listA);
        CharStageModelCollect(cast.selected, &listA);
    }
    // Done while the camera's own view is still set, since the sky replaces that view below.
    GrModelArraySetFrustum(listA.Count(), listA.Ptr());
    if (listB.Count())
        GrModelArraySetFrustum(listB.Count(), listB.Ptr());

    // The sky keeps its distance: it is seen from above the origin.
    const uint32_t skyStart = listA.Count();
    Update(stage->models[PREGAME_MODEL_SKY], seconds, &listA);
    // Moves the eye over the origin but keeps the direction. An eye at (300, 400, -90) looking at
    // (0, 0, -40) becomes (0, 0, -90) looking at (-300, -400, -40); both look along (-300, -400,
    // 50).
    LookAt({0, 0, e.z}, {a.x - e.x, a.y - e.y, a.z});
    if (listA.Count() > skyStart)
        GrModelArraySetFrustum(listA.Count() - skyStart, listA.Ptr() + skyStart);

    if (GrDeviceExists())
        PostProcRenderFrame(listA.Count(), listA.Ptr(), listB.Count(), listB.Ptr(), true, PREGAME_CLEAR_COLOR);
    listA.Clear();
    listB.Clear();
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void PregameMouseDelta(PregameStage *stage, float dx, float dy, uint32_t buttonState) {
    PregameCameraMouseDelta(&stage->camera, dx, dy, buttonState);
}

// The camera is told whether the store is open, so the same wheel turn can be handled differently
// there.
void PregameMouseWheel(PregameStage *stage, int32_t delta) {
    PregameCameraWheel(&stage->camera, delta, UiGetState() == UI_STATE_STORE);
}
