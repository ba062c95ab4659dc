/*
 * Draws a ground shadow under each model, either as a texture rendered from the light's direction
 * or as a shared dark disc. The few textures go to the shadows nearest a focus point, and a
 * primary shadow comes first. ShadowInit prepares the light, the disc and the texture groups,
 * ShadowCreate adds a shadow, and ShadowUpdate fades, colours, places and renders it.
 * ShadowRankAll starts fading out shadows whose group should change; ShadowCompleteTransitions
 * later swaps their textures and fades them back in. Group, ranking and transition lists are
 * shared by the whole file, so each change of group must keep them in step.
 */
#include "agentview/avshadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "pref/print.h"

namespace {

constexpr uint32_t CAPS_RENDER_TO_TEXTURE = 0x80000;
constexpr float ELEVATION_MIN = 0.69813174f;  // 40 degrees
constexpr float ELEVATION_MAX = 1.4835298f;   // 85 degrees
constexpr float BOUNDS_MARGIN = 10.0f;
// Half of PROJECT_DEPTH, so the shadowed model sits in the middle of the projection's depth.
constexpr float PROJECT_DISTANCE = 12500.0f;
constexpr float PROJECT_DEPTH = 25000.0f;
constexpr float FOG_START = 0.0009765625f;
constexpr float FOG_END = 1.0009766f;
constexpr uint32_t FOG_COLOUR = 0xFFFFFFFF;
constexpr uint32_t TARGET_CLEAR = 0x00000000;
// Keeps a full-strength shadow visible in black ambient light: 255 - 0.75 * 255 = 63.75, rounded
// to 64.
constexpr float DARKNESS_MAX = 0.75f;
constexpr uint32_t SCRATCH_MODELS = 6;

struct ShadowGroupDef {
    uint32_t count;
    uint32_t width, height;
};

// Groups by shadow detail: 0 and 1 none (blobs only).
constexpr ShadowGroupDef s_groups2[] = {{1, 128, 128}};
constexpr ShadowGroupDef s_groups3[] = {{9, 128, 128}};
constexpr ShadowGroupDef s_groups4[] = {{32, 256, 256}};

// Owns its overlay and borrows a texture through group and index, both -1 for a disc. The s_ranked
// and s_transitions lists hold plain pointers to it, so the destructor must take it out of both.
struct ShadowObject : CHandleObject {
    ~ShadowObject() override;

    // These only grow. A half size of 30 is stored as 40 with the margin; 38 then leaves it alone
    // and 41 raises it to 51, so the projection does not change with every small movement of the
    // model.
    float halfSize = 0, height = 0;  // bounds of the shadowed model
    // The fade runs from 0 hidden to 1 full. The rate is subtracted per second: positive fades
    // out, negative fades in, and 0 holds.
    float fade = 1.0f, fadeRate = 0;
    HMapOverlay overlay = nullptr;
    float position[3] = {};
    float rankKey = 0;
    bool needsBlob = false;
    int32_t group = -1;
    int32_t index = -1;
    // A value of -1 can mean a disc as the target or no target at all; inTransition tells the two
    // apart while a fade-out runs.
    int32_t targetGroup = -1;
    bool inTransition = false;
    bool primary = false;
    bool large = false;
    bool ranked = false;
    float blobSize = 0;
    float limit = 0;
    uint8_t colour[4] = {};
    MapRect groundRect{};  // of the overlay showing the target, once fitted
};

struct ShadowLight {
    float elevation = ELEVATION_MAX;
    float factors[3] = {};  // cos e, sin e, cos e / sin e
};

// The free indices count from 0 within the group, and first turns them into positions in
// s_textures. The users count also includes shadows still fading towards the group, so it can run
// ahead of the textures taken.
struct ShadowGroupState {
    std::vector<uint32_t> freeIndices;
    uint32_t users = 0;
    uint32_t first = 0;  // of its textures in s_textures
};

const ShadowGroupDef *s_defs = nullptr;
uint32_t s_defCount = 0;
std::vector<ShadowGroupState> s_groupState;
std::vector<HGrTexture> s_textures;
std::vector<ShadowObject *> s_ranked;
std::vector<ShadowObject *> s_transitions;
HGrTexture s_blobTexture = nullptr;
ShadowLight s_light;
// Kept across ShadowShutdown, so the next ShadowInit builds the same groups again.
uint32_t s_detail = 0;
bool s_enabled = false;

ShadowObject *s_Get(HShadow shadow) {
    auto *s = HandleGetObjectT<ShadowObject>(shadow, 0);
    ASSERTMSG(s, "shadow");
    return s;
}

bool s_CanRenderToTexture() {
    return GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TO_TEXTURE);
}

