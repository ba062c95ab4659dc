// The observer cameras: a plain one on an agent or a map marker, and one
// that turns and zooms by itself towards where the fighting is.
#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/agent/agapi.h"
#include "engine/map/mapapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
// The same 54 degrees that RigAddPitch allows, needed here because the automatic camera writes
// pitchTarget directly.
constexpr float PITCH_LIMIT = 0.9424779f;
constexpr float OBSERVE_RAISE = 100.0f;
constexpr float OBSERVE_TRACK_RATE = 2.5f;
constexpr float OBSERVE_RATE = 6.0f;
constexpr uint32_t CENTROID_FLAGS = 0x88;
constexpr float NEAR_RADIUS = 168.0f;
constexpr float ENEMY_NEAR = 1000.0f, ENEMY_FAR = 2000.0f;
constexpr float LEAD_DISTANCE = 600.0f;
constexpr float OCTANT = 0.7853982f;  // 45 degrees
// A sixteenth of pi, 11.25 degrees: within this error the automatic turn slows down.
constexpr float SPIN_SETTLED = 0.19634955f;
constexpr float AUTO_NEAR = 500.0f, AUTO_FAR = 2250.0f;
constexpr float AUTO_JUMP = 2000.0f;
constexpr float AUTO_TRACK_SPEED = 300.0f;
// Player input suspends the automatic camera, which fades back in between
// these times after the last drag or wheel.
constexpr float AUTO_INPUT_PAUSE = 2.0f, AUTO_INPUT_RESUME = 7.0f;

// Tests x alone: a point is marked unset through its x, so code that sets a point must fill it
// whole.
bool IsSet(const MathVec3 &p) {
    return p.x != GMCAM_UNSET;
}

float HorizontalDistSq(const MathVec3 &a, const MathVec3 &b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

float DistSq(const MathVec3 &a, const MathVec3 &b) {
    const MathVec3 d = MathSub3(a, b);
    return MathDot3(d, d);
}

// Takes off at most one turn, enough for the difference of two angles that each lie within half a
// turn of zero: 3 - (-3) = 6 becomes about -0.28.
float Wrap(float a) {
    if (a > PI)
        return a - TWO_PI;
    if (a < -PI)
        return a + TWO_PI;
    return a;
}

// The rig's setup shared by both observer kinds.
struct GmCamObserveSetup {
    float minDistance, maxDistance;
    float pitchMin, pitchMax;
    float distanceTarget;
};

// Prepares the rig and seeds the tracker. The pitch, yaw and distance setup runs only if the
// remember flag is set, and clears it, so going from one observer to the next keeps the current
// view.
void ObserveStart(GmCamRig *rig, GmCamTracker *tracker, const MathVec3 &goal, const GmCamObserveSetup &setup) {
    GmCamSetLimits(rig, setup.maxDistance, setup.minDistance);
    rig->flags |= GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_CLAMP_TERRAIN;
    // Coming from a remembering controller: the observer's own pitch curve.
    if (rig->flags & GMCAM_FLAG_REMEMBER) {
        rig->pitchMin = setup.pitchMin;
        rig->pitchMax = setup.pitchMax;
        rig->curveMinDistance = setup.minDistance;
        rig->curveMaxDistance = setup.maxDistance;
        rig->pitchMode = 0;
        rig->flags &= ~GMCAM_FLAG_REMEMBER;
        rig->heightTarget = 0;
        // Takes the yaw of the view on screen, so the change of camera does not swing it.
        // RigUnwrap must come after, as it fits yaw to this new target.
        rig->yawTarget = RigViewYaw(rig);
        rig->distanceTarget = setup.distanceTarget;
        RigUnwrap(rig);
    }
    tracker->goal = goal;
    // Glides over from the point last looked at. If there is none, the goal is used, which may
    // itself be unset; the Update methods check for that.
    tracker->current = IsSet(rig->focusTracker.current) ? rig->focusTracker.current : goal;
}

void ObserveRemove(GmCamRig *rig) {
    rig->flags &= ~(GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_CLAMP_TERRAIN);
    GmCamSetLimits(rig, 900, 25);
}

}  // namespace

// Observe.

