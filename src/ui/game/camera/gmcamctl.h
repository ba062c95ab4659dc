// Camera controllers: the per-kind policy of the game camera. One lives at a
// time, owned by the camera state; it chooses what the camera follows, which
// direction it prefers and how quickly the rig smooths towards it, and how
// drags, the wheel and buffs change the rig.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamrig.h"

class CGmCamController {
public:
    CGmCamController() = default;
    CGmCamController(const CGmCamController &) = delete;
    CGmCamController &operator=(const CGmCamController &) = delete;
    virtual ~CGmCamController() = default;
    // 0 when there is no camera to place this frame.
    virtual uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) = 0;
    virtual void OnBuffStart(uint32_t) {}
    // Just before destruction: restores what the controller changed.
    virtual void OnRemove(GmCamRig *) {}
    virtual void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta);
    virtual void OnWheel(GmCamRig *rig, int32_t steps);
    virtual void OnBuffEnd(uint32_t) {}
};

// Kind 0: behind the followed agent, aligned with its walking.
class CGmCamFollow : public CGmCamController {
public:
    explicit CGmCamFollow(GmCamRig *rig);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnBuffStart(uint32_t skillId) override;
    void OnRemove(GmCamRig *rig) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;
    void OnWheel(GmCamRig *rig, int32_t steps) override;
    void OnBuffEnd(uint32_t skillId) override;

    uint32_t secondAgent = 0;
    uint32_t lowView = 0;
    uint32_t highFocus = 0;
    uint32_t aligned = 1;
};

// Kind 1: the running cut-scene's camera.
class CGmCamCinematic : public CGmCamController {
public:
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnDrag(GmCamRig *, uint32_t, const MathVec2 &) override {}
    void OnWheel(GmCamRig *, int32_t) override {}
};

// Kind 2: a slow spin around the agent until the player takes over.
class CGmCamOrbit : public CGmCamController {
public:
    CGmCamOrbit(GmCamRig *rig, uint32_t agent);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnRemove(GmCamRig *rig) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;
    void OnWheel(GmCamRig *rig, int32_t steps) override;

    float spinDirection = 1;
    float spinning = 1;
    float focusHeight = 0;
};

// Kind 3: the game master's free-flying camera, moved by its own keys.
class CGmCamFree : public CGmCamController {
public:
    CGmCamFree(GmCamRig *rig, uint32_t agent);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnRemove(GmCamRig *rig) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;
    void OnWheel(GmCamRig *rig, int32_t steps) override;

    MathVec3 position;
    float moveSpeed = 50;
    float turnSpeed = 50;
    uint32_t readoutShown = 0;
};

// Kind 6: behind the agent along its facing.
class CGmCamFacing : public CGmCamController {
public:
    explicit CGmCamFacing(GmCamRig *rig);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnBuffStart(uint32_t skillId) override;
    void OnRemove(GmCamRig *rig) override;
    void OnDrag(GmCamRig *, uint32_t, const MathVec2 &) override {}
    void OnWheel(GmCamRig *, int32_t) override {}
    void OnBuffEnd(uint32_t skillId) override;

    uint32_t lowView = 0;
    uint32_t highFocus = 0;
};

// Kind 4: the facing camera that holds the player's own view for a while
// after a drag.
class CGmCamFacingLock : public CGmCamFacing {
public:
    CGmCamFacingLock(GmCamRig *rig, uint32_t secondAgent);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;

    uint32_t secondAgent = 0;
    uint32_t holding = 0;
};

// Kind 5: behind the character's steering direction.
class CGmCamSteer : public CGmCamController {
public:
    explicit CGmCamSteer(GmCamRig *rig);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnBuffStart(uint32_t skillId) override;
    void OnRemove(GmCamRig *rig) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;
    void OnWheel(GmCamRig *rig, int32_t steps) override;
    void OnBuffEnd(uint32_t skillId) override;

    uint32_t lowView = 0;
    uint32_t highFocus = 0;
};

// Kind 7: an observer's view of an agent or a map marker.
class CGmCamObserve : public CGmCamController {
public:
    CGmCamObserve(GmCamRig *rig, uint32_t agent, const MathVec3 &goal);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnRemove(GmCamRig *rig) override;

