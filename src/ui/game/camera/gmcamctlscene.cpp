// The cut-scene camera and the orbit around the character.
#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "cinematic/cli/cinecliapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float SCENE_RATE = 10.0f;
constexpr float ORBIT_SPIN = 0.04f;  // radians a second
constexpr float ORBIT_RATE = 0.2f;
constexpr float ORBIT_HEIGHT_SPEED = 100.0f;
constexpr float HEIGHT_SHARE = 0.92f;

MathVec3 Vec(const float v[3]) {
    return MathVec3{v[0], v[1], v[2]};
}

// Setting both leaves no remaining distance, so later smoothing starts from this point at rest.
void SetAtOnce(GmCamTracker *tracker, const MathVec3 &point) {
    tracker->current = tracker->goal = point;
}

}  // namespace

// Writes the trackers and the field of view directly instead of going through the rig's yaw, pitch
// and distance.
uint32_t CGmCamCinematic::Update(GmCamRig *rig, float dt, uint32_t) {
    // The request may outlast the script (a cut-scene without data).
    if (!CinematicCliIsActive())
        return 0;
    float p[3], t[3], fov = 0;
    uint32_t flags = 0;
    CinematicCliUpdate(dt, p, t, &fov, &flags);
    ASSERTMSG(fov != 0.0f, "fov != 0.0f");
    const MathVec3 position = Vec(p), target = Vec(t);
    // The camera mirrored through the target horizontally, at the camera's own height: camera x 0
    // and target x 100 give 200.
    const MathVec3 far{2 * target.x - position.x, 2 * target.y - position.y, position.z};
    if (flags & CINEMATIC_UPDATE_LOOK_AT_MOVING) {
        // Both ends swing around the target on an arc, so the camera keeps its distance while the
        // look-at point moves. The other branch is a hard cut.
        GmCamTrackerOrbit(&rig->positionTracker, dt, position, target);
        GmCamTrackerOrbit(&rig->farTracker, dt, far, target);
        GmCamTrackerMove(&rig->focusTracker, dt, GMCAM_UNSET, SCENE_RATE, target, true);
        rig->fovTarget = fov;
        rig->fov += std::clamp(dt * SCENE_RATE, 0.0f, 1.0f) * (fov - rig->fov);
    } else {
        SetAtOnce(&rig->positionTracker, position);
        SetAtOnce(&rig->farTracker, far);
        SetAtOnce(&rig->focusTracker, target);
        rig->fov = rig->fovTarget = fov;
    }
    // Ending the request replaces this controller: nothing of it is touched
    // afterwards.
    if (flags & CINEMATIC_UPDATE_END)
        GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    return 1;
}

CGmCamOrbit::CGmCamOrbit(GmCamRig *rig, uint32_t agent) {
    const float viewYaw = RigViewYaw(rig);
    const MathVec2 facing = GmCamAgentFacing(agent);
    const float facingYaw = std::atan2(facing.y, facing.x);
    // Spins the short way round towards the agent's facing. View 3 and facing -3 make both
    // comparisons false, so they agree and give +1: up across pi is 0.28 radians, the other way 6.
    spinDirection = ((viewYaw < facingYaw) == (std::fabs(facingYaw - viewYaw) < PI)) ? 1.0f : -1.0f;
    rig->minDistance = 150;
    // Cleared before any turning, because RigAddYaw would otherwise store the orbit's yaw as the
    // remembered angle.
    rig->flags &= ~GMCAM_FLAG_REMEMBER;
    rig->pitchMax = 0.7853982f;
    rig->pitchMin = 0.2617994f;
    rig->curveMaxDistance = 700;
    rig->curveMinDistance = 150;
    // Mode 0 takes the pitch from the curve: 15 degrees at distance 150, 45 at the starting 700.
    rig->pitchMode = 0;
    rig->heightTarget = 0;
    rig->yawTarget = viewYaw;
    rig->distanceTarget = 700;
    RigUnwrap(rig);
}

uint32_t CGmCamOrbit::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    // Turns until a drag or wheel clears spinning; a full circle takes about 157 seconds.
    if (spinning != 0)
        RigAddYaw(rig, dt * ORBIT_SPIN * spinDirection, false);
    // Negative is up: the focus sits at 92 percent of the agent's height, or at its position when
    // dead.
    const float wanted = (AvCharGetStatus(agent) & GMCAM_STATUS_DEAD) ? 0.0f : -AvGetHeight(agent) * HEIGHT_SHARE;
    const float step = ORBIT_HEIGHT_SPEED * dt;
    // Limited to 100 units a second, so the view sinks after a death instead of dropping.
    focusHeight += std::clamp(wanted - focusHeight, -step, step);
    rig->heightTarget = focusHeight;
    GmCamRigUpdate(rig, dt, ORBIT_RATE, GmCamAgentPosition(agent), GmCamAgentFacing(agent), GmCamGetState()->settings.fov);
    return 1;
}

void CGmCamOrbit::OnRemove(GmCamRig *rig) {
    rig->minDistance = 25;
}

void CGmCamOrbit::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    spinning = 0;
    // While mode 0 ran, RigUpdate kept pitchTarget on the curve, so manual control takes over from
    // that angle without a jump.
    if (rig->pitchMode == 0)
        rig->pitchMode = 1;
    GmCamDefaultDrag(rig, buttons, delta);
}

void CGmCamOrbit::OnWheel(GmCamRig *rig, int32_t steps) {
    spinning = 0;
    // In mode 1 the pitch no longer depends on the distance, so zooming keeps the angle.
    if (rig->pitchMode == 0)
        rig->pitchMode = 1;
    GmCamDefaultWheel(rig, steps);
}
