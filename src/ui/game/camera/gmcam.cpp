/*
 * Turns mode requests, agent choices, mouse input and buff events into one camera view: an eye
 * position, a target and a field of view. The highest-priority request picks a kind, Rebuild makes
 * the controller for it, and that controller moves a rig shared by whichever kind is in use.
 * GmCamUpdate advances shake and held rotation, runs the controller, then reads the rig through
 * TakeView and fades the controlled character when the eye is close. The state is one lazily
 * created object, while the mode requests sit beside it in a static array. GmCamReset leaves no
 * controller behind, so GmCamUpdate writes no view until a later call rebuilds one.
 */
#include "ui/game/camera/gmcam.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlrand.h"
#include "char/cli/charclichar.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/camera/gmcamctl.h"
#include "ui/game/view/gmworld.h"

namespace {

// The kind each request selects, in priority order.
struct GmCamPriority {
    uint32_t mode;
    uint32_t kind;
};
// ChooseKind takes the first row whose request is nonzero, so row order is behaviour. With DUO and
// FREE both set, FREE wins; clearing FREE falls back to DUO because its request is still stored.
constexpr GmCamPriority s_priority[] = {
    {GMCAM_MODE_FREE, GMCAM_KIND_FREE},
    {GMCAM_MODE_OBSERVE_AUTO, GMCAM_KIND_OBSERVE_AUTO},
    {GMCAM_MODE_OBSERVE, GMCAM_KIND_OBSERVE},
    {GMCAM_MODE_CINEMATIC, GMCAM_KIND_CINEMATIC},
    {GMCAM_MODE_ORBIT, GMCAM_KIND_ORBIT},
    {GMCAM_MODE_DUO, GMCAM_KIND_DUO},
    {GMCAM_MODE_FACING, GMCAM_KIND_FACING},
    {GMCAM_MODE_FACING_LOCK, GMCAM_KIND_FACING_LOCK},
    {GMCAM_MODE_STEER, GMCAM_KIND_STEER},
};

// Both ends are inclusive: {2410, 2410} is a single skill, and 2409 falls in the gap between two
// ranges.
struct GmCamSkillRange {
    uint32_t first, last;
};
constexpr GmCamSkillRange s_duoSkills[] = {{2310, 2327}, {2401, 2408}, {2410, 2410}};
constexpr uint32_t s_duoMissions[] = {686, 687, 688};

// Rotation keys and vectors turn as a drag of this many units a second.
constexpr float ROTATE_DRAG_SCALE = 1600.0f;
// The own character fades out between these distances from the camera.
constexpr float FADE_NEAR = 55.0f;
constexpr float FADE_FAR = 65.0f;
constexpr float VIEW_POINT_DISTANCE = 400.0f;
constexpr float VIEW_POINT_PITCH = 0.224f;
constexpr float VIEW_POINT_RAISE = 80.0f;

uint32_t s_mode[GMCAM_MODES];
GmCamState *s_state;

// Whichever entry point runs first creates the state. GmCamRestart frees it, so a pointer kept
// from GmCamGetState must not outlive that call.
GmCamState &State() {
    if (!s_state)
        s_state = new (MEMALLOC(sizeof(GmCamState))) GmCamState;
    return *s_state;
}

// Kinds for which Rebuild replays the buffs that are already running.
bool IsKindWithBuffs(uint32_t kind) {
    return kind == GMCAM_KIND_FOLLOW || kind == GMCAM_KIND_FACING_LOCK || kind == GMCAM_KIND_STEER ||
           kind == GMCAM_KIND_FACING;
}

uint32_t ChooseKind() {
    for (const GmCamPriority &p : s_priority)
        if (s_mode[p.mode])
            return p.kind;
    return GMCAM_KIND_FOLLOW;
}

void RemoveController(GmCamState &s) {
    if (CGmCamController *controller = s.m_controller) {
        // OnRemove still gets a live rig. The pointer is cleared before the destroy, so nothing
        // that reads the state meanwhile can reach a dying controller.
        controller->OnRemove(&s.rig);
        s.m_controller = nullptr;
        GmCamControllerDestroy(controller);
    }
}

// Replaces the controller to match s.kind and the current agent or marker. s.kind keeps the
// requested kind even when a fallback is built, so a later Rebuild with a living agent gives the
// requested one.
void Rebuild() {
    GmCamState &s = State();
    RemoveController(s);
    if (s.kind == GMCAM_KIND_FREE) {
        s.m_controller = GmCamControllerCreate(GMCAM_KIND_FREE, &s);
        return;
    }
    // Observing needs something to look at. With neither agent nor marker there is no controller,
    // and GmCamUpdate leaves its outputs untouched.
    if (s.kind == GMCAM_KIND_OBSERVE || s.kind == GMCAM_KIND_OBSERVE_AUTO) {
        if (s.agent || s.marker)
            s.m_controller = GmCamControllerCreate(s.kind, &s);
        return;
    }
    if (!s.agent || !AvAgentExists(s.agent)) {
        // The follow controller waits for the agent to live.
        s.m_controller = GmCamControllerCreate(GMCAM_KIND_FOLLOW, &s);
        return;
    }
    s.m_controller = GmCamControllerCreate(s.kind, &s);
    if (!s.m_controller || !IsKindWithBuffs(s.kind))
        return;
    // A new controller has not seen buffs that started before it existed, so each one is announced
    // again.
    for (GmCamBuff *buff = s.buffs.Head(); buff; buff = s.buffs.Next(buff))
        s.m_controller->OnBuffStart(buff->skillId);
}

void FreeBuffs(GmCamState &s) {
    // Restarts from the head each time, because the node just handled is freed and cannot be
    // stepped from.
    while (GmCamBuff *buff = s.buffs.Head()) {
        s.buffs.Remove(buff);
        buff->~GmCamBuff();
        MemFree(buff);
    }
}

MathVec3 RandomOffset(float amplitude) {
    return MathVec3{(RandomFloat() - 0.5f) * amplitude, (RandomFloat() - 0.5f) * amplitude,
                    (RandomFloat() - 0.5f) * amplitude};
}

// Moves the curve on by one key. The old key2, reached at phase 1, becomes key1, which is where
// phase 0 starts, so the offset does not jump.
void ShiftShakeKeys(GmCamState &s) {
    s.shakeKey[0] = s.shakeKey[1];
    s.shakeKey[1] = s.shakeKey[2];
    s.shakeKey[2] = RandomOffset(s.shakeAmplitude);
}

void ClearShake(GmCamState &s) {
    s.shakeActive = s.shakePeriod = s.shakeAmplitude = s.shakePhase = 0;
    for (MathVec3 &key : s.shakeKey)
        key = MathVec3{0, 0, 0};
}

// The shake curve through the keys at phase t: key1 at 0, key2 at 1.
MathVec3 ShakeOffset(const GmCamState &s) {
    const float t = s.shakePhase, t2 = t * t, t3 = t2 * t;
    // The weights sum to 1 at any phase. At t = 0.5 they are -0.09375, 0.6875 and 0.40625; at t =
    // 0 only key1 counts and at t = 1 only key2.
    const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
    const float w1 = 1 + 0.5f * t3 - 1.5f * t2;
    const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
    return MathAdd3(MathAdd3(MathScale3(s.shakeKey[0], w0), MathScale3(s.shakeKey[1], w1)),
                    MathScale3(s.shakeKey[2], w2));
}

// The current view; a vertical one (which the renderer cannot orient) is
// replaced by the last view that was not.
void TakeView(GmCamState &s, bool lookBehind, MathVec3 *position, MathVec3 *target, float *fov) {
    *position = lookBehind && s.lookBehind ? s.rig.farTracker.current : s.rig.positionTracker.current;
    *target = s.rig.focusTracker.current;
    *fov = s.rig.fov;
    ASSERTMSG(*fov != 0.0f, "*fov != 0.0f");
    // jitterTime gates both effects. Plain jitter draws a new offset on each call, while a shake
    // follows its curve. Position and target move by the same offset, so the view shifts without
    // turning.
    if (s.jitterTime != 0) {
        const MathVec3 offset = s.shakeActive == 0 ? RandomOffset(s.jitterAmplitude) : ShakeOffset(s);
        *position = MathAdd3(*position, offset);
        *target = MathAdd3(*target, offset);
    }
    // Equal x and y means looking straight up or down. The test comes after the offset, so the
    // pair that is stored is exactly one that was returned.
    if (target->x == position->x && target->y == position->y) {
        *position = s.lastPosition;
        *target = s.lastTarget;
    } else {
        s.lastPosition = *position;
        s.lastTarget = *target;
    }
}

void SetFaded(uint32_t agent, uint8_t alpha) {
    AvSetBaseOpacity(agent, alpha);
    CharCliControlledSetFacing(alpha == 0);
}

// Sets the controlled character's opacity from the eye-to-target distance and remembers agent and
// alpha, so the setters run only on a change.
void Fade(GmCamState &s, const MathVec3 &position, const MathVec3 &target) {
    const MathVec3 d = MathSub3(target, position);
    const float d2 = MathDot3(d, d);
    uint32_t candidate = 0;
    uint8_t alpha = 255;
    // A NaN distance counts as far away: no candidate and alpha 255, which restores an agent that
    // is still faded.
    if (!std::isnan(d2)) {
        // Squared distances are compared, so the root is needed only inside the band between the
        // two limits.
        if (d2 < FADE_FAR * FADE_FAR)
            candidate = AvGetControlledAgent();
        if (d2 <= FADE_NEAR * FADE_NEAR) {
            alpha = 0;
        } else if (d2 < FADE_FAR * FADE_FAR) {
            float distance = d2;
            MathSqrt(&distance);
            // Linear across the band: at distance 60, (60 - 55) / 10 * 255 = 127.5, which rounds
            // to 128.
            const float a = std::round((distance - FADE_NEAR) / (FADE_FAR - FADE_NEAR) * 255);
            alpha = uint8_t(std::clamp(a, 0.0f, 255.0f));
        }
    }
    if (candidate == s.fadedAgent && alpha == s.fadedAlpha)
        return;
    // The old agent is restored first. SetFaded also makes a facing call that names no agent, so
    // the candidate's value has to be the last one set.
    if (s.fadedAgent && s.fadedAgent != candidate && AvAgentExists(s.fadedAgent))
        SetFaded(s.fadedAgent, 255);
    if (candidate && AvAgentExists(candidate))
        SetFaded(candidate, alpha);
    s.fadedAgent = candidate;
    s.fadedAlpha = alpha;
}

// The list is keyed by buff id, so a search by skill has to walk it.
bool HasBuffSkill(const GmCamState &s, uint32_t skillId) {
    for (const GmCamBuff *buff = s.buffs.Head(); buff; buff = s.buffs.Next(buff))
        if (buff->skillId == skillId)
            return true;
    return false;
}

void ToFloats(const MathVec3 &v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

GmCamState::GmCamState() : buffs(LIST_LINK_OFFSET(GmCamBuff, link)) {
    RigInit(&rig, settings.fov);
}

GmCamState::~GmCamState() {
    if (m_controller)
        GmCamControllerDestroy(m_controller);
    FreeBuffs(*this);
}

GmCamState *GmCamGetState() {
    return &State();
}

// Unlike GmCamReset, this also discards the settings, since the state is built anew.
void GmCamRestart() {
    if (s_state) {
        GmCamReset();
        s_state->~GmCamState();
        MemFree(s_state);
        s_state = nullptr;
    }
    // Needed for the case with no state yet, where GmCamReset did not run.
    for (uint32_t &mode : s_mode)
        mode = 0;
    State();
}

// Mission and skill must both match: skill 2327 counts in mission 687, but not in mission 685.
bool GmCamIsDuoSkill(uint32_t skillId) {
    const uint32_t mission = MissionCliGetMissionId();
    bool duoMission = false;
    for (uint32_t m : s_duoMissions)
        duoMission = duoMission || m == mission;
    if (!duoMission)
        return false;
    for (const GmCamSkillRange &r : s_duoSkills)
        if (skillId >= r.first && skillId <= r.last)
            return true;
    return false;
}

void GmCamRigUpdate(GmCamRig *rig, float dt, float rate, const MathVec3 &focus, const MathVec2 &direction,
                    float fov) {
    RigUpdate(rig, &State().m_lineList, dt, rate, focus, direction, fov);
}

// Returns the camera to an agentless follow kind but keeps the settings, and takes the rig's field
// of view from them.
void GmCamReset() {
    GmCamState &s = State();
    for (uint32_t &mode : s_mode)
        mode = 0;
    // Has to come before RigReset, because OnRemove is handed the rig as the controller left it.
    RemoveController(s);
    s.agent = 0;
    FreeBuffs(s);
    RigReset(&s.rig, s.settings.fov);
    s.rotateVector = MathVec2{0, 0};
    // The stored fallback must not be vertical itself, so its position and target differ in x and
    // y.
    s.lastPosition = MathVec3{1, 1, 1};
    s.lastTarget = MathVec3{0, 0, 0};
    // A character left faded would stay invisible under the next camera.
    if (s.fadedAgent && s.fadedAlpha != 255 && AvAgentExists(s.fadedAgent))
        SetFaded(s.fadedAgent, 255);
    s.fadedAgent = 0;
    s.fadedAlpha = 255;
    s.secondAgent = 0;
    s.marker = 0;
    s.lookBehind = 0;
    s.jitterTime = s.jitterAmplitude = 0;
    s.shakeActive = 0;
    s.kind = GMCAM_KIND_FOLLOW;
}

// Stores the request and rebuilds only if the winning kind changes. A request outranked by another
// waits in s_mode without disturbing the running controller.
void GmCamSetMode(uint32_t mode, uint32_t value) {
    ASSERTMSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    s_mode[mode] = value;
    const uint32_t kind = ChooseKind();
    GmCamState &s = State();
    if (kind == s.kind)
        return;
    s.kind = kind;
    Rebuild();
}

uint32_t GmCamGetMode(uint32_t mode) {
    ASSERTMSG(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    return s_mode[mode];
}

// Agent and marker exclude each other. This rebuilds even for the same agent, which lets the
// requested kind replace the follow fallback once the agent exists.
void GmCamSetAgent(uint32_t agent) {
    GmCamState &s = State();
    s.agent = agent;
    s.marker = 0;
    Rebuild();
}

void GmCamSetMarker(uint32_t marker) {
    GmCamState &s = State();
    s.agent = 0;
    s.marker = marker;
    Rebuild();
}

// Passing 0, the main agent or the current second agent clears the second agent. With main agent
// 5, calling with 7 sets it and calling with 7 again removes it.
void GmCamSetSecondAgent(uint32_t agent) {
    GmCamState &s = State();
    if (agent != s.agent && agent && agent != s.secondAgent) {
        s.secondAgent = agent;
        Rebuild();
    } else if (s.secondAgent) {
        s.secondAgent = 0;
        Rebuild();
    }
}

void GmCamOnAgentDestroyed(uint32_t agent) {
    GmCamState &s = State();
    if (agent != s.agent)
        return;
    s.agent = 0;
    // A running cinematic keeps its controller when its agent goes.
    if (s.kind != GMCAM_KIND_CINEMATIC)
        Rebuild();
}

void GmCamUpdate(float dt, float position[3], float target[3], float *fov) {
    GmCamState &s = State();
    if (s.jitterTime != 0) {
        // Clamping to exactly 0 is what lets the equality tests on jitterTime end the effect.
        s.jitterTime = std::max(0.0f, s.jitterTime - dt);
        // GmCamShake stores the period in shakeActive too, so a nonzero value here also means the
        // division below has a nonzero divisor.
        if (s.shakeActive != 0) {
            s.shakePhase += dt / s.shakePeriod;
            // The period comes with a notification: a tiny one must not
            // spin here. Past three shifts every key is fresh anyway.
            if (s.shakePhase >= 1) {
                // From phase 0, a dt of 0.05 with period 0.02 gives 2.5: two key shifts and a
                // remaining phase of 0.5. An infinite phase restarts at 0 after three shifts.
                const float whole = std::floor(s.shakePhase);
                s.shakePhase = std::isfinite(whole) ? s.shakePhase - whole : 0.0f;
                for (float i = 0; i < std::min(whole, 3.0f); ++i)
                    ShiftShakeKeys(s);
            }
        }
    }
    if (s.jitterTime == 0 && s.shakeActive != 0)
        ClearShake(s);
    if (!s.m_controller)
        return;
    if (s.rotateVector.x != 0 || s.rotateVector.y != 0) {
        // Scaling by dt makes the turn independent of frame rate: 0.5 held for 0.02 seconds is a
        // drag of 16 units.
        const MathVec2 delta{s.rotateVector.x * dt * ROTATE_DRAG_SCALE, s.rotateVector.y * dt * ROTATE_DRAG_SCALE};
        s.m_controller->OnDrag(&s.rig, GMCAM_BUTTON_TURN, delta);
        s.rig.mouseTimer = 0;
    }
    // The cinematic controller may replace itself here: touch it no more.
    if (!s.m_controller->Update(&s.rig, dt, s.agent))
        return;
    MathVec3 p, t;
    float f;
    TakeView(s, true, &p, &t, &f);
    ToFloats(p, position);
    ToFloats(t, target);
    *fov = f;
    if (!HasBuffSkill(s, GMCAM_SKILL_LOW_VIEW))
        Fade(s, p, t);
}

// Reads the view without advancing time, though it still updates the stored fallback view and,
// during plain jitter, draws a fresh offset.
void GmCamGetView(float position[3], float target[3], float *fov) {
    ASSERTMSG(position, "position");
    ASSERTMSG(target, "target");
    ASSERTMSG(fov, "fov");
    for (int i = 0; i < 3; ++i)
        position[i] = target[i] = 0;
    *fov = 0;
    MathVec3 p, t;
    TakeView(State(), true, &p, &t, fov);
    ToFloats(p, position);
    ToFloats(t, target);
}

// Reads the trackers directly, so jitter and the vertical fallback do not apply. The result is not
// normalised; its length is the distance from eye to focus.
void GmCamGetViewDir(float out[3], uint32_t useLookBehind) {
    const GmCamState &s = State();
    const MathVec3 &position =
        useLookBehind && s.lookBehind ? s.rig.farTracker.current : s.rig.positionTracker.current;
    ToFloats(MathSub3(s.rig.focusTracker.current, position), out);
}

void GmCamViewFromPoint(const float ground[2], float yaw, float position[3], float target[3]) {
    const MathVec3 t{ground[0], ground[1], GmWorldGetAltitude(ground[0], ground[1]) - VIEW_POINT_RAISE};
    const float c = std::cos(VIEW_POINT_PITCH);
    const MathVec3 back{std::cos(yaw) * c, std::sin(yaw) * c, std::sin(VIEW_POINT_PITCH)};
    ToFloats(t, target);
    // Steps back from the target along the view direction. At yaw 0 the eye's x is about 390 below
    // the target's and its z about 89 below.
    ToFloats(MathSub3(t, MathScale3(back, VIEW_POINT_DISTANCE)), position);
}

void GmCamSetLookBehind(uint32_t on) {
    // The free camera ignores switching it on.
    if (!on || !s_mode[GMCAM_MODE_FREE])
        State().lookBehind = on;
}

void GmCamSetFreeLook(uint32_t on) {
    GmCamRig &rig = State().rig;
    if (on)
        rig.flags |= GMCAM_FLAG_FREE_LOOK;
    else
        rig.flags &= ~GMCAM_FLAG_FREE_LOOK;
}

uint32_t GmCamIsFreeLook() {
    return (State().rig.flags & GMCAM_FLAG_FREE_LOOK) ? 1 : 0;
}

void GmCamSetInvertY(uint32_t on) {
    GmCamRig &rig = State().rig;
    if (on)
        rig.flags |= GMCAM_FLAG_INVERT_Y;
    else
        rig.flags &= ~GMCAM_FLAG_INVERT_Y;
}

uint32_t GmCamIsInvertY() {
    return (State().rig.flags & GMCAM_FLAG_INVERT_Y) ? 1 : 0;
}

void GmCamSetRotateVector(const float v[2]) {
    GmCamState &s = State();
    // Inversion is applied when the vector is stored, so changing the flag affects a held rotation
    // only after the next call. GmCamMouseDrag applies it per event.
    s.rotateVector = MathVec2{v[0], (s.rig.flags & GMCAM_FLAG_INVERT_Y) ? -v[1] : v[1]};
}

void GmCamMouseDrag(uint32_t buttons, const float delta[2]) {
    GmCamState &s = State();
    if (s.m_controller) {
        const MathVec2 d{delta[0], (s.rig.flags & GMCAM_FLAG_INVERT_Y) ? -delta[1] : delta[1]};
        s.m_controller->OnDrag(&s.rig, buttons, d);
    }
    s.rig.mouseTimer = 0;
}

void GmCamMouseWheel(int32_t steps) {
    GmCamState &s = State();
    if (s.m_controller)
        s.m_controller->OnWheel(&s.rig, steps);
    s.rig.mouseTimer = 0;
}

void GmCamNoteWalk() {
    State().rig.walkTimer = 0;
}

void GmCamNoteClick() {
    State().rig.clickTimer = 0;
}

void GmCamNoteSelect() {
    State().rig.selectTimer = 0;
}

void GmCamBuffAdd(const GmCamBuffRecord &record) {
    // The mode is set first, so that if it swaps controllers, the new one receives the OnBuffStart
    // below.
    if (GmCamIsDuoSkill(record.skillId))
        GmCamSetMode(GMCAM_MODE_DUO, 1);
    GmCamState &s = State();
    THashKeyVal key;
    key.m_value = record.buffId;
    GmCamBuff *buff = s.buffs.Find(key);
    // A buff id the server repeats replaces its record: one node per id.
    if (!buff) {
        buff = new (MEMALLOC(sizeof(GmCamBuff))) GmCamBuff;
        buff->m_value = record.buffId;
        s.buffs.Add(buff);
    }
    buff->skillId = record.skillId;
    buff->secondWord = record.secondWord;
    buff->buffId = record.buffId;
    if (s.m_controller)
        s.m_controller->OnBuffStart(record.skillId);
}

void GmCamBuffRemove(uint32_t buffId) {
    GmCamState &s = State();
    THashKeyVal key;
    key.m_value = buffId;
    GmCamBuff *buff = s.buffs.Find(key);
    if (!buff)
        return;
    // Copied out because the record is freed before the duo test needs it.
    const uint32_t skillId = buff->skillId;
    if (s.m_controller)
        s.m_controller->OnBuffEnd(skillId);
    s.buffs.Remove(buff);
    buff->~GmCamBuff();
    MemFree(buff);
    // Must follow the removal: leaving duo can rebuild a kind that replays the list, and the ended
    // buff would be started again.
    if (GmCamIsDuoSkill(skillId))
        GmCamSetMode(GMCAM_MODE_DUO, 0);
}

void GmCamJitter(float amplitude, float duration) {
    GmCamState &s = State();
    s.jitterAmplitude = amplitude;
    s.jitterTime = duration;
}

void GmCamShake(float amplitude, float period, float duration) {
    GmCamState &s = State();
    s.shakeAmplitude = amplitude;
    s.shakePeriod = period;
    s.shakePhase = 0;
    for (MathVec3 &k : s.shakeKey)
        k = MathVec3{0, 0, 0};
    // Three shifts fill all three keys with random offsets, so the shake is already displaced at
    // phase 0.
    for (int i = 0; i < 3; ++i)
        ShiftShakeKeys(s);
    s.jitterAmplitude = 0;
    s.jitterTime = duration;
    // A period of 0 leaves the shake inactive. TakeView then uses the jitter branch, whose
    // amplitude was just set to 0, and nothing moves.
    s.shakeActive = period;
}

void GmCamSetFov(float degrees) {
    // Stored in radians: 90 degrees becomes about 1.5708.
    State().settings.fov = degrees * 3.1415927f / 180;
}

void GmCamSetRotateSpeed(float x) {
    // Zero and negative speeds are raised to 0.001, so the stored speed cannot stop or reverse the
    // rotation.
    State().settings.rotateSpeed = x < 0.001f ? 0.001f : x;
}
