/*
 * Holds the base behaviour of an agent's view: following the agent over the ground, turning and
 * placing its model, and showing its name tag, selection ring, fade and floating notices. Update
 * drives the movement: it turns a step, reads the agent's position, finds the ground height,
 * rebuilds the forward and up axes and places the model. Flag changes made through SetFlags also
 * decide which tag notice is broadcast. The view holds its own handles to the model and ring.
 * Heights grow downwards, so up is negative z.
 */
#include "agentview/avview.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "agentview/avutil.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "const/constskill.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frapi.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"

namespace {

constexpr float AV_NEAR_DISTANCE_SQ = AV_NEAR_DISTANCE * AV_NEAR_DISTANCE;
// One of these flags is enough for a full tag at any distance; without them a tag is at best
// dimmed and needs the view to be near.
constexpr uint32_t AV_TAG_STRONG_MASK = AV_VIEW_FLAG_RAY_OVER | AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_TARGET |
                                        AV_VIEW_FLAG_AUTO_TARGET | AV_VIEW_FLAG_FILTER_A;
constexpr uint32_t AV_MODEL_CLASS_FOLLOW_SLOPE = 0x8;
constexpr uint32_t AV_MODEL_EFFECT_HOVER = 5;
constexpr uint8_t AV_FLOAT_MIN_OPACITY = 2;
constexpr uint32_t AV_FLOAT_KIND_SKILL = 7;

uint32_t s_skillFloatStyle = 0;

// Hover outranks target when both are set.
int32_t s_TagStyle(uint32_t flags) {
    if (flags & AV_VIEW_FLAG_HOVER)
        return -4;
    if (flags & AV_VIEW_FLAG_TARGET)
        return -5;
    return -6;
}

MathVec2 s_AgentFacing(uint32_t agentId) {
    MathVec2 f{0, 0};
    AgentGetFacing(agentId, &f.x, &f.y);
    // A zero vector has no direction, so it becomes the x axis, as in AvTurnStep.
    if (f.x == 0 && f.y == 0)
        f = {1, 0};
    return f;
}

float s_Dist(const float a[3], const MathVec3 &b) {
    const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

AvTagState AvGetTagState(uint32_t flags) {
    // Tested first, so a hidden interface wins even over hover and target.
    if (flags & AV_VIEW_FLAG_NO_INTERFACE)
        return {false, false};
    if (flags & AV_TAG_STRONG_MASK)
        return {true, false};
    if (!(flags & AV_VIEW_FLAG_NO_PASSIVE_TAG) && (flags & AV_VIEW_FLAG_NEAR) && (flags & AV_VIEW_FLAG_FILTER_B))
        return {true, true};
    return {false, false};
}

// Turns one step towards target and returns false once facing equals it exactly. The last step
// copies target itself into facing instead of recomputing it from the angle, so that this exact
// comparison can succeed and end the turn.
bool AvTurnStep(float angle, const MathVec2 &facing, MathVec2 target, float seconds, AvTurn *out) {
    if (target.x == 0 && target.y == 0)
        target = {1, 0};
    if (target.x == facing.x && target.y == facing.y)
        return false;
    const float targetAngle = std::atan2(target.y, target.x);
    float d = targetAngle - angle;
    // Picks the shorter way round: from angle 3 to -3 the difference is -6, which wraps to about
    // 0.28, a small turn to the left.
    AvWrapAngle(&d);
    out->left = d > 0;
    if (-AV_TURN_SNAP < d && d < AV_TURN_SNAP) {
        out->angle = targetAngle;
        out->facing = target;
        return true;
    }
    // The speed follows the angle still to go, but has a floor so that the end of the turn does
    // not crawl.
    float rate = d * AV_TURN_RATE;
    rate = d > 0 ? std::max(rate, AV_TURN_MIN_RATE) : std::min(rate, -AV_TURN_MIN_RATE);
    const float step = rate * seconds;
    // Step and d have the same sign; taking the smaller in size keeps a long frame from turning
    // past the target.
    float a = angle + (d > 0 ? std::min(d, step) : std::max(d, step));
    AvWrapAngle(&a);
    out->angle = a;
    out->facing = {std::cos(a), std::sin(a)};
    return true;
}

bool AvIsNear(const float position[3], const MathVec3 &focus) {
    const float dx = position[0] - focus.x, dy = position[1] - focus.y, dz = position[2] - focus.z;
    return dx * dx + dy * dy + dz * dz < AV_NEAR_DISTANCE_SQ;
}

uint8_t AvFadeOpacity(float distance, uint8_t base) {
    if (distance > AV_FADE_END)
        return 0;
    if (distance <= AV_FADE_START)
        return base;
    // The loss grows linearly between the two distances. Halfway with base 200, f is 100 and the
    // result is 100; f reaching base gives 0.
    const int32_t f = MathRound((distance - AV_FADE_START) * float(base) / (AV_FADE_END - AV_FADE_START));
    return f >= base ? 0 : uint8_t(base - f);
}

CAgentView::CAgentView(uint32_t agentId, uint32_t kind) : m_agentId(agentId), m_kind(kind) {
    const float inf = std::numeric_limits<float>::infinity();
    // No finite position equals infinity, so the first GroundZ call asks the map.
    m_probeKey = {inf, inf, 0xFFFFFFFF};
    m_partEntry.object = this;
    // Without an agent there is nothing to read, and the fields keep their initial values.
    if (!agentId)
        return;
    AgentPoint p;
    AgentGetPosition(agentId, &p);
    m_position[0] = p.x;
    m_position[1] = p.y;
    m_plane = p.plane;
    AgentGetVelocity(agentId, &m_velocity[0], &m_velocity[1]);
    const MathVec2 f = s_AgentFacing(agentId);
    m_facing[0] = f.x;
    m_facing[1] = f.y;
    m_facingAngle = std::atan2(f.y, f.x);
    m_forward = {f.x, f.y, 0};
    if (!ManagerIsInterfaceShown())
        m_viewFlags |= AV_VIEW_FLAG_NO_INTERFACE;
}

// The view must have left the selection list before this. It closes its own two handles and, if
// its tag is showing, tells the frames to hide it.
CAgentView::~CAgentView() {
    ASSERTMSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    HandleCloseSafe(HandleToRec(m_model));
    HandleCloseSafe(HandleToRec(m_selectRing));
    if (IsNameTagShown()) {
        const uint32_t id = m_agentId;
        FrameBroadcastMsg(AV_MSG_TAG_HIDE, &id, nullptr);
    }
}

void CAgentView::GetHighlightInfo(bool, AvHighlightInfo *out) {
    out->colour = 0;
    out->ringArt = 2;
}

// A tag without text makes SendTagNotices send neither a show nor an update.
void CAgentView::GetNameTag(AvNameTag *tag, AvNameTag *hoverTip) {
    if (tag)
        *tag = {};
    if (hoverTip)
        *hoverTip = {};
}

void CAgentView::Update(float seconds) {
    const bool turned = TurnStep(seconds);
    AgentPoint p;
    AgentGetPosition(m_agentId, &p);
    MathVec3 normal = m_groundNormal;
    // Three cases: the agent moved; it stands still but has leftover velocity or is off plane 0,
    // so it is refreshed once more; or nothing changed and the ground lookup is skipped.
    bool moved = true;
    if (p.x != m_position[0] || p.y != m_position[1]) {
        float vx = 0, vy = 0;
        AgentGetVelocity(m_agentId, &vx, &vy);
        // Averaging with the previous value smooths jumps: from 0 with a reported 100 it becomes
        // 50, then 75.
        m_velocity[0] = (m_velocity[0] + vx) / 2;
        m_velocity[1] = (m_velocity[1] + vy) / 2;
    } else if (m_velocity[0] != 0 || m_velocity[1] != 0 || m_velocity[2] != 0 || m_plane != 0) {
        m_velocity[0] = m_velocity[1] = m_velocity[2] = 0;
    } else {
        moved = false;
    }
    if (moved) {
        m_plane = p.plane;
        m_position[0] = p.x;
        m_position[1] = p.y;
        m_position[2] = GroundZ(p.x, p.y, p.plane, &normal);
    }
    // After a turn on the spot, normal is still the one kept from the last ground lookup.
    if ((turned || moved) && m_model) {
        UpdateFrame(normal);
        PlaceModel();
    }
    // Tested after the position is refreshed, so the near flag and the tag that depends on it
    // match this step.
    const bool isNear = AvIsNear(m_position, ManagerGetFocusPoint());
    if (isNear != ((m_viewFlags & AV_VIEW_FLAG_NEAR) != 0))
        SetFlags(AV_VIEW_FLAG_NEAR, isNear);
    // The ring takes the facing's y before its x, that is, sine before cosine.
    if (m_selectRing)
        MapOverlaySetPosition(m_selectRing, MapPathPoint{m_position[0], m_position[1], m_plane, 0}, m_facing[1],
                              m_facing[0]);
}

bool CAgentView::TurnStep(float seconds) {
    AvTurn turn;
    if (!AvTurnStep(m_facingAngle, MathVec2{m_facing[0], m_facing[1]}, s_AgentFacing(m_agentId), seconds, &turn)) {
        // Both flags are cleared on either path, so at most one is set after a step.
        m_viewFlags &= ~(AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT);
        return false;
    }
    m_facingAngle = turn.angle;
    m_facing[0] = turn.facing.x;
    m_facing[1] = turn.facing.y;
    m_viewFlags &= ~(AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT);
    m_viewFlags |= turn.left ? AV_VIEW_FLAG_TURN_LEFT : AV_VIEW_FLAG_TURN_RIGHT;
    return true;
}

// Returns the standing height for a point and remembers the last successful lookup, so repeated
// calls for the same point do not ask the map again. When a lookup fails, the previous height and
// normal are returned.
float CAgentView::GroundZ(float x, float y, uint32_t plane, MathVec3 *normal) {
    // A failure leaves the key alone, so a new point is asked for again on the next call. Off
    // plane 0 the no-ground flag forces a query even if the point matches the last good one.
    const bool query = x != m_probeKey.x || y != m_probeKey.y || plane != m_probeKey.plane ||
                       (plane != 0 && (m_viewFlags & AV_VIEW_FLAG_NO_GROUND));
    if (query) {
        float altitude = 0;
        MathVec3 n{0, 0, -1};
        // Without a map there is no ground to ask; the view keeps its height.
        if (MapIsLoaded() && MapQueryAltitude(MapPoint{x, y, plane}, 0.25f * m_cylinder[1][0], &altitude, &n)) {
            m_probeKey = {x, y, plane};
            m_viewFlags &= ~AV_VIEW_FLAG_NO_GROUND;
            m_groundNormal = n;
            // One unit less is one unit higher, so the view stands just above the ground.
            m_groundZ = altitude - 1.0f;
        } else {
            m_viewFlags |= AV_VIEW_FLAG_NO_GROUND;
        }
    }
    if (normal)
        *normal = m_groundNormal;
    return m_groundZ;
}

// Rebuilds m_forward and m_up from the facing and the ground normal. By default the model stands
// upright; ground alignment takes the whole normal as up, while slope following takes just the
// tilt along the facing, so the model pitches but does not roll.
void CAgentView::UpdateFrame(const MathVec3 &normal) {
    m_forward = {m_facing[0], m_facing[1], 0};
    m_up = {0, 0, -1};
    const bool followSlope = m_model && (ModelGetClassFlags(m_model) & AV_MODEL_CLASS_FOLLOW_SLOPE);
    if (!followSlope && !(m_viewFlags & AV_VIEW_FLAG_GROUND_ALIGN))
        return;
    if (m_viewFlags & AV_VIEW_FLAG_GROUND_ALIGN) {
        m_up = normal;
    } else {
        const MathVec3 &f = m_forward;
        // Keeps the part of the normal along the facing. Facing (1, 0) on normal (0.6, 0, -0.8), u
        // is 0.6 and up becomes (0.6, 0, -0.8); on the sideways slope (0, 0.6, -0.8), u is 0 and
        // up stays (0, 0, -1).
        const float u = f.x * normal.x + f.y * normal.y + f.z * normal.z;
        const float len2 = f.x * f.x + f.y * f.y + f.z * f.z;
        m_up = {u * f.x / len2, u * f.y / len2, u * f.z / len2};
        const float rest = 1.0f - (m_up.x * m_up.x + m_up.y * m_up.y + m_up.z * m_up.z);
        // Rounding could push rest slightly below zero, which the square root cannot take.
        m_up.z = -std::sqrt(std::max(rest, 0.0f));
    }
    // Tilts the facing until it is at right angles to up. With up (0.6, 0, -0.8) and facing (1, 0)
    // this gives (0.8, 0, 0.6). With a sideways lean the vector comes out shorter than 1, hence
    // the rescaling.
    MathVec3 fw{-m_up.z * m_facing[0], -m_up.z * m_facing[1], m_up.x * m_facing[0] + m_up.y * m_facing[1]};
    float inv = fw.x * fw.x + fw.y * fw.y + fw.z * fw.z;
    MathFastInvSqrt(&inv);
    m_forward = {fw.x * inv, fw.y * inv, fw.z * inv};
}

void CAgentView::PlaceModel() {
    if (!m_model)
        return;
    const MathVec3 &f = m_forward, &u = m_up;
    MathVec3 side = MathCross3(f, u);
    MathNormalize3InPlace(&side);
    // The model gets the y and z components of the side, forward and up axes, in that order.
    const float a[3] = {side.y, f.y, u.y};
    const float b[3] = {side.z, f.z, u.z};
    ModelSetPositionEx(m_model, m_position, a, b);
}

void CAgentView::SetModel(HModel model) {
    // Duplicated before the old handle is closed, so passing the view's current model works. The
    // caller keeps its own handle; null takes the model away.
    HModel copy = model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))) : nullptr;
    HandleCloseSafe(HandleToRec(m_model));
    m_model = copy;
    // Sizes are stored already scaled, which SetScale counts on. They are filled before the ground
    // lookup below, because that uses the radius of cylinder 1.
    if (m_model)
        for (uint32_t i = 0; i < 3; ++i) {
            float radius = 0, top = 0, bottom = 0;
            ModelGetBoundingCylinder(m_model, i, &radius, &top, &bottom);
            m_cylinder[i][0] = radius * m_scale;
            m_cylinder[i][1] = (top - bottom) * m_scale;
        }
    // A view without a model still stands on the ground.
    m_position[2] = GroundZ(m_position[0], m_position[1], m_plane, nullptr);
    if (!m_model)
        return;
    PlaceModel();
    // UpdateFade tells the model about changes alone, so a new model on a partly faded view has to
    // be given the current opacity here.
    if (m_opacity != 255)
        ModelSetOpacity(m_model, m_opacity);
}