CGmCamObserve::CGmCamObserve(GmCamRig *rig, uint32_t agent, const MathVec3 &goal) : m_agent(agent) {
    // Distances 150 to 1400 with a pitch of 15 to 36 degrees between them, starting at 700.
    ObserveStart(rig, &tracker, goal, GmCamObserveSetup{150, 1400, 0.2617994f, 0.6283185f, 700});
}

// Follows the live agent, or else the last goal kept in the tracker: the map marker, or the place
// where the agent was last seen. Returns 0 while there is neither.
uint32_t CGmCamObserve::Update(GmCamRig *rig, float dt, uint32_t agent) {
    ASSERTMSG(agent == m_agent, "agent == m_agent");
    MathVec3 goal = tracker.goal;
    if (GmCamAgentLive(agent)) {
        goal = GmCamAgentPosition(agent);
        // Looks 100 above the agent's position. The raised point is what the tracker stores, so
        // the fallback above is not raised a second time.
        goal.z -= OBSERVE_RAISE;
    }
    // An agent that has not appeared yet leaves nothing to look at.
    if (!IsSet(goal))
        return 0;
    if (!IsSet(tracker.current))
        tracker.current = goal;
    // The unset speed is infinite and so sets no limit, and without snapping even a distant goal
    // is approached gradually, a quarter of the way for dt 0.1.
    GmCamTrackerMove(&tracker, dt, GMCAM_UNSET, OBSERVE_TRACK_RATE, goal, false);
    GmCamRigUpdate(rig, dt, OBSERVE_RATE, tracker.current, MathVec2{0, 1}, GmCamGetState()->settings.fov);
    return 1;
}

void CGmCamObserve::OnRemove(GmCamRig *rig) {
    ObserveRemove(rig);
}

// Observe auto.

CGmCamObserveAuto::CGmCamObserveAuto(GmCamRig *rig, uint32_t agent, const MathVec3 &goal) : m_agent(agent) {
    ObserveStart(rig, &tracker, goal, GmCamObserveSetup{AUTO_NEAR, AUTO_FAR, 0.3926991f, 0.7853982f, AUTO_NEAR});
}

