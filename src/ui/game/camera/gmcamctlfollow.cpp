// The controllers that follow the player's character: follow, facing,
// facing lock, steer and duo.
#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"

namespace {

// Share of the agent's height at which the camera looks: for a height of 100, the point lies 92
// above the agent's position, or 33 with the low share.
constexpr float HEIGHT_SHARE = 0.92f;
constexpr float HEIGHT_SHARE_LOW = 0.33f;
// Recent input holds the player's own view for this long.
constexpr float INPUT_SETTLE = 0.25f;
// Seconds after a drag or reset during which the facing lock keeps the player's view.
constexpr float LOCK_HOLD = 1.0f;
constexpr float FOLLOW_RATE = 6.0f;
constexpr float FACING_RATE = 0.8f;
constexpr float LOCK_RATE = 0.7f;
// More than ten times LOCK_RATE, so the rig keeps up with the player's drags while the view is
// held.
constexpr float LOCK_HOLD_RATE = 8.0f;
constexpr float STEER_RATE = 8.0f;
constexpr float DUO_RATE = 6.0f;
// About -11.5 degrees: turns the duo view off the line between the two agents, so that one does
// not stand straight behind the other.
constexpr float DUO_TURN = -0.20071286f;
constexpr uint32_t DUO_PARTNER_FLAGS = 0x80;
constexpr uint32_t DUO_FALLBACK_FLAGS = 0x8;
constexpr uint32_t DUO_PARTNER_TEAM = 0x6e6f6e63;  // 'nonc'

float Fov() {
    return GmCamGetState()->settings.fov;
}

// Both timers must have passed the limit, so either recent mouse input or a recent reset keeps a
// controller from turning the wanted yaw by itself.
bool InputSettled(const GmCamRig *rig) {
    return rig->mouseTimer > INPUT_SETTLE && rig->resetTimer > INPUT_SETTLE;
}

// A zero vector has no direction, so callers test this before taking a yaw from a steering
// direction.
bool NonZero(const MathVec2 &v) {
    return v.x != 0 || v.y != 0;
}

void SetSteer(const MathVec2 &direction) {
    const float d[2] = {direction.x, direction.y};
    CharCliControlledSetFacingGoal(d);
}

// The first-person wheel shared by follow and steer: zoom-out steps count
// towards leaving it.
void FirstPersonTally(int32_t steps) {
    if (steps < 0)
        GmCamGetState()->settings.zoomOutTally += float(-steps);
}

}  // namespace

// Follow.

CGmCamFollow::CGmCamFollow(GmCamRig *rig) {
    rig->flags |= GMCAM_FLAG_REMEMBER;
    GmCamStartRemembered(rig);
    const MathVec2 steer = GmCamSteerDirection();
    if (rig->mouseTimer >= INPUT_SETTLE && rig->resetTimer >= INPUT_SETTLE && NonZero(steer))
        RigSetYawFromDirection(rig, steer);
}

uint32_t CGmCamFollow::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    // Comes before the limits are set, because it may leave first person and the limits depend on
    // that. It can also call back into OnWheel of this controller.
    GmCamFirstPersonStep(this, rig, dt);
    const float share = (AvCharGetStatus(agent) & GMCAM_STATUS_LOW_FOCUS) ? HEIGHT_SHARE_LOW : HEIGHT_SHARE;
    const MathVec3 focus = GmCamAgentFocus(agent, lowView, highFocus, share);
    const MathVec2 facing = GmCamAgentFacing(agent);
    float rate = FOLLOW_RATE;
    // A live second agent that the rig can face takes over the yaw, and may change the rate
    // through the pointer. Walking alignment is used only when that fails.
    if (!(GmCamAgentLive(secondAgent) && RigFaceAgent(rig, agent, secondAgent, &rate))) {
        // The call updates aligned before the right side reads it. The character is then steered
        // along its present facing, and the camera's yaw follows only if there was a recent
        // target.
        if (GmCamWalkAlign(rig, &aligned) && aligned) {
            SetSteer(facing);
            if (CharCliControlledRecentTarget())
                RigSetYawFromDirection(rig, facing);
        }
    }
    GmCamFollowLimits(rig, lowView);
    GmCamRigUpdate(rig, dt, rate, focus, facing, Fov());
    return 1;
}

void CGmCamFollow::OnBuffStart(uint32_t skillId) {
    GmCamBuffFlags(skillId, 1, &lowView, &highFocus);
}

void CGmCamFollow::OnBuffEnd(uint32_t skillId) {
    GmCamBuffFlags(skillId, 0, &lowView, &highFocus);
}

void CGmCamFollow::OnRemove(GmCamRig *rig) {
    GmCamLimitsByLowView(rig, lowView);
}

void CGmCamFollow::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    // The drag must set the wanted yaw first, since the character is turned to that yaw. In free
    // look the camera turns alone.
    GmCamDefaultDrag(rig, buttons, delta);
    if (!(rig->flags & GMCAM_FLAG_FREE_LOOK))
        GmCamTurnCharacter(rig);
}