// Returns null for a disc, whose group and index are negative, so callers can pass both without
// checking them first.
HGrTexture s_GroupTexture(int32_t group, int32_t index) {
    if (group < 0 || index < 0 || uint32_t(group) >= s_groupState.size())
        return nullptr;
    const uint32_t i = s_groupState[size_t(group)].first + uint32_t(index);
    return i < s_textures.size() ? s_textures[i] : nullptr;
}

// A dark disc filling the texture, with a clear rim of one texel: the ground
// overlay clamps its texture, so the rim is what it shows beyond the disc.
HGrTexture s_MakeBlobTexture() {
    uint32_t *palette = nullptr;
    const uint32_t n = SHADOW_BLOB_TEXELS;
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{n, n}, 1, &palette);
    auto *texels = static_cast<uint32_t *>(bits[0]);
    const float half = n / 2.0f;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const float dx = (float(x) + 0.5f - half) / half, dy = (float(y) + 0.5f - half) / half;
            // Distance is scaled so that the texture edge lies at 1 and one texel is 1 / half.
            // With 64 texels the limit would be 1 - 1 / 32 = 0.96875, while the outermost centre
            // lies at 0.984 and stays clear.
            const float r = std::sqrt(dx * dx + dy * dy);
            texels[y * n + x] = r <= 1.0f - 1.0f / half ? 0xFF000000u : 0;
        }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{n, n}, 1, 0);
    GrImageFree(bits);
    return texture;
}

// Runs from ShadowInit, so the light keeps its angle until the next initialisation. Without a map
// the elevation is 85 degrees.
void s_ReadLight() {
    float e = ELEVATION_MAX;
    if (MapIsLoaded()) {
        EnvLightColors colours{};
        MapGetLightColors(MAP_LIGHT_COLORS_CURRENT, &colours);
        e = colours.sunAngle;
    }
    // Written as a negated test so that a NaN angle also becomes the minimum. The lower bound
    // keeps sin e well away from 0, which matters because s_FitOverlay divides by it.
    if (!(e >= ELEVATION_MIN))
        e = ELEVATION_MIN;
    e = std::min(e, ELEVATION_MAX);
    s_light.elevation = e;
    s_light.factors[0] = std::cos(e);
    s_light.factors[1] = std::sin(e);
    s_light.factors[2] = s_light.factors[0] / s_light.factors[1];
}

void s_ShowTexture(ShadowObject *s, HGrTexture texture) {
    if (s->overlay && texture)
        MapOverlaySetLayerTexture(s->overlay, 0, texture);
}

// Reuses an existing overlay by giving it a radius and the disc texture, and creates a circle only
// when there is none.
void s_BuildBlob(ShadowObject *s) {
    s->needsBlob = false;
    s->groundRect = MapRect{};  // a disc now: fitted again as a target
    if (!MapIsLoaded() || !s_blobTexture)
        return;
    if (!s->overlay) {
        const uint32_t flags = MAP_OVERLAY_TEXOP_ALT;
        s->overlay = MapOverlayCreateCircle(s->blobSize, 1, &s_blobTexture, &flags);
    } else {
        MapOverlaySetRadius(s->overlay, s->blobSize);
        MapOverlaySetLayerTexture(s->overlay, 0, s_blobTexture);
    }
}

