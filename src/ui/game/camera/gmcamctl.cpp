/*
 * Holds what the camera controllers share: where to look at an agent or marker, distance limits,
 * reactions to drags, wheel, walking and buffs, and the creation and destruction of the
 * controllers themselves. The helpers mostly change the rig's targets and leave the movement to
 * the rig update. They read the idle timers that user input resets, so a drag or wheel step
 * handled here also decides what automatic zooming and walk alignment do later. Settings such as
 * first person come from the one global camera state.
 */
#include "ui/game/camera/gmcamctl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliplayer.h"
#include "ui/game/view/gmworld.h"

namespace {

constexpr float DRAG_ZOOM = 750.0f;
constexpr float WHEEL_STEP = 93.75f;
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float ALIGN_TOLERANCE = 0.017453292f;  // one degree
constexpr float LOW_VIEW_RAISE = -180.0f, LOW_VIEW_AHEAD = 150.0f;
constexpr float HIGH_FOCUS_RAISE = -80.0f;
constexpr float AUTO_ZOOM_DISTANCE = 275.0f;
constexpr float AUTO_ZOOM_SPEED = 5.0f;
constexpr float AUTO_ZOOM_IDLE = 60.0f;
// Observers look at a point this far above the agent or marker.
constexpr float OBSERVE_RAISE = 100.0f;

// Constructs in memory from MEMALLOC, so the object must end in GmCamControllerDestroy and not in
// a plain delete.
template <class T, class... Args>
T *Make(Args &&...args) {
    return new (MEMALLOC(sizeof(T))) T(static_cast<Args &&>(args)...);
}

float WrapAngle(float a) {
    if (a > PI)
        return a - TWO_PI;
    if (a < -PI)
        return a + TWO_PI;
    return a;
}

// The observer kinds look at the agent, else the marker on the ground;
// false for a marker the character client does not know.
bool ObserveGoal(const GmCamState *state, MathVec3 *goal) {
    *goal = MathVec3{GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
    if (state->agent) {
        // An agent whose view is not there yet is waited for.
        if (GmCamAgentLive(state->agent))
            *goal = GmCamAgentPosition(state->agent);
    } else {
        CharMarker marker;
        if (!CharCliMarkerGet(state->marker, &marker)) {
            LogMsgA(2, "Camera: no map marker %u to observe", state->marker);
            return false;
        }
        *goal = MathVec3{marker.markerPos.x, marker.markerPos.y,
                         GmWorldGetAltitude(marker.markerPos.x, marker.markerPos.y)};
    }
    goal->z -= OBSERVE_RAISE;
    return true;
}

}  // namespace

bool GmCamAgentLive(uint32_t agent) {
    return agent && AvAgentExists(agent);
}

MathVec3 GmCamAgentPosition(uint32_t agent) {
    float p[3];
    AvGetPosition(p, agent);
    return MathVec3{p[0], p[1], p[2]};
}

MathVec2 GmCamAgentFacing(uint32_t agent) {
    float f[2];
    AvGetFacing(f, agent);
    return MathVec2{f[0], f[1]};
}

// The low view wins when both buffs are on. Both buffs use fixed raises and ignore heightShare;
// otherwise an agent 80 high with a share of 0.5 is looked at 40 above its position.
MathVec3 GmCamAgentFocus(uint32_t agent, uint32_t lowView, uint32_t highFocus, float heightShare) {
    MathVec3 focus = GmCamAgentPosition(agent);
    if (lowView) {
        const MathVec2 facing = GmCamAgentFacing(agent);
        focus.x += facing.x * LOW_VIEW_AHEAD;
        focus.y += facing.y * LOW_VIEW_AHEAD;
        focus.z += LOW_VIEW_RAISE;
    } else if (highFocus) {
        focus.z += HIGH_FOCUS_RAISE;
    } else {
        focus.z -= AvGetHeight(agent) * heightShare;
    }
    return focus;
}

void GmCamStartRemembered(GmCamRig *rig) {
    rig->yawTarget = rig->m_persistentAngle;
    rig->distanceTarget = rig->rememberedDistance;
    RigUnwrap(rig);
}

// Setting yaw and its target to the same angle cancels a turn still under way, so the view stays
// where it is seen now.
void GmCamKeepViewYaw(GmCamRig *rig) {
    rig->yawTarget = rig->yaw = RigViewYaw(rig);
    if (rig->flags & GMCAM_FLAG_REMEMBER)
        rig->m_persistentAngle = rig->yawTarget;
}

void GmCamSetLimits(GmCamRig *rig, float maxDistance, float minDistance) {
    rig->maxDistance = maxDistance;
    rig->minDistance = minDistance;
}

// First person overrides the low view: its range of 1 to 2 puts the camera practically at the
// focus.
void GmCamFollowLimits(GmCamRig *rig, uint32_t lowView) {
    if (GmCamGetState()->settings.firstPerson)
        GmCamSetLimits(rig, 2, 1);
    else
        GmCamLimitsByLowView(rig, lowView);
}

void GmCamLimitsByLowView(GmCamRig *rig, uint32_t lowView) {
    if (lowView)
        GmCamSetLimits(rig, 550, 400);
    else
        GmCamSetLimits(rig, 900, 25);
}

MathVec2 GmCamSteerDirection() {
    float d[2];
    CharCliControlledGetFacingGoal(d);
    return MathVec2{d[0], d[1]};
}

void GmCamTurnCharacter(const GmCamRig *rig) {
    // Before the first update there is no wanted yaw to turn to.
    if (rig->yawTarget == GMCAM_UNSET)
        return;
    const float d[2] = {std::cos(rig->yawTarget), std::sin(rig->yawTarget)};
    CharCliControlledSetFacingGoal(d);
}

// Walking counts when it is more recent than both the last mouse turn and the last click; equal
// timers do not count. While walking, *aligned latches: once 1 it stays 1 even if the steer
// direction moves off. Otherwise it is recomputed on every call, so the caller must keep the
// variable between frames.
bool GmCamWalkAlign(const GmCamRig *rig, uint32_t *aligned) {
    const bool walking = rig->walkTimer < rig->mouseTimer && rig->walkTimer < rig->clickTimer;
    const MathVec2 steer = GmCamSteerDirection();
    const bool near = std::fabs(WrapAngle(rig->yawTarget - std::atan2(steer.y, steer.x))) <= ALIGN_TOLERANCE;
    if (walking)
        *aligned = (*aligned == 1 || near) ? 1 : 0;
    else
        *aligned = near ? 1 : 0;
    return walking;
}

// The tally must pass 2 to leave first person, and it drains by 0.5 a second, so a tally of 1 is
// forgotten after 2 seconds. The flag is cleared before the wheel step, which then runs outside
// first person.
void GmCamFirstPersonStep(CGmCamController *controller, GmCamRig *rig, float dt) {
    GmCamSettings &settings = GmCamGetState()->settings;
    if (settings.firstPerson && settings.zoomOutTally > 2) {
        settings.firstPerson = 0;
        settings.zoomOutTally = 0;
        controller->OnWheel(rig, -1);
    } else if (settings.zoomOutTally > 0) {
        settings.zoomOutTally = std::max(settings.zoomOutTally - dt * 0.5f, 0.0f);
    }
}

// Creeps in after a minute without selecting or clicking, but not once the user has zoomed, since
// drag and wheel zooms take zoomTimer off its unset value. From 900 down to 275 takes 625 / 5 =
// 125 seconds.
void GmCamAutoZoom(GmCamRig *rig, float dt) {
    if (rig->selectTimer > AUTO_ZOOM_IDLE && rig->clickTimer >= AUTO_ZOOM_IDLE && rig->zoomTimer == GMCAM_UNSET &&
        rig->distanceTarget > AUTO_ZOOM_DISTANCE)
        rig->distanceTarget = std::max(rig->distanceTarget - AUTO_ZOOM_SPEED * dt, AUTO_ZOOM_DISTANCE);
}

void GmCamBuffFlags(uint32_t skillId, uint32_t on, uint32_t *lowView, uint32_t *highFocus) {
    if (skillId == GMCAM_SKILL_LOW_VIEW)
        *lowView = on;
    else if (skillId == GMCAM_SKILL_HIGH_FOCUS)
        *highFocus = on;
}

// Turning wins when both buttons are held. Zero components are skipped so that they do not count
// as user input.
void GmCamDefaultDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    const float speed = GmCamGetState()->settings.rotateSpeed;
    if (buttons & GMCAM_BUTTON_TURN) {
        if (delta.x != 0)
            RigAddYaw(rig, speed * delta.x * GMCAM_DRAG_TURN, true);
        if (delta.y != 0)
            RigAddPitch(rig, speed * delta.y * GMCAM_DRAG_TURN, true);
    } else if ((buttons & GMCAM_BUTTON_ZOOM) && delta.y != 0) {
        // Zooming out slows down near the camera's close range.
        float f = 1;
        // Applies to positive delta.y, which passes a negative distance change. A target distance
        // of 212.5 gives a factor of 0.5, 100 or less gives the floor of 0.2, and 400 or more
        // gives full speed.
        if (delta.y > 0)
            f = std::clamp((rig->distanceTarget - 25) / 375, 0.2f, 1.0f);
        RigAddDistance(rig, -delta.y * DRAG_ZOOM * f, true);
        rig->zoomTimer = 0;
    }
}