// Averages the positions of agents whose horizontal distance from point lies between r0 and r1,
// bounds included, leaving out the given team; team 0 leaves out nobody. With no match it returns
// point itself, which Update relies on. The member array is scratch space: empty on entry, cleared
// before returning.
MathVec3 CGmCamObserveAuto::Centroid(const MathVec3 &point, float r0, float r1, uint32_t team) {
    ASSERTMSG(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
    AvEnumAgentsInRect(MapRect{point.x - r1, point.y - r1, point.x + r1, point.y + r1}, CENTROID_FLAGS,
                       &m_reusableAgentArray);
    MathVec3 sum{0, 0, 0};
    uint32_t added = 0;
    for (uint32_t i = 0; i < m_reusableAgentArray.Count(); ++i) {
        const uint32_t a = m_reusableAgentArray[i];
        if (team && AgentGetTeamToken(a) == team)
            continue;
        const MathVec3 p = GmCamAgentPosition(a);
        const float d = HorizontalDistSq(p, point);
        // The query covers a square whose corners reach about 1.41 times r1, so the distance has
        // to be tested again here.
        if (d >= r0 * r0 && d <= r1 * r1) {
            sum = MathAdd3(sum, p);
            ++added;
        }
    }
    m_reusableAgentArray.Clear();
    return added ? MathScale3(sum, 1.0f / float(added)) : point;
}

// Picks a focus among nearby agents, turns and zooms towards the opposing side, then moves the
// tracker and the rig. The yaw, pitch and distance changes are scaled by k, so they rest after
// player input, while the focus goes on being tracked.
uint32_t CGmCamObserveAuto::Update(GmCamRig *rig, float dt, uint32_t agent) {
    ASSERTMSG(agent == m_agent, "agent == m_agent");
    const bool live = GmCamAgentLive(agent);
    const MathVec3 base = live ? GmCamAgentPosition(agent) : tracker.goal;
    if (!IsSet(base))
        return 0;
    if (!IsSet(tracker.current))
        tracker.current = base;

    MathVec3 g = Centroid(base, 0, NEAR_RADIUS, 0);
    // Without a live agent and with nobody near, Centroid hands back the stored goal, which is
    // already raised. Raising it again would lift the focus by 100 on each update.
    if (!(g.x == tracker.goal.x && g.y == tracker.goal.y && g.z == tracker.goal.z))
        g.z -= OBSERVE_RAISE;
    // Searches the ring from 1000 to 2000 around the focus. With nobody there the result is g, the
    // distance below is 0 and the view gets no lead.
    const MathVec3 enemies = Centroid(g, ENEMY_NEAR, ENEMY_FAR, live ? AgentGetTeamToken(agent) : 0);

    // Lead the view towards the other side when it is far enough away.
    MathVec3 lead = g;
    // Can fail although each agent found is at least 1000 away: groups on opposite sides average
    // out near the focus, and then no side is favoured.
    if (HorizontalDistSq(g, enemies) > ENEMY_NEAR * ENEMY_NEAR) {
        // Rounding to steps of 45 degrees keeps the lead still while the agents shift about: 0.9
        // radians divides to 1.15, rounds to 1 and gives 0.785.
        const float a = std::round(std::atan2(enemies.y - g.y, enemies.x - g.x) / OCTANT) * OCTANT;
        lead.x += LEAD_DISTANCE * std::cos(a);
        lead.y += LEAD_DISTANCE * std::sin(a);
    }
    const MathVec3 &from = rig->positionTracker.current;
    const float wantYaw = std::atan2(lead.y - from.y, lead.x - from.x);
    // Zooms out when the focus has to travel 2000 or more, so the journey is seen from afar, and
    // back in once it is closer.
    const float wantDistance = DistSq(g, tracker.current) >= AUTO_JUMP * AUTO_JUMP ? AUTO_FAR : AUTO_NEAR;

    const float e = Wrap(wantYaw - rig->yawTarget);
    // Builds up by one a second to at most 2 while the view is off, and drains at the same pace
    // once settled, so turns start and end softly.
    spinSpeed = std::fabs(e) <= SPIN_SETTLED ? std::max(spinSpeed - dt, 0.0f) : std::min(spinSpeed + dt, 2.0f);
    // 0 up to 2 seconds after input, 1 from 7 seconds on, and linear between: 4.5 seconds gives
    // 0.5.
    const float k = rig->mouseTimer >= AUTO_INPUT_RESUME
                        ? 1.0f
                        : std::max(rig->mouseTimer - AUTO_INPUT_PAUSE, 0.0f) / (AUTO_INPUT_RESUME - AUTO_INPUT_PAUSE);

    // A rig that has never been placed takes its first yaw from the update.
    if (rig->yawTarget != GMCAM_UNSET)
        RigAddYaw(rig, std::min(spinSpeed * k * dt, 1.0f) * e, false);
    // In mode 0 RigUpdate would overwrite pitchTarget from the curve; mode 1 lets the eased value
    // below stand.
    rig->pitchMode = 1;
    const float f = std::min(k * dt, 1.0f);
    // Aims for the curve's pitch at the wanted distance, not the current one, so angle and zoom
    // arrive together.
    rig->pitchTarget = std::clamp(rig->pitchTarget + f * (RigPitchCurve(rig, wantDistance) - rig->pitchTarget),
                                  -PITCH_LIMIT, PITCH_LIMIT);
    rig->distanceTarget = std::clamp(rig->distanceTarget + f * (wantDistance - rig->distanceTarget),
                                     rig->minDistance, rig->maxDistance);

    // Within 168 of the goal the tracking rate drains away, so small shifts of the group barely
    // move the view.
    trackSpeed = DistSq(g, tracker.current) <= NEAR_RADIUS * NEAR_RADIUS ? std::max(trackSpeed - dt, 0.0f)
                                                                         : std::min(trackSpeed + dt, 2.0f);
    // The speed limit grows with the square of the zoom: 300 a second at distance 500, 1200 at
    // 1000, and from about 1225 on the cap of 6 holds it at 1800.
    const float scale = std::min((rig->distanceTarget / AUTO_NEAR) * (rig->distanceTarget / AUTO_NEAR), 6.0f);
    GmCamTrackerMove(&tracker, dt, scale * AUTO_TRACK_SPEED, trackSpeed * 0.8f, g, false);
    GmCamRigUpdate(rig, dt, OBSERVE_RATE, tracker.current, MathVec2{0, 1}, GmCamGetState()->settings.fov);
    return 1;
}

void CGmCamObserveAuto::OnRemove(GmCamRig *rig) {
    ObserveRemove(rig);
}