// Uses s->group to find the list, so call it before changing the group. Setting index to -1 makes
// a second call do nothing. The group's user count is left to s_LeaveGroup.
void s_GiveBackIndex(ShadowObject *s) {
    if (s->group < 0 || s->index < 0)
        return;
    ASSERTMSG(uint32_t(s->group) < s_groupState.size(), "group < m_freeIndices.Count()");
    ShadowGroupState &g = s_groupState[size_t(s->group)];
    ASSERTMSG(uint32_t(s->index) < s_textures.size(), "index < m_texture.Count()");
    g.freeIndices.push_back(uint32_t(s->index));
    s->index = -1;
}

// Sets only the index; the caller sets s->group and counts the user. A negative group means a disc
// and takes nothing.
void s_TakeIndex(ShadowObject *s, int32_t group) {
    if (group < 0)
        return;
    ShadowGroupState &g = s_groupState[size_t(group)];
    ASSERTMSG(!g.freeIndices.empty(), "m_freeIndices[group].Count()");
    s->index = int32_t(g.freeIndices.back());
    g.freeIndices.pop_back();
}

void s_LeaveGroup(ShadowObject *s) {
    // The users test stops the unsigned count from wrapping below 0.
    if (s->group >= 0 && uint32_t(s->group) < s_groupState.size() && s_groupState[size_t(s->group)].users)
        --s_groupState[size_t(s->group)].users;
}

void s_FreeGroups() {
    for (HGrTexture t : s_textures)
        HandleCloseSafe(HandleToRec(t));
    s_textures.clear();
    s_groupState.clear();
}

// Replaces all texture groups. Nothing happens when the device cannot render to textures or the
// same layout is already in place. Every ranked shadow becomes a disc and waits for a later
// ranking to receive one of the new textures.
void s_Reconfigure(uint32_t count, const ShadowGroupDef *defs) {
    if (!s_CanRenderToTexture() || (count == s_defCount && defs == s_defs && s_groupState.size() == count))
        return;
    // Must come before s_FreeGroups: indices go back into lists that still exist, and the shadows
    // let go of their textures before these are closed. Large shadows are not in s_ranked, but
    // they never hold a texture.
    for (ShadowObject *s : s_ranked) {
        s_GiveBackIndex(s);
        s->group = -1;
        s->targetGroup = -1;
        s->inTransition = false;
        s->needsBlob = true;
        s_BuildBlob(s);
    }
    s_transitions.clear();
    s_FreeGroups();
    s_defs = defs;
    s_defCount = count;
    s_groupState.resize(count);
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ShadowGroupState &g = s_groupState[i];
        g.first = total;
        g.users = 0;
        // Taken from the back: the first texture goes first.
        for (uint32_t k = defs[i].count; k-- > 0;)
            g.freeIndices.push_back(k);
        for (uint32_t k = 0; k < defs[i].count; ++k)
            s_textures.push_back(GrTextureCreateRenderTarget(Coord2u{defs[i].width, defs[i].height}, true));
        total += defs[i].count;
    }
    if (!s_textures.empty())
        GrDevicePreloadTextures(nullptr, uint32_t(s_textures.size()), s_textures.data());
}

void s_ApplyDetail() {
    switch (s_detail) {
        case 0:
        case 1:
            s_Reconfigure(0, nullptr);
            break;
        case 2:
            s_Reconfigure(1, s_groups2);
            break;
        case 3:
            s_Reconfigure(1, s_groups3);
            break;
        case 4:
            s_Reconfigure(1, s_groups4);
            break;
        default:
            ERRFATAL("No valid case for switch variable 'value'");
    }
}

// Counts the shadow in the target group at once, while it keeps its old group and texture until
// ShadowCompleteTransitions. During the fade it is therefore a user of both.
void s_StartTransition(ShadowObject *s, int32_t target) {
    ASSERTMSG(!s->inTransition, "m_inProximityTransition == false");
    s_transitions.push_back(s);
    if (target >= 0)
        ++s_groupState[size_t(target)].users;
    s->inTransition = true;
    s->fade = 1.0f;
    s->fadeRate = SHADOW_CROSSFADE_RATE;
    s->targetGroup = target;
}

