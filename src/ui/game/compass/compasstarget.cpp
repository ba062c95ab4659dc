/*
 * Draws what moves on the compass dial: a dot for each agent in range, a ring round the target's
 * dot, an arrow for the controlled agent when the dial is fixed, and the quest marker. The
 * constructor builds the models once; Update then refills the dots' dynamic vertex set and
 * rewrites the other models' transforms, colours and visibility, and Paint only hands the models
 * to the frame. World points become offsets from the dial's centre in units of the dial side, are
 * rotated, and are then scaled to client units. An infinite questPoint stands for no quest marker.
 */
#include "ui/game/compass/compasstarget.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charcliquest.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/compass/compass.h"
#include "ui/game/map/maplayerobserver.h"
#include "ui/uiservices.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t FVF_DOT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr uint32_t FVF_ARROW = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t RENDER_CATEGORY = 6;
constexpr uint32_t RING_ARGB = 0xFFFFFF00;
constexpr float V_BOTTOM = 0.484375f;
constexpr float DOT_HALF = 6.0f / 256.0f;   // of the dial side
constexpr float MARK_SIZE = 16.0f / 256.0f;  // of the dial side
constexpr float ARROW_SCALE = 0.6f / 256.0f;
constexpr uint32_t LAYER_LOW = 4;
constexpr uint32_t LAYER_HIGH = 8;

struct ArrowVertex {
    float x, y, z, u, v;
};

// Closes its own texture handle once the material is made; the caller closes the material. A
// non-null texTransform names the texture transform slot that SetTextureTransform fills later.
HGrMaterial Material(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg, uint32_t sort,
                     const int32_t *texTransform) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, texTransform, MATERIAL_FLAGS, sort);
    GrTextureClose(texture);
    return material;
}

// Selects part of a picture by scaling its coordinates and then shifting them: scale 0.5 with
// shift 0.5 maps u from 0..1 to 0.5..1. The transform stack is left as it was found.
void SetTextureTransform(HGrModel model, const float translate[3], const float scale[3]) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, translate);
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

bool Fixed() {
    return PrefGetFlag(COMPASS_PREF_FIXED_DIAL) != 0;
}

}  // namespace

CCompassTarget::CCompassTarget(FrameId compassFrame, const float dialRect[4]) : frame(compassFrame) {
    questPoint[0] = questPoint[1] = INF;
    SetRect(dialRect);
    // Kept open for the object's lifetime, unlike the arrow's geoset, because Update writes new
    // dots into it.
    dotSet = GrDynasetCreate(FVF_DOT, 0);
    if (HGrMaterial m = Material(COMPASS_TARGET_FILE_DOT, 32, 7, 482, 10, nullptr)) {
        HandleRec *geometry = HandleToRec(dotSet);
        if (dotSet)
            dotModel = GrModelCreate(1, &geometry, &m, nullptr, nullptr);
        GrMaterialClose(m);
    }
    if (dotModel)
        GrModelSetCategory(dotModel, RENDER_CATEGORY);
    const int32_t slot0 = 0;
    if (HGrMaterial m = Material(COMPASS_TARGET_FILE_RING, 32, 4, 2458, 11, &slot0)) {
        // The quad has side 1, so the scale set in BuildDot is the ring's full width.
        ringModel = GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, 1, m);
        GrMaterialClose(m);
    }
    if (ringModel) {
        GrModelSetCategory(ringModel, RENDER_CATEGORY);
        GrModelSetColor(ringModel, &RING_ARGB);
        // Stays hidden until BuildDot meets the target's dot.
        GrModelSetVisible(ringModel, 0);
    }
    const uint32_t arrowFile = MissionCliIsObserver() ? COMPASS_TARGET_FILE_ARROW_OBSERVER : COMPASS_TARGET_FILE_ARROW;
    if (HGrMaterial m = Material(arrowFile, 16, 7, 402, 0, nullptr)) {
        // The arrow turns about the origin, which lies 4.5 units below the quad's middle (from
        // -11.5 to 20.5). On a dial of side 256 its width of 32 becomes 19.2 client units.
        const ArrowVertex v[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f},
                                  {16, 20.5f, 0, 0.984375f, 0.015625f},
                                  {-16, -11.5f, 0, 0.015625f, 0.984375f},
                                  {16, -11.5f, 0, 0.984375f, 0.984375f}};
        const uint16_t index[6] = {0, 1, 2, 2, 1, 3};
        HGrGeoset geoset = GrGeosetCreate(4, FVF_ARROW, v, 6, index, 0);
        if (geoset) {
            HandleRec *geometry = HandleToRec(geoset);
            arrowModel = GrModelCreate(1, &geometry, &m, nullptr, nullptr);
            HandleCloseSafe(HandleToRec(geoset));
        }
        GrMaterialClose(m);
    }
    if (arrowModel) {
        GrModelSetCategory(arrowModel, RENDER_CATEGORY);
        GrModelSetVisible(arrowModel, 0);
    }
    if (HGrMaterial m = Material(COMPASS_TARGET_FILE_QUEST, 16, 7, 2458, 11, &slot0)) {
        questModel = GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 0, 1, m);
        GrMaterialClose(m);
    }
    if (questModel) {
        GrModelSetCategory(questModel, RENDER_CATEGORY);
        GrModelSetVisible(questModel, 0);
    }
    // Picks up a quest that was active before the compass was made, without burst or sound. This
    // comes after the quest model is built because SetQuestMarker makes that model visible.
    uint32_t id = 0, mission = 0;
    AgentPoint at{};
    if (CharCliQuestGetActive(&id, &at, &mission) && (std::isfinite(at.x) || std::isfinite(at.y))) {
        const float p[2] = {at.x, at.y};
        SetQuestMarker(id, p, false);
    } else {
        HideQuestMarker();
    }
}