// Positive steps bring the camera closer. Zero steps return early so that zoomTimer is not touched
// and automatic zooming stays possible.
void GmCamDefaultWheel(GmCamRig *rig, int32_t steps) {
    if (!steps)
        return;
    RigAddDistance(rig, -float(steps) * WHEEL_STEP, true);
    rig->zoomTimer = 0;
}

void CGmCamController::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    GmCamDefaultDrag(rig, buttons, delta);
}

void CGmCamController::OnWheel(GmCamRig *rig, int32_t steps) {
    GmCamDefaultWheel(rig, steps);
}

// The caller owns the result and must accept null. Constructors take the rig as it stands, and the
// second agent is copied in here, so later changes to it need a rebuild or a direct update.
CGmCamController *GmCamControllerCreate(uint32_t kind, GmCamState *state) {
    GmCamRig *rig = &state->rig;
    switch (kind) {
    case GMCAM_KIND_FOLLOW: {
        CGmCamFollow *follow = Make<CGmCamFollow>(rig);
        follow->secondAgent = state->secondAgent;
        return follow;
    }
    case GMCAM_KIND_CINEMATIC:
        return Make<CGmCamCinematic>();
    case GMCAM_KIND_ORBIT:
        return Make<CGmCamOrbit>(rig, state->agent);
    case GMCAM_KIND_FREE:
        return Make<CGmCamFree>(rig, state->agent);
    case GMCAM_KIND_FACING_LOCK:
        return Make<CGmCamFacingLock>(rig, state->secondAgent);
    case GMCAM_KIND_STEER:
        return Make<CGmCamSteer>(rig);
    case GMCAM_KIND_FACING:
        return Make<CGmCamFacing>(rig);
    case GMCAM_KIND_OBSERVE:
    case GMCAM_KIND_OBSERVE_AUTO: {
        // The marker comes from the server: an unknown one leaves the camera
        // without a controller until the next rebuild.
        MathVec3 goal;
        if (!ObserveGoal(state, &goal))
            return nullptr;
        if (kind == GMCAM_KIND_OBSERVE)
            return Make<CGmCamObserve>(rig, state->agent, goal);
        return Make<CGmCamObserveAuto>(rig, state->agent, goal);
    }
    case GMCAM_KIND_DUO:
        return Make<CGmCamDuo>(rig);
    default:
        ASSERTMSG(false, "kind < GMCAM_KINDS");
        return nullptr;
    }
}

// The explicit destructor call matches the placement new in Make. MemFree receives the base
// pointer, so CGmCamController must sit at the start of every controller class.
void GmCamControllerDestroy(CGmCamController *controller) {
    if (!controller)
        return;
    controller->~CGmCamController();
    MemFree(controller);
}