void s_Sort(const MathVec3 &focus) {
    ASSERTMSG(!s_ranked.empty(), "count != 0");
    for (ShadowObject *s : s_ranked) {
        const float dx = s->position[0] - focus.x, dy = s->position[1] - focus.y, dz = s->position[2] - focus.z;
        // The added 0.0001 keeps every other key above the primary's 0, even for a shadow exactly
        // at the focus. An offset of (3, 4, 0) gives 25.0001.
        s->rankKey = s->primary ? 0 : dx * dx + dy * dy + dz * dz + 0.0001f;
    }
    // A stable sort keeps equally distant shadows in their previous order, so they do not trade
    // textures from one ranking to the next.
    std::stable_sort(s_ranked.begin(), s_ranked.end(),
                     [](const ShadowObject *a, const ShadowObject *b) { return a->rankKey < b->rankKey; });
}

// Which group each ranked shadow belongs to now (-1 blob), in ranked order.
std::vector<int32_t> s_Assign() {
    std::vector<int32_t> groups(s_ranked.size(), -1);
    size_t next = 0;
    for (uint32_t g = 0; g < s_groupState.size() && next < groups.size(); ++g)
        for (uint32_t k = 0; k < s_defs[g].count && next < groups.size(); ++k)
            groups[next++] = int32_t(g);
    return groups;
}

// Applies a new order without any fade, for a primary shadow that has just been created. Like
// ShadowCompleteTransitions, it frees textures in one pass and takes them in a second.
void s_RankImmediate(const MathVec3 &focus) {
    if (s_ranked.empty())
        return;
    // A ranking at once supersedes the cross-fades under way: their targets
    // come from the old order and, taken later, would overfill a group.
    for (ShadowObject *s : s_transitions) {
        if (s->targetGroup >= 0 && uint32_t(s->targetGroup) < s_groupState.size() &&
            s_groupState[size_t(s->targetGroup)].users)
            --s_groupState[size_t(s->targetGroup)].users;
        s->targetGroup = -1;
        s->inTransition = false;
        s->fade = 1.0f;
        s->fadeRate = 0;
    }
    s_transitions.clear();
    s_Sort(focus);
    const std::vector<int32_t> groups = s_Assign();
    std::vector<ShadowObject *> changed;
    for (size_t i = 0; i < s_ranked.size(); ++i) {
        ShadowObject *s = s_ranked[i];
        if (s->group == groups[i])
            continue;
        s_GiveBackIndex(s);
        s_LeaveGroup(s);
        if (s->group == -1)
            s->needsBlob = true;
        s->group = groups[i];
        if (s->group >= 0)
            ++s_groupState[size_t(s->group)].users;
        changed.push_back(s);
    }
    // Starts only after every changed shadow has given its index back. With a single texture
    // passing from one shadow to another, taking it in the same pass could find the free list
    // empty.
    for (ShadowObject *s : changed) {
        s_TakeIndex(s, s->group);
        if (s->group >= 0) {
            s->needsBlob = false;
            s_ShowTexture(s, s_GroupTexture(s->group, s->index));
        } else {
            s->needsBlob = true;
            s_BuildBlob(s);
        }
    }
}

// Falls back to the world origin when the agent id is 0 or no view is found.
MathVec3 s_FocusPoint(uint32_t focusAgent) {
    if (CAgentView *view = focusAgent ? ManagerFindAgent(focusAgent) : nullptr)
        return MathVec3{view->m_position[0], view->m_position[1], view->m_position[2]};
    return MathVec3{0, 0, 0};
}

