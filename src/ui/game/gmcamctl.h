// Camera controllers: the per-kind policy of the game camera. One lives at a
// time, owned by the camera state; it chooses what the camera follows, which
// direction it prefers and how quickly the rig smooths towards it, and how
// drags, the wheel and buffs change the rig.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "ui/game/gmcam.h"
#include "ui/game/gmcamrig.h"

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
    explicit CGmCamFree(GmCamRig *rig);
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

    uint32_t aligned = 1;
};

// The controller of kind for the camera state's agent, marker and second
// agent; null when the kind cannot be made now (an observer kind whose
// marker is unknown).
CGmCamController *GmCamControllerCreate(uint32_t kind, GmCamState *state);
void GmCamControllerDestroy(CGmCamController *controller);

// The shared drag and wheel.
void GmCamDefaultDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta);
void GmCamDefaultWheel(GmCamRig *rig, int32_t steps);