CCompassTarget::~CCompassTarget() {
    for (HGrModel *m : {&dotModel, &ringModel, &arrowModel, &questModel})
        HandleCloseSafe(HandleToRec(*m));
    HandleCloseSafe(HandleToRec(dotSet));
    targets.Free();
    scratch.Free();
    points.Free();
}

void CCompassTarget::SetRect(const float dialRect[4]) {
    std::copy(dialRect, dialRect + 4, rect);
}

// Hidden models are added too; whether they show is governed by the visibility that Update,
// SetQuestMarker and HideQuestMarker set.
void CCompassTarget::Paint() {
    const struct {
        HGrModel model;
        uint32_t layer;
    } order[] = {{dotModel, LAYER_LOW}, {questModel, LAYER_HIGH}, {ringModel, LAYER_LOW}, {arrowModel, LAYER_HIGH}};
    for (const auto &o : order)
        if (o.model)
            FrameContentAddModels(frame, 1, &o.model, o.layer);
}

// Appends the agents matching mask to targets and their places to points, index for index, and
// returns how many it added. Update relies on that count to find each group's run in the joined
// lists. The places leave out rect[1], which BuildDot adds.
uint32_t CCompassTarget::CollectAgents(const float c[2], const float rotation[2], uint32_t mask) {
    scratch.Clear();
    AvEnumAgents(mask, &scratch);
    // With a fixed dial the controlled agent is shown by the arrow, so it gets no dot.
    const uint32_t skip = Fixed() ? AvGetControlledAgent() : 0;
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    uint32_t added = 0;
    for (uint32_t i = 0; i < scratch.Count(); ++i) {
        const uint32_t agent = scratch[i];
        if ((skip && agent == skip) || !AvAgentExists(agent))
            continue;
        float p[2], o[2], r[2];
        AgentGetPositionXY(agent, &p[0], &p[1]);
        CompassWorldToOffset(c, p, o);
        // Written as a negated comparison so that a NaN offset is rejected as well. The test can
        // precede the rotation, which does not change the distance.
        if (!(o[0] * o[0] + o[1] * o[1] <= COMPASS_DIAL_RIM_SQ))
            continue;
        CompassRotateOffset(rotation, o, r);
        targets.Add(agent);
        points.Add({(r[0] + 0.5f) * w, (r[1] + 0.5f) * h});
        ++added;
    }
    return added;
}

// Writes the four corners of one dot and, if the agent is the target, moves the ring there and
// shows it. Should the target occur in several groups, the last dot decides the ring's place and
// style.
void CCompassTarget::BuildDot(uint32_t agent, uint32_t style, Point at, Vertex out[4]) {
    // Half the dot's side: a dial of side 128 gives 3, hence a dot 6 units wide.
    const float e = std::min(rect[2] - rect[0], rect[3] - rect[1]) * DOT_HALF;
    uint32_t argb = 0;
    AvGetAgentColor(&argb, agent, 0);
    // Halves red, green and blue and keeps alpha. The mask removes the bits that the shift carries
    // into the neighbouring channel: 0xFFC08040 becomes 0xFF604020.
    if (style & MAP_OBSERVER_STYLE_DIM)
        argb = (argb & 0xFF000000) | ((argb >> 1) & 0x7F7F7F);
    // The two dot styles lie side by side in the picture, each half of its width.
    const float u0 = style & MAP_OBSERVER_STYLE_SECOND ? 0.5f : 0.0f;
    const float x = at.x, y = at.y + rect[1];
    out[0] = {x - e, y + e, 0, argb, u0, 0};
    out[1] = {x + e, y + e, 0, argb, u0 + 0.5f, 0};
    out[2] = {x - e, y - e, 0, argb, u0, V_BOTTOM};
    out[3] = {x + e, y - e, 0, argb, u0 + 0.5f, V_BOTTOM};
    if (agent == targetAgent && ringModel) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float to[3] = {x, y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, to);
        // Three half sides make the ring one and a half times as wide as the dot: 9 units round a
        // dot of 6.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * e);
        GrModelSetTransform(ringModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        // The ring's picture has the same two halves, so the ring takes the one matching the dot's
        // style.
        const float shift[3] = {u0, 0, 0}, half[3] = {0.5f, 0.5f, 1};
        SetTextureTransform(ringModel, shift, half);
        GrModelSetVisible(ringModel, 1);
        ringShown = 1;
    }
}