// Decides the first look of a new shadow: size class, disc size, and a group texture or the disc.
// Without a model all bounds stay 0.
void s_FirstSetup(ShadowObject *s, HModel model) {
    s->fade = 1.0f;
    s->targetGroup = -1;
    s->inTransition = false;
    float radius = 0, top = 0, bottom = 0;
    float blobRadius = 0, blobTop = 0, blobBottom = 0;
    float scale = 1.0f;
    if (model) {
        ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
        ModelGetBoundingCylinder(model, 1, &blobRadius, &blobTop, &blobBottom);
        scale = ModelGetScale(model);
    }
    // Sizes are compared after scaling, and either a wide or a tall model counts as large.
    s->large = scale * radius >= SHADOW_LARGE_WIDTH || scale * (top - bottom) >= SHADOW_LARGE_HEIGHT;
    // Three quarters of the scaled radius, then the cap: a radius of 40 at scale 1 asks for 30.
    s->blobSize = std::min(scale * blobRadius * 0.75f, SHADOW_BLOB_SIZE_MAX);
    s->group = -1;
    if (!s->large)
        for (uint32_t g = 0; g < s_groupState.size(); ++g)
            if (s_groupState[g].users < s_groupState[g].freeIndices.size()) {
                s->group = int32_t(g);
                ++s_groupState[g].users;
                s_TakeIndex(s, s->group);
                break;
            }
    if (s->group < 0) {
        s->needsBlob = true;
        s_BuildBlob(s);
    } else {
        // The ground shows the group texture once the shadow is placed.
        if (MapIsLoaded()) {
            const uint32_t flags = MAP_OVERLAY_TEXOP_ALT;
            HGrTexture texture = s_GroupTexture(s->group, s->index);
            // Provisional size, replaced by s_FitOverlay at the first render. The minimum of 1
            // keeps the rectangle from collapsing when there is no model.
            const float half = std::max(scale * radius, 1.0f);
            s->overlay = MapOverlayCreateRect(MapRect{-half, -half, half, half}, 1, &texture, &flags);
        }
    }
    // Large shadows stay out of the ranking, so they keep the disc for good and never take a
    // texture.
    if (!s->large) {
        s->ranked = true;
        s_ranked.push_back(s);
    }
}

// The ground shows the target along the light: the light's view keeps y and
// takes x' = x sin e - dz cos e (dz from the bounds' middle, z down), so
// on the ground (dz = height / 2) its square of 2 x extent stretches by
// 1 / sin e along x and moves down-light by (height / 2) cos e / sin e.
void s_FitOverlay(ShadowObject *s, float extent) {
    if (!s->overlay)
        return;
    const float *f = s_light.factors;
    const float shift = s->height / 2 * f[0];
    const MapRect rect{(shift - extent) / f[1], -extent, (shift + extent) / f[1], extent};
    // The rectangle changes only when the bounds or the light do, so an unchanged one is not sent
    // to the map again.
    if (rect.x0 == s->groundRect.x0 && rect.y0 == s->groundRect.y0 && rect.x1 == s->groundRect.x1 &&
        rect.y1 == s->groundRect.y1)
        return;
    s->groundRect = rect;
    MapOverlaySetRect(s->overlay, rect);
}

// The shadow's own texture: the model seen from the light, white on clear.
void s_RenderProjected(ShadowObject *s, HModel model, float seconds, float speed) {
    HGrTexture texture = s_GroupTexture(s->group, s->index);
    if (!texture || !model || !GrDeviceExists())
        return;
    TArray<HGrModel> scratch;
    ModelUpdate(model, seconds * speed, &scratch, 0);
    const uint32_t count = std::min(scratch.Count(), SCRATCH_MODELS);
    float radius = 0, top = 0, bottom = 0;
    ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
    const float scale = ModelGetScale(model);
    const float half = std::min(scale * radius, SHADOW_LARGE_WIDTH);
    const float height = std::min(scale * (top - bottom), SHADOW_LARGE_HEIGHT);
    if (half > s->halfSize)
        s->halfSize = half + BOUNDS_MARGIN;
    if (height > s->height)
        s->height = height + BOUNDS_MARGIN;
    const float *f = s_light.factors;
    // Light travels along +x and down (+z); the camera sits up the light.
    const float centre[3] = {s->position[0], s->position[1], s->position[2] - s->height / 2};
    const float eye[3] = {centre[0] - PROJECT_DISTANCE * f[0], centre[1], centre[2] - PROJECT_DISTANCE * f[1]};
    // The light has no y component, so this vector is always at right angles to the view direction
    // and the look-at stays well defined.
    const float up[3] = {0, 1, 0};
    // Leaves room for the body's height as seen along the slanted light. A half size of 40 and a
    // height of 100 at cos e = 0.6 give 100. The same extent goes to the projection and to
    // s_FitOverlay, so the texture lands on the ground at the right scale.
    const float extent = s->halfSize + s->height * f[0];
    const float rect[4] = {-extent, -extent, extent, extent};
    s_FitOverlay(s, extent);
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, &FOG_COLOUR, FOG_START, FOG_END);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, PROJECT_DEPTH);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, centre, up);
    // What the frame drew so far goes first: a target switch needs the
    // sub-frame closed.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, false);
    GrDeviceClear(nullptr, 1, &TARGET_CLEAR);
    if (count) {
        GrModelArraySetFrustum(count, scratch.Ptr());
        GrDeviceRenderModels(nullptr, count, scratch.Ptr(), 0);
    }
    // Sends out the model's draws while the texture is still the target; the transforms and fog
    // pushed above are then restored.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrDevicePopFog(nullptr);
    scratch.Free();
}

}  // namespace