void CGmCamFollow::OnWheel(GmCamRig *rig, int32_t steps) {
    GmCamSettings &settings = GmCamGetState()->settings;
    // In first person the wheel moves nothing here; zoom-out steps are only counted, and Update
    // decides whether to leave.
    if (settings.firstPerson) {
        FirstPersonTally(steps);
        return;
    }
    GmCamDefaultWheel(rig, steps);
    GmCamTurnCharacter(rig);
    // Zooming in onto the minimum distance enters first person.
    if (steps > 0 && rig->distanceTarget == 25)
        settings.firstPerson = 1;
}

// Facing.

CGmCamFacing::CGmCamFacing(GmCamRig *rig) {
    // Sets the flag that lets later zooming be remembered, then starts from the remembered yaw and
    // distance.
    rig->flags |= GMCAM_FLAG_REMEMBER;
    GmCamStartRemembered(rig);
}

uint32_t CGmCamFacing::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    const MathVec3 focus = GmCamAgentFocus(agent, lowView, highFocus, HEIGHT_SHARE);
    const MathVec2 facing = GmCamAgentFacing(agent);
    // After recent input the wanted yaw is left as it is, so the camera does not pull against the
    // player.
    if (InputSettled(rig))
        RigSetYawFromDirection(rig, facing);
    GmCamAutoZoom(rig, dt);
    GmCamFollowLimits(rig, lowView);
    GmCamRigUpdate(rig, dt, FACING_RATE, focus, facing, Fov());
    return 1;
}

void CGmCamFacing::OnBuffStart(uint32_t skillId) {
    GmCamBuffFlags(skillId, 1, &lowView, &highFocus);
}

void CGmCamFacing::OnBuffEnd(uint32_t skillId) {
    GmCamBuffFlags(skillId, 0, &lowView, &highFocus);
}

void CGmCamFacing::OnRemove(GmCamRig *rig) {
    // The rig smooths slowly here, so the view can lag behind the wanted yaw. Keeping the view's
    // yaw lets the next controller start without a swing.
    GmCamKeepViewYaw(rig);
    GmCamLimitsByLowView(rig, lowView);
}

// Facing lock.

CGmCamFacingLock::CGmCamFacingLock(GmCamRig *rig, uint32_t second) : CGmCamFacing(rig), secondAgent(second) {
    // Set in advance when input is recent or the preference is on, so the first Update does not
    // count this as a new hold and replace the remembered yaw.
    holding = (PrefGetFlag(GMCAM_PREF_FLAG_HOLD_VIEW) || rig->mouseTimer < LOCK_HOLD || rig->resetTimer < LOCK_HOLD)
                  ? 1
                  : 0;
}

uint32_t CGmCamFacingLock::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    const MathVec3 focus = GmCamAgentFocus(agent, lowView, highFocus, HEIGHT_SHARE);
    const MathVec2 facing = GmCamAgentFacing(agent);
    float rate = LOCK_RATE;
    // While the second agent is being faced, the hold logic is skipped and holding keeps its last
    // value.
    if (!(GmCamAgentLive(secondAgent) && RigFaceAgent(rig, agent, secondAgent, &rate))) {
        const bool recent =
            PrefGetFlag(GMCAM_PREF_FLAG_HOLD_VIEW) || rig->mouseTimer < LOCK_HOLD || rig->resetTimer < LOCK_HOLD;
        if (!recent) {
            RigSetYawFromDirection(rig, facing);
        } else {
            // Only on the change into holding is the view's yaw taken over. Otherwise the quick
            // rate would swing the camera to the yaw last wanted from the agent's facing;
            // repeating it each frame would undo the smoothing of drags.
            if (!holding)
                GmCamKeepViewYaw(rig);
            rate = LOCK_HOLD_RATE;
        }
        holding = recent ? 1 : 0;
    }
    GmCamFollowLimits(rig, lowView);
    GmCamRigUpdate(rig, dt, rate, focus, facing, Fov());
    return 1;
}

void CGmCamFacingLock::OnDrag(GmCamRig *rig, uint32_t, const MathVec2 &delta) {
    // Tests the id, not whether the agent is live, so drags stay off even when Update has fallen
    // back to the agent's facing.
    if (secondAgent)
        return;
    const float speed = GmCamGetState()->settings.rotateSpeed;
    // The false leaves the current angle alone, so the rig eases towards the new one. At a rotate
    // speed of 1, a drag of 100 turns by about -0.14 radians.
    if (delta.x != 0)
        RigAddYaw(rig, speed * delta.x * GMCAM_DRAG_TURN, false);
    if (delta.y != 0)
        RigAddPitch(rig, speed * delta.y * GMCAM_DRAG_TURN, false);
}

// Steer.

CGmCamSteer::CGmCamSteer(GmCamRig *rig) {
    rig->flags |= GMCAM_FLAG_REMEMBER;
    GmCamStartRemembered(rig);
}