void CAgentView::DropModel() {
    ASSERTMSG(m_model, "m_model");
    // The handle goes to the manager instead of being closed here.
    ManagerReleaseModel(m_model);
    m_model = nullptr;
}

void CAgentView::SetScale(float scale, bool applyToModel) {
    // Zero stands for normal size; storing it would make the next call divide by zero.
    if (scale == 0)
        scale = 1.0f;
    // The stored sizes carry the old scale, so they change by the ratio: going from 1 to 2 turns a
    // radius of 10 into 20, and going back multiplies by 0.5.
    const float ratio = scale / m_scale;
    for (auto &c : m_cylinder) {
        c[0] *= ratio;
        c[1] *= ratio;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

void CAgentView::SetOwnFade(bool on) {
    // Takes effect at the next UpdateFade, which then keeps the view's own base opacity during a
    // cutscene.
    m_viewFlags = on ? m_viewFlags | AV_VIEW_FLAG_OWN_FADE : m_viewFlags & ~AV_VIEW_FLAG_OWN_FADE;
}

void CAgentView::SetGroundAlign(bool on) {
    const uint32_t flags = on ? m_viewFlags | AV_VIEW_FLAG_GROUND_ALIGN : m_viewFlags & ~AV_VIEW_FLAG_GROUND_ALIGN;
    if (flags == m_viewFlags)
        return;
    m_viewFlags = flags;
    // Update may skip the frame of an agent that stands still, so the axes are rebuilt at once.
    MathVec3 normal;
    m_position[2] = GroundZ(m_position[0], m_position[1], m_plane, &normal);
    UpdateFrame(normal);
    PlaceModel();
}

void CAgentView::SetFlags(uint32_t bits, bool on) {
    const uint32_t old = m_viewFlags;
    const uint32_t flags = on ? old | bits : old & ~bits;
    if (flags == old)
        return;
    // Stored before the notices go out, so GetNameTag already sees the new flags.
    m_viewFlags = flags;
    SendTagNotices(old, flags, false);
}

void CAgentView::RefreshNameTag(uint32_t oldFlags, uint32_t newFlags, bool force) {
    SendTagNotices(oldFlags, newFlags, force);
}

// Compares how the tag looked under the old flags with how it looks under the new ones. A tag that
// disappears sends a hide; one with the same style, visibility and dimming sends nothing unless
// force is set.
void CAgentView::SendTagNotices(uint32_t oldFlags, uint32_t newFlags, bool force) {
    const AvTagState before = AvGetTagState(oldFlags), after = AvGetTagState(newFlags);
    if (before.shown && !after.shown) {
        const uint32_t id = m_agentId;
        FrameBroadcastMsg(AV_MSG_TAG_HIDE, &id, nullptr);
        return;
    }
    if (!force && s_TagStyle(oldFlags) == s_TagStyle(newFlags) && before.shown == after.shown &&
        before.dimmed == after.dimmed)
        return;
    const bool hovered = (newFlags & AV_VIEW_FLAG_HOVER) != 0;
    AvNameTag tag{}, tip{};
    // The tip is requested for a hovered view only; otherwise its fields go out empty.
    GetNameTag(&tag, hovered ? &tip : nullptr);
    if (!tag.text)
        return;
    const bool targeted = (newFlags & AV_VIEW_FLAG_TARGET) != 0;
    const uint32_t strong = tag.flags != 0 || !after.dimmed || targeted;
    AvTagNotice notice{m_agentId,
                       strong,
                       strong,
                       tag.text,
                       s_TagStyle(newFlags),
                       after.dimmed && !targeted ? tag.dimColour : tag.colour,
                       tag.extra,
                       hovered ? 0x100u : 0u,
                       tip.text,
                       tip.colour,
                       tip.extra};
    // The hide case has returned already, so a difference here means that the tag has just
    // appeared.
    FrameBroadcastMsg(before.shown == after.shown ? AV_MSG_TAG_UPDATE : AV_MSG_TAG_SHOW, &notice, nullptr);
}

void CAgentView::SetHover(bool on) {
    const bool was = (m_viewFlags & AV_VIEW_FLAG_HOVER) != 0;
    SetFlags(AV_VIEW_FLAG_HOVER, on);
    if (was == on)
        return;
    // The focus agent gets the ring but not the hover effect on its model.
    const bool focus = m_agentId && m_agentId == ManagerGetFocusAgent();
    const bool target = (m_viewFlags & AV_VIEW_FLAG_TARGET) != 0;
    if (on) {
        if (m_model && !focus)
            ModelEffectAdd(m_model, AV_MODEL_EFFECT_HOVER);
        // A target already has its ring, which hover neither replaces nor closes.
        if (!target)
            ShowSelectRing(false);
    } else {
        if (m_model && !focus)
            ModelEffectRemove(m_model, AV_MODEL_EFFECT_HOVER);
        if (!target) {
            HandleCloseSafe(HandleToRec(m_selectRing));
            m_selectRing = nullptr;
        }
    }
}

void CAgentView::SetTarget(bool on) {
    const bool was = (m_viewFlags & AV_VIEW_FLAG_TARGET) != 0;
    SetFlags(AV_VIEW_FLAG_TARGET, on);
    if (was == on)
        return;
    // The ring is made anew because GetHighlightInfo may choose another look for a target. If the
    // view is still hovered when it stops being the target, the hover ring returns.
    HandleCloseSafe(HandleToRec(m_selectRing));
    m_selectRing = nullptr;
    if (on)
        ShowSelectRing(true);
    else if (m_viewFlags & AV_VIEW_FLAG_HOVER)
        ShowSelectRing(false);
}

void CAgentView::ShowSelectRing(bool isTarget) {
    if (!ManagerIsInterfaceShown())
        return;
    AvHighlightInfo info{};
    GetHighlightInfo(isTarget, &info);
    // Closes the previous ring first, so the view does not hold two.
    HandleCloseSafe(HandleToRec(m_selectRing));
    m_selectRing = SelectCreateRing(m_cylinder[1][0], info.ringArt);
    if (!m_selectRing)
        return;
    MapOverlaySetPosition(m_selectRing, MapPathPoint{m_position[0], m_position[1], m_plane, 0}, m_facing[1],
                          m_facing[0]);
    // Bytes go from lowest to highest: 0x11223344 becomes 0x44, 0x33, 0x22, 0x11.
    const uint8_t colour[4] = {uint8_t(info.colour), uint8_t(info.colour >> 8), uint8_t(info.colour >> 16),
                               uint8_t(info.colour >> 24)};
    MapOverlaySetColor(m_selectRing, colour);
}

void CAgentView::GetPointOnModel(uint32_t actionPointKey, MathVec3 *point) {
    // A failed lookup leaves zeros in *point; the fallback overwrites them with the middle of the
    // body, so a height of 80 at z 0 gives z -40.
    if (IsAnimated() && m_model && AvModelGetActionPoint(m_model, actionPointKey, point))
        return;
    *point = {m_position[0], m_position[1], m_position[2] - m_cylinder[1][1] / 2};
}

void CAgentView::GetMotion(MathVec3 *out) {
    // The gap between the held height and the ground, covered in a tenth of a second: 10 against 8
    // gives 20. Update clears this component once the agent stands still.
    m_velocity[2] = (m_position[2] - GroundZ(m_position[0], m_position[1], m_plane, nullptr)) / 0.1f;
    *out = {m_velocity[0], m_velocity[1], m_velocity[2]};
}

bool CAgentView::HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance) {
    // A fully faded view cannot be picked.
    if (!m_opacity)
        return false;
    // The position is at the feet, so the top is the height subtracted from z.
    const AvCylinder c{m_position[0], m_position[1], m_cylinder[1][0], m_position[2] - m_cylinder[1][1],
                       m_position[2]};
    return HitCylinder(c, origin, direction, distance);
}

bool CAgentView::MatchesFilter(uint32_t mask, float *weight) {
    if (weight)
        *weight = 0;
    return (mask & m_kind) != 0;
}

void CAgentView::UpdateFade() {
    const float d = s_Dist(m_position, *AvGetViewPoint());
    uint8_t base = m_baseOpacity;
    // A cutscene ignores the base opacity unless the view has its own fade; fading by distance
    // still applies.
    if (ManagerTestMode(AV_MODE_CUTSCENE) && !(m_viewFlags & AV_VIEW_FLAG_OWN_FADE))
        base = 255;
    const uint8_t c = AvFadeOpacity(d, base);
    if (c == m_opacity)
        return;
    m_opacity = c;
    if (m_model)
        ModelSetOpacity(m_model, c);
}

namespace {
// Uses the base opacity, not the faded one, because distance has its own test here.
bool s_FloatersShown(const CAgentView *view) {
    return ManagerIsInterfaceShown() && s_Dist(view->m_position, *AvGetViewPoint()) <= AV_FADE_END &&
           view->m_baseOpacity >= AV_FLOAT_MIN_OPACITY;
}
}  // namespace

void CAgentView::ShowFloatText(uint32_t kind, const char16_t *text, const uint32_t *colour, uint32_t p4,
                               uint32_t p5) {
    ASSERTMSG(text, "text");
    if (!s_FloatersShown(this))
        return;
    // Frames receive a pointer to this struct, so the field order is the layout of the message.
    struct {
        uint32_t agentId, kind;
        const char16_t *text;
        uint32_t colour, p4, p5;
    } msg{m_agentId, kind, text, colour ? *colour : 0u, p4, p5};
    FrameBroadcastMsg(AV_MSG_FLOAT_TEXT, &msg, nullptr);
}

void AvSetSkillFloatStyle(uint32_t value) {
    s_skillFloatStyle = value;
}

void CAgentView::ShowFloatValue(uint32_t p1, uint32_t p2, uint32_t p3) {
    if (!s_FloatersShown(this))
        return;
    // The arguments are reordered: p3 follows the agent id, and p2 comes before p1 near the end.
    const AvFloatNotice msg{m_agentId, p3, nullptr, 0, 0, 0, 0, 0, p2, p1, 0};
    FrameBroadcastMsg(AV_MSG_FLOAT_VALUE, &msg, nullptr);
}

void CAgentView::ShowSkillFloat(uint32_t skillId, uint32_t p2, uint32_t p3, uint32_t p4) {
    if (!s_FloatersShown(this))
        return;
    const AvFloatNotice msg{m_agentId, p4, TextEncodeId(ConstSkillGet(skillId).nameId), 0, AV_FLOAT_KIND_SKILL,
                            0, skillId, 1u + (s_skillFloatStyle ? 1u : 0u), p3, p2, 0};
    FrameBroadcastMsg(AV_MSG_FLOAT_VALUE, &msg, nullptr);
}

void CAgentView::ShowFloatIcon(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
    if (!s_FloatersShown(this))
        return;
    // p4 moves up next to the agent id, and the last five of the ten words are zero.
    const uint32_t msg[10] = {m_agentId, p4, p1, p2, p3, 0, 0, 0, 0, 0};
    FrameBroadcastMsg(AV_MSG_FLOAT_ICON, msg, nullptr);
}