// Gives back what the shadow still holds. The index and the user count both depend on group, which
// must be unchanged until then. The size checks matter because the groups may already be gone when
// a handle outlives ShadowShutdown.
ShadowObject::~ShadowObject() {
    HandleCloseSafe(HandleToRec(overlay));
    overlay = nullptr;
    s_GiveBackIndex(this);
    if (ranked) {
        s_LeaveGroup(this);
        s_ranked.erase(std::remove(s_ranked.begin(), s_ranked.end(), this), s_ranked.end());
    }
    if (inTransition && targetGroup >= 0 && uint32_t(targetGroup) < s_groupState.size() &&
        s_groupState[size_t(targetGroup)].users)
        --s_groupState[size_t(targetGroup)].users;
    s_transitions.erase(std::remove(s_transitions.begin(), s_transitions.end(), this), s_transitions.end());
    ASSERTMSG(!m_refCount, "!m_refCount");
}

float ShadowGetDistanceMax() {
    return PrefGetEnumChoice(SHADOW_PREF_ENUM) == 4 ? SHADOW_DISTANCE_FAR : SHADOW_DISTANCE_NEAR;
}

// The disc texture must exist before s_ApplyDetail, which can turn ranked shadows into discs.
// Clearing s_defs and s_defCount makes the stored detail count as a new layout.
void ShadowInit() {
    s_ReadLight();
    if (!s_blobTexture)
        s_blobTexture = s_MakeBlobTexture();
    s_enabled = true;
    s_defs = nullptr;
    s_defCount = 0;
    s_ApplyDetail();
}

// Detaches the shadows but does not destroy them: their handles still belong to the callers.
// Indices go back before s_FreeGroups drops the lists, and clearing ranked keeps the destructor
// from touching the group counts later.
void ShadowShutdown() {
    s_transitions.clear();
    for (ShadowObject *s : s_ranked) {
        s_GiveBackIndex(s);
        s->group = -1;
        s->ranked = false;
    }
    s_ranked.clear();
    s_FreeGroups();
    s_defs = nullptr;
    s_defCount = 0;
    HandleCloseSafe(HandleToRec(s_blobTexture));
    s_blobTexture = nullptr;
    s_enabled = false;
}

// Before ShadowInit the value is only stored; ShadowInit applies it.
void ShadowSetDetail(uint32_t value) {
    if (value == s_detail)
        return;
    ASSERTMSG(value <= SHADOW_DETAIL_MAX, "No valid case for switch variable 'value'");
    s_detail = value;
    if (s_enabled)
        s_ApplyDetail();
}

uint32_t ShadowGetDetail() {
    return s_detail;
}