// Runs once per frame with the elapsed seconds. The dots come first, then the arrow, then the
// quest marker, whose part is left early when there is no quest point.
void CCompassTarget::Update(const float c[2], const float rotation[2], const float camera[2], float seconds) {
    const uint32_t controlled = AvGetControlledAgent();
    targetAgent = MissionCliIsObserver() ? controlled : AvSelectGetTarget();
    centre[0] = c[0];
    centre[1] = c[1];
    cameraDir[0] = camera[0];
    cameraDir[1] = camera[1];
    // Hidden again each time, so the ring disappears when the target has left the dial or there is
    // none.
    ringShown = 0;
    if (ringModel)
        GrModelSetVisible(ringModel, 0);

    targets.Clear();
    points.Clear();
    // The lists are joined in table order, so dots of later groups follow those of earlier ones in
    // the vertex set.
    uint32_t counts[MAP_OBSERVER_GROUPS];
    for (uint32_t g = 0; g < MAP_OBSERVER_GROUPS; ++g)
        counts[g] = CollectAgents(c, rotation, MAP_OBSERVER_GROUP_TABLE[g].mask);
    // Indices are 16 bits wide.
    const uint32_t n = std::min(targets.Count(), uint32_t(MAP_OBSERVER_AGENT_LIMIT));
    if (dotSet) {
        auto *vertex = static_cast<Vertex *>(GrDynasetLockVertices(dotSet, n * 4));
        Vertex *v = vertex;
        uint32_t at = 0;
        // The index at runs over all the groups' agents, while v advances only for those below the
        // limit; agents past n are dropped, and the writes stay within the n * 4 vertices locked.
        for (uint32_t g = 0; g < MAP_OBSERVER_GROUPS && vertex; ++g)
            for (uint32_t i = 0; i < counts[g]; ++i, ++at)
                if (at < n) {
                    BuildDot(targets[at], MAP_OBSERVER_GROUP_TABLE[g].style, points[at], v);
                    v += 4;
                }
        const float lo[3] = {0, 0, 0}, hi[3] = {256, 256, 256};
        GrDynasetUnlockVertices(dotSet, lo, hi);
        uint16_t *index = GrDynasetLockIndices(dotSet, n * 6);
        for (uint32_t k = 0; index && k < n; ++k) {
            const uint16_t b = uint16_t(4 * k);
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1),
                                      uint16_t(b + 3)};
            std::copy(quad, quad + 6, index + 6 * k);
        }
        GrDynasetUnlockIndices(dotSet);
    }

    const float w = rect[2] - rect[0], h = rect[3] - rect[1], d = std::min(w, h);
    arrowShown = 0;
    if (Fixed() && controlled) {
        float p[2], o[2], r[2];
        AgentGetPositionXY(controlled, &p[0], &p[1]);
        CompassWorldToOffset(c, p, o);
        CompassRotateOffset(rotation, o, r);
        if (arrowModel) {
            // The rows turn the arrow's up direction (0, 1) onto the camera direction: camera (0,
            // 1) leaves it upright and (1, 0) points it right. The direction must have length 1,
            // or the arrow would change size with it.
            const float cx = camera[0], cy = camera[1];
            const float row0[4] = {cy, cx, 0, 0}, row1[4] = {-cx, cy, 0, 0}, row2[4] = {0, 0, 1, 0};
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            const float to[3] = {(r[0] + 0.5f) * w, (r[1] + 0.5f) * h + rect[1], 0};
            GrTransformTranslate(GR_TRANSFORM_WORLD, to);
            GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, d * ARROW_SCALE);
            GrModelSetTransform(arrowModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetVisible(arrowModel, 1);
        }
        arrowShown = 1;
    } else if (arrowModel) {
        GrModelSetVisible(arrowModel, 0);
    }

    if (!std::isfinite(questPoint[0]) && !std::isfinite(questPoint[1]))
        return;
    // One turn takes 16 seconds. A single correction brings phase back into range for steps of up
    // to 16 seconds, and the whole multiples 8 and 12 used below keep the pulses free of a jump
    // when it wraps.
    phase -= seconds * 0.0625f * TWO_PI;
    if (phase < 0)
        phase += TWO_PI;
    float o[2], r[2];
    CompassWorldToOffset(c, questPoint, o);
    CompassRotateOffset(rotation, o, r);
    // Taken before the offset is pulled in to the rim, which changes its length but not its
    // direction.
    float angle = std::atan2(r[1], r[0]);
    const float r2 = o[0] * o[0] + o[1] * o[1];
    // A point with just one finite coordinate passes the first test but has no usable distance.
    if (!std::isfinite(r2))
        return;
    float f;
    float shift[3] = {0, 0, 0};
    const float half[3] = {0.5f, 1, 1};
    // Beyond the rim the marker is pinned to it: an offset of twice the rim's radius is halved. It
    // then uses the right half of the picture, is opaque, keeps to its bearing without spinning,
    // and pulses between 1.4 and 1.6 times its size.
    if (r2 > COMPASS_DIAL_RIM_SQ) {
        shift[0] = 0.5f;
        const float g = std::sqrt(r2);
        o[0] = o[0] * COMPASS_DIAL_RIM / g;
        o[1] = o[1] * COMPASS_DIAL_RIM / g;
        questArgb = 0xFFFFFFFF;
        f = 1.5f + 0.1f * std::sin(12 * phase);
        questOnRim = 1;
    } else {
        const float g = std::sqrt(r2);
        // Fades out towards the dial's centre: halfway to the fade distance alpha is floor(127.5)
        // = 127, and at the centre 0.
        const uint32_t alpha = g >= COMPASS_QUEST_FADE ? 255 : uint32_t(std::floor(g * 255 / COMPASS_QUEST_FADE));
        questArgb = alpha << 24 | 0xFFFFFF;
        angle += phase;
        f = 1 + 0.2f * std::sin(8 * phase);
        questOnRim = 0;
    }
    // Rotated a second time because the rim case has changed the offset.
    CompassRotateOffset(rotation, o, r);
    questAt[0] = (r[0] + 0.5f) * d;
    questAt[1] = (r[1] + 0.5f) * d + rect[1];
    questScale = f;
    questAngle = angle;
    questShown = 1;
    if (questModel) {
        SetTextureTransform(questModel, shift, half);
        GrModelSetColor(questModel, &questArgb);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float to[3] = {questAt[0], questAt[1], 0}, axis[3] = {0, 0, -1};
        GrTransformTranslate(GR_TRANSFORM_WORLD, to);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, f * d * MARK_SIZE);
        GrTransformRotate(GR_TRANSFORM_WORLD, angle, axis);
        GrModelSetTransform(questModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    // Keeps a running burst centred on the marker while the dial moves or turns beneath it; its
    // position is its corner, hence the half size.
    if (const FrameId burst = FrameGetChild(frame, COMPASS_CHILD_BURST))
        FrameMoveTo(burst, {questAt[0] - COMPASS_BURST_SIZE / 2, questAt[1] - COMPASS_BURST_SIZE / 2});
}