uint32_t CGmCamSteer::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    GmCamFirstPersonStep(this, rig, dt);
    const MathVec3 focus = GmCamAgentFocus(agent, lowView, highFocus, HEIGHT_SHARE);
    const MathVec2 steer = GmCamSteerDirection();
    // With no steering direction the wanted yaw stays where it was, so the camera does not turn
    // when the character stops.
    if (InputSettled(rig) && !(rig->flags & GMCAM_FLAG_FREE_LOOK) && NonZero(steer))
        RigSetYawFromDirection(rig, steer);
    // Eases the distance before the limits and the rig step, so the new value already counts in
    // this frame.
    GmCamAutoZoom(rig, dt);
    GmCamFollowLimits(rig, lowView);
    GmCamRigUpdate(rig, dt, STEER_RATE, focus, steer, Fov());
    return 1;
}

void CGmCamSteer::OnBuffStart(uint32_t skillId) {
    GmCamBuffFlags(skillId, 1, &lowView, &highFocus);
}

void CGmCamSteer::OnBuffEnd(uint32_t skillId) {
    GmCamBuffFlags(skillId, 0, &lowView, &highFocus);
}

void CGmCamSteer::OnRemove(GmCamRig *rig) {
    GmCamLimitsByLowView(rig, lowView);
}

void CGmCamSteer::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    GmCamDefaultDrag(rig, buttons, delta);
    if (!(rig->flags & GMCAM_FLAG_FREE_LOOK))
        GmCamTurnCharacter(rig);
}

void CGmCamSteer::OnWheel(GmCamRig *rig, int32_t steps) {
    // Unlike the follow camera's wheel, this one neither enters first person nor turns the
    // character; it only counts steps when first person is already on.
    if (GmCamGetState()->settings.firstPerson)
        FirstPersonTally(steps);
    else
        GmCamDefaultWheel(rig, steps);
}

// Duo.

CGmCamDuo::CGmCamDuo(GmCamRig *rig) {
    rig->flags |= GMCAM_FLAG_REMEMBER;
    GmCamStartRemembered(rig);
    GmCamSetLimits(rig, 900, 25);
}

// Looks first for an agent of the partner team, then for any other agent that passes the fallback
// filter. In both lists the first match wins and the followed agent is skipped. The scratch list
// is emptied at the end, so no ids remain between frames.
uint32_t CGmCamDuo::FindPartner(uint32_t agent) {
    m_agents.Clear();
    AvEnumAgents(DUO_PARTNER_FLAGS, &m_agents);
    uint32_t partner = 0;
    for (uint32_t i = 0; i < m_agents.Count() && !partner; ++i)
        if (m_agents[i] != agent && AgentGetTeamToken(m_agents[i]) == DUO_PARTNER_TEAM)
            partner = m_agents[i];
    if (!partner) {
        m_agents.Clear();
        AvEnumAgents(DUO_FALLBACK_FLAGS, &m_agents);
        for (uint32_t i = 0; i < m_agents.Count() && !partner; ++i)
            if (m_agents[i] != agent)
                partner = m_agents[i];
    }
    m_agents.Clear();
    return partner;
}

uint32_t CGmCamDuo::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    const uint32_t partner = FindPartner(agent);
    // Taken from the followed agent and used for the partner too, so a partner of another height
    // does not shift the focus. Subtracting it from z moves the point up.
    const float raise = AvGetHeight(agent) * HEIGHT_SHARE;
    MathVec3 f = GmCamAgentPosition(agent);
    f.z -= raise;
    const MathVec2 facing = GmCamAgentFacing(agent);
    // Called before the partner is checked, so aligned stays current in both branches.
    const bool walking = GmCamWalkAlign(rig, &aligned);
    if (!partner) {
        if (walking && aligned)
            SetSteer(facing);
        GmCamSetLimits(rig, 900, 25);
        GmCamRigUpdate(rig, dt, DUO_RATE, f, facing, Fov());
        return 1;
    }
    // A narrow range of 600 to 800 keeps the camera far enough back for two agents; without a
    // partner the range is 25 to 900 again.
    GmCamSetLimits(rig, 800, 600);
    MathVec3 x = GmCamAgentPosition(partner);
    x.z -= raise;
    const MathVec3 middle = MathScale3(MathAdd3(f, x), 0.5f);
    const float c = std::cos(DUO_TURN), s = std::sin(DUO_TURN);
    const MathVec2 apart{x.x - f.x, x.y - f.y};
    // A plain rotation by DUO_TURN: a partner 100 away along +x gives about (98, -19.9). The rig
    // looks at the midpoint along this direction, and the character is not steered.
    const MathVec2 v{apart.x * c - apart.y * s, apart.y * c + apart.x * s};
    if (walking && InputSettled(rig))
        RigSetYawFromDirection(rig, v);
    GmCamRigUpdate(rig, dt, DUO_RATE, middle, v, Fov());
    return 1;
}

void CGmCamDuo::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    // Any drag or wheel step leaves pitch mode 0, even one that only zooms. It is done first so
    // that the shared handler already works in mode 1.
    if (rig->pitchMode == 0)
        rig->pitchMode = 1;
    GmCamDefaultDrag(rig, buttons, delta);
}

void CGmCamDuo::OnWheel(GmCamRig *rig, int32_t steps) {
    if (rig->pitchMode == 0)
        rig->pitchMode = 1;
    GmCamDefaultWheel(rig, steps);
}