// The caller owns the returned handle and gives it up through ShadowRelease. A primary shadow
// triggers an immediate ranking around its own position, so it need not wait for a cross-fade.
HShadow ShadowCreate(HModel model, const float position[3], bool primary) {
    auto *s = new ShadowObject;
    s->primary = primary;
    for (int i = 0; i < 3; ++i)
        s->position[i] = position[i];
    s_FirstSetup(s, model);
    HShadow handle = HandleFromRec<HShadow>(HandleCreate(s, "HShadow", 0, nullptr, nullptr));
    if (primary)
        s_RankImmediate(MathVec3{position[0], position[1], position[2]});
    return handle;
}

// Returns true only when the shadow used a group texture, and false for a disc or an invisible
// shadow. Position, fade and colour are brought up to date in each case.
bool ShadowUpdate(HShadow shadow, HModel model, const float position[3], uint32_t plane, float seconds, float speed,
                  float distance) {
    ShadowObject *s = s_Get(shadow);
    for (int i = 0; i < 3; ++i)
        s->position[i] = position[i];
    float limit = 1.0f;
    if (distance > SHADOW_FADE_START) {
        const float far = ShadowGetDistanceMax();
        // Falls from 1 at SHADOW_FADE_START to 0 at the maximum distance, with 0.5 halfway. Beyond
        // that it goes negative, which later counts as invisible.
        limit = (far - distance) / (far - SHADOW_FADE_START);
    }
    if (s->fadeRate != 0) {
        // At a rate of 2 a step of 0.1 seconds takes the fade from 1 to 0.8. Reaching an end sets
        // the rate to 0, and this clears inTransition below, the sign ShadowCompleteTransitions
        // waits for.
        s->fade = std::clamp(s->fade - s->fadeRate * seconds, 0.0f, 1.0f);
        if (s->fade == 0 || s->fade == 1)
            s->fadeRate = 0;
    }
    limit = std::min(limit, s->fade);
    if (s->inTransition && s->fadeRate == 0)
        s->inTransition = false;
    s->limit = limit;

    // Colour from the ambient light; our maps carry no separate shadow
    // colour or bias: white and 0.
    float l = 255.0f;
    if (MapIsLoaded()) {
        EnvLightColors colours{};
        MapGetLightColors(MAP_LIGHT_COLORS_CURRENT, &colours);
        const uint8_t *a = colours.ambientColor;  // b, g, r
        // The weights add up to 1, so white ambient light at intensity 1 gives 255.
        l = (0.71516f * a[1] + 0.212671f * a[2] + 0.072169f * a[0]) * colours.ambientIntensity;
    }
    const float darkness = std::min(1.0f - l / 255.0f, DARKNESS_MAX);
    // Brighter ambient light makes a stronger shadow: 255 gives 255 and 0 gives 63.75 at full
    // limit. An intensity above 1 can push the result past 255, hence the clamp below.
    const float shade = std::max(limit, 0.0f) * (255.0f - darkness * 255.0f);
    const uint8_t c = uint8_t(std::clamp(std::lround(shade), 0l, 255l));
    // Our ground overlays blend by alpha: the strength darkens the ground
    // through the overlay's alpha over black.
    s->colour[0] = s->colour[1] = s->colour[2] = c;
    s->colour[3] = 255;
    if (s->overlay) {
        const uint8_t overlayColour[4] = {0, 0, 0, c};
        MapOverlaySetColor(s->overlay, overlayColour);
    }
    // Comes after the colour is set, so a hidden shadow's overlay already has alpha 0. The model
    // is neither advanced nor rendered here in that case.
    if (!(limit > 0))
        return false;
    if (s->group >= 0 && s->index >= 0) {
        if (s->overlay) {
            // No rotation: the fitted rectangle is already aligned with the light, which travels
            // along x.
            const float sine = 0, cosine = 1;
            MapOverlaySetPosition(s->overlay, MapPathPoint{position[0], position[1], plane, 0}, sine, cosine);
        }
        s_RenderProjected(s, model, seconds, speed);
        return true;
    }
    if (s->needsBlob)
        s_BuildBlob(s);
    if (s->overlay)
        MapOverlaySetPosition(s->overlay, MapPathPoint{position[0], position[1], plane, 0}, 0, 1);
    return false;
}