// Only stores the point and shows the model; the place on the dial is worked out by the next
// Update. Without withBurst, a burst already running goes on and follows the new point.
void CCompassTarget::SetQuestMarker(uint32_t id, const float point[2], bool withBurst) {
    questId = id;
    questPoint[0] = point[0];
    questPoint[1] = point[1];
    if (questModel)
        GrModelSetVisible(questModel, 1);
    if (!withBurst)
        return;
    // The burst has a fixed child id, so the old one goes before a new one is created; a quick
    // second call restarts the effect.
    if (const FrameId old = FrameGetChild(frame, COMPASS_CHILD_BURST))
        FrameDestroy(old);
    // The word is cleared first because the float fills only its first four bytes.
    uintptr_t size = 0;
    const float base = COMPASS_BURST_SIZE;
    std::memcpy(&size, &base, sizeof(base));
    if (const FrameId burst = FrameCreate(frame, 0, COMPASS_CHILD_BURST, CompassQuestEffectProc, size, nullptr)) {
        FrameSetLayer(burst, 1);
        FrameSetRect(burst, {0, 0}, {COMPASS_BURST_SIZE, COMPASS_BURST_SIZE});
    }
    char16_t path[3];
    BuildArchiveFilePath(COMPASS_TARGET_SOUND_BURST, path);
    UiPlaySound(path, 0);
}

void CCompassTarget::HideQuestMarker() {
    // Makes Update stop before the quest part, so nothing would move a running burst any more; it
    // is therefore destroyed here too.
    questPoint[0] = questPoint[1] = INF;
    questShown = 0;
    if (questModel)
        GrModelSetVisible(questModel, 0);
    if (const FrameId burst = FrameGetChild(frame, COMPASS_CHILD_BURST))
        FrameDestroy(burst);
}