    uint32_t m_agent = 0;
    GmCamTracker tracker;
};

// Kind 8: the observer camera that turns and zooms by itself towards where
// the fighting is.
class CGmCamObserveAuto : public CGmCamController {
public:
    CGmCamObserveAuto(GmCamRig *rig, uint32_t agent, const MathVec3 &goal);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnRemove(GmCamRig *rig) override;
    // The mean position of the agents r0 to r1 from point whose team differs
    // from team (every agent for team 0); the point itself when none.
    MathVec3 Centroid(const MathVec3 &point, float r0, float r1, uint32_t team);

    uint32_t m_agent = 0;
    float spinSpeed = 1;
    float trackSpeed = 1;
    TArray<uint32_t> m_reusableAgentArray{64};
    GmCamTracker tracker;
};

// Kind 9: the player and a partner, both in view.
class CGmCamDuo : public CGmCamController {
public:
    explicit CGmCamDuo(GmCamRig *rig);
    uint32_t Update(GmCamRig *rig, float dt, uint32_t agent) override;
    void OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) override;
    void OnWheel(GmCamRig *rig, int32_t steps) override;
    // The agent the camera keeps in view beside the followed one; 0: none.
    uint32_t FindPartner(uint32_t agent);

    uint32_t aligned = 1;
    TArray<uint32_t> m_agents{64};  // scratch of FindPartner
};

// The controller of kind for the camera state's agent, marker and second
// agent; null when the kind cannot be made now (an observer kind whose
// marker is unknown).
CGmCamController *GmCamControllerCreate(uint32_t kind, GmCamState *state);
void GmCamControllerDestroy(CGmCamController *controller);

// The shared drag and wheel.
void GmCamDefaultDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta);
void GmCamDefaultWheel(GmCamRig *rig, int32_t steps);

// Shared by the controllers.
inline constexpr float GMCAM_DRAG_TURN = -0.0013962634f;  // radians per drag unit
inline constexpr uint32_t GMCAM_STATUS_DEAD = 0x10;
inline constexpr uint32_t GMCAM_STATUS_LOW_FOCUS = 0x2000;
// Preference flag that keeps the facing-lock camera on the player's view.
inline constexpr uint32_t GMCAM_PREF_FLAG_HOLD_VIEW = 91;

bool GmCamAgentLive(uint32_t agent);
MathVec3 GmCamAgentPosition(uint32_t agent);
MathVec2 GmCamAgentFacing(uint32_t agent);
// The point the agent-following controllers look at: raised by the agent's
// height share, or for the two camera buffs by their fixed offsets.
MathVec3 GmCamAgentFocus(uint32_t agent, uint32_t lowView, uint32_t highFocus, float heightShare);
// The wanted yaw and distance back to the remembered ones.
void GmCamStartRemembered(GmCamRig *rig);
// The view's yaw becomes the wanted and current yaw (and the remembered
// one), so that the next controller starts where this one looked.
void GmCamKeepViewYaw(GmCamRig *rig);
void GmCamSetLimits(GmCamRig *rig, float maxDistance, float minDistance);
// Distance limits of the agent-following kinds, by first person and lowView.
void GmCamFollowLimits(GmCamRig *rig, uint32_t lowView);
// Limits back to the ones of a controller without the low view.
void GmCamLimitsByLowView(GmCamRig *rig, uint32_t lowView);
// The character's steering direction, and turning it to the wanted yaw.
MathVec2 GmCamSteerDirection();
void GmCamTurnCharacter(const GmCamRig *rig);
// Whether walking is the latest input; updates *aligned (the wanted yaw
// within one degree of the steering direction).
bool GmCamWalkAlign(const GmCamRig *rig, uint32_t *aligned);
// Leaves first person after quick zoom-out steps (calling the controller's
// wheel), else lets the tally decay.
void GmCamFirstPersonStep(CGmCamController *controller, GmCamRig *rig, float dt);
// Eases a far camera in once, until the player first zooms.
void GmCamAutoZoom(GmCamRig *rig, float dt);
// Sets or clears lowView and highFocus for a camera buff.
void GmCamBuffFlags(uint32_t skillId, uint32_t on, uint32_t *lowView, uint32_t *highFocus);