void ShadowRelease(HShadow *shadow) {
    if (*shadow)
        HandleClose(HandleToRec(*shadow));
    *shadow = nullptr;
}

// Starts a fade from full to nothing over the given time: 0.5 seconds gives a rate of 2. Zero
// seconds means no fade, and the shadow stays at full strength.
void ShadowSetFade(HShadow shadow, float seconds) {
    ShadowObject *s = s_Get(shadow);
    s->fade = 1.0f;
    s->fadeRate = seconds == 0 ? 0 : 1.0f / seconds;
}

// Only starts fade-outs; groups and textures stay as they are until ShadowCompleteTransitions. It
// does nothing while a batch is pending, so all targets in the list come from the same order.
void ShadowRankAll(uint32_t focusAgent) {
    if (s_ranked.empty() || !s_transitions.empty())
        return;
    ASSERTMSG(s_transitions.empty(), "s_transitionArray.Count() == 0");
    s_Sort(s_FocusPoint(focusAgent));
    const std::vector<int32_t> groups = s_Assign();
    for (size_t i = 0; i < s_ranked.size(); ++i) {
        ShadowObject *s = s_ranked[i];
        if (s->group != groups[i])
            s_StartTransition(s, groups[i]);
    }
}

void ShadowCompleteTransitions() {
    // Testing the first entry stands for the whole batch, because ShadowRankAll starts all of them
    // together at the same rate.
    if (s_transitions.empty() || s_transitions.front()->inTransition)
        return;
    // All old textures are returned before any is taken, so two shadows can exchange places even
    // when the group has no spare texture.
    for (ShadowObject *s : s_transitions) {
        s_GiveBackIndex(s);
        s_LeaveGroup(s);
        s->needsBlob = true;
    }
    for (ShadowObject *s : s_transitions) {
        // The user count is not raised here, since s_StartTransition already counted the shadow in
        // its target group.
        s->group = s->targetGroup;
        s_TakeIndex(s, s->group);
        s->targetGroup = -1;
        s->fade = 0.0f;
        // The negative rate makes ShadowUpdate raise the fade from 0 again, now with the new
        // texture or disc.
        s->fadeRate = -SHADOW_CROSSFADE_RATE;
        s->inTransition = false;
        s->needsBlob = s->group < 0;
        if (s->group >= 0) {
            HGrTexture texture = s_GroupTexture(s->group, s->index);
            if (!s->overlay && MapIsLoaded()) {
                const uint32_t flags = MAP_OVERLAY_TEXOP_ALT;
                const float half = std::max(s->halfSize, 1.0f);
                s->overlay = MapOverlayCreateRect(MapRect{-half, -half, half, half}, 1, &texture, &flags);
            }
            s_ShowTexture(s, texture);
        } else {
            s_BuildBlob(s);
        }
    }
    s_transitions.clear();
}

ShadowInfo ShadowGetInfo(HShadow shadow) {
    const ShadowObject *s = s_Get(shadow);
    ShadowInfo info{};
    info.fade = s->fade;
    info.fadeRate = s->fadeRate;
    info.limit = s->limit;
    info.group = s->group;
    info.index = s->index;
    info.targetGroup = s->targetGroup;
    info.inTransition = s->inTransition;
    info.needsBlob = s->needsBlob;
    info.large = s->large;
    info.primary = s->primary;
    info.blobSize = s->blobSize;
    std::copy(s->colour, s->colour + 4, info.colour);
    info.overlay = s->overlay;
    // Null while the shadow is a disc.
    info.texture = s_GroupTexture(s->group, s->index);
    return info;
}

uint32_t ShadowGetGroupCount() {
    return uint32_t(s_groupState.size());
}

// Also counts shadows that have finished fading out and still wait for ShadowCompleteTransitions.
uint32_t ShadowGetTransitionCount() {
    return uint32_t(s_transitions.size());
}

// Null before ShadowInit and again after ShadowShutdown.
HGrTexture ShadowGetBlobTexture() {
    return s_blobTexture;
}

float ShadowGetElevation() {
    return s_light.elevation;
}
