// The camera rig: the smoothing, terrain-following and collision stage every
// camera controller drives. A controller sets wanted yaw, pitch, distance and
// focus height and updates the rig once a frame with a focus point and a
// smoothing rate; the rig places the camera on a sphere around the focus,
// lifts the camera line over the terrain, keeps it above the terrain and the
// plane z = -20, pulls it in front of obstacles and moves three point
// trackers (camera position, the far-side point, the focus).
//
// Coordinates are the map's: x and y horizontal, z down (a smaller z is
// higher); yaw 0 looks along +x; angles in radians, times in seconds.
#pragma once
#include <cstdint>
#include <limits>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"

inline constexpr uint32_t GMCAM_FLAG_FREE_LOOK = 0x01;      // drags turn only the camera
inline constexpr uint32_t GMCAM_FLAG_INVERT_Y = 0x02;       // vertical input negated
inline constexpr uint32_t GMCAM_FLAG_NO_COLLIDE = 0x04;     // no pull-in, no push-out
inline constexpr uint32_t GMCAM_FLAG_CLAMP_TERRAIN = 0x08;  // 100 above the terrain, no slope lift
inline constexpr uint32_t GMCAM_FLAG_NO_TERRAIN = 0x10;     // no slope lift, no clamp
inline constexpr uint32_t GMCAM_FLAG_REMEMBER = 0x20;       // yaw and distance are remembered

// A value or time that was never set: farther than anything reachable.
inline constexpr float GMCAM_UNSET = std::numeric_limits<float>::infinity();
inline constexpr float GMCAM_STANDARD_RATE = 6.0f;
// A new tracker goal this far (or farther) from the last one is jumped to.
inline constexpr float GMCAM_SNAP_DISTANCE = 500.0f;
inline constexpr float GMCAM_PLANE_Z = -20.0f;
inline constexpr float GMCAM_PUSH_RADIUS = 50.0f;
inline constexpr float GMCAM_CELL = 96.0f;

struct GmCamTracker {
    MathVec3 current{GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
    MathVec3 goal{GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
};

struct GmCamRig {
    uint32_t pitchMode = 1;  // 0: the pitch follows the distance curve; 1: free
    float pitchMax = 0.5235988f;
    float pitchMin = -0.3926991f;
    float curveMaxDistance = 900, curveMinDistance = 25;
    float yaw = GMCAM_UNSET, pitch = 0, distance = 400, height = 0;
    uint32_t flags = 0;
    float m_persistentAngle = GMCAM_UNSET;
    float rememberedDistance = 400;
    float rate = GMCAM_STANDARD_RATE;
    float walkTimer = GMCAM_UNSET, mouseTimer = GMCAM_UNSET, clickTimer = GMCAM_UNSET,
          selectTimer = GMCAM_UNSET, resetTimer = 0, zoomTimer = GMCAM_UNSET;
    float yawTarget = GMCAM_UNSET, pitchTarget = 0.224f, distanceTarget = 400;
    float maxDistance = 900, minDistance = 25;
    float heightTarget = 0;  // negative raises
    GmCamTracker positionTracker, farTracker, focusTracker;
    float fov = 0, fovTarget = 0;
};

// A rig at its process-start values with the field of view given.
void RigInit(GmCamRig *rig, float fov);
// Free look off, yaws unset, standard rate, trackers unset, the field of
// view back to the setting; limits, curve, pitch mode and the remembered
// distance stay.
void RigReset(GmCamRig *rig, float fov);
void RigAddYaw(GmCamRig *rig, float delta, bool snap);
void RigAddPitch(GmCamRig *rig, float delta, bool snap);
void RigAddDistance(GmCamRig *rig, float delta, bool snap);
void RigSetYawFromDirection(GmCamRig *rig, const MathVec2 &direction);
// Turns the wanted yaw from agent towards other and sets *tension to the
// rate the caller then uses; false when either is 0 or has no view.
bool RigFaceAgent(GmCamRig *rig, uint32_t agent, uint32_t other, float *tension);
void RigUnwrap(GmCamRig *rig);
float RigPitchCurve(const GmCamRig *rig, float distance);
// One frame: `lineList` is the terrain profile scratch, reused across frames.
void RigUpdate(GmCamRig *rig, TArray<MathVec3> *lineList, float dt, float rate, const MathVec3 &focus,
               const MathVec2 &direction, float fov);
float RigViewYaw(const GmCamRig *rig);

// The smoothing steps (rate x dt of the way, at most all of it).
float GmCamSmoothLinear(float current, float target, float rate, float dt);
float GmCamSmoothAngle(float current, float target, float rate, float dt);
// Moves a tracker towards goal; a jump of GMCAM_SNAP_DISTANCE or more is
// taken at once when snapFar is set.
void GmCamTrackerMove(GmCamTracker *tracker, float dt, float maxSpeed, float rate, const MathVec3 &goal,
                      bool snapFar);
// Moves a tracker towards point around centre by radius, yaw and elevation
// (cut-scenes).
void GmCamTrackerOrbit(GmCamTracker *tracker, float dt, const MathVec3 &point, const MathVec3 &centre);
// The camera line's pitch lifted over the terrain along (dx, dy) from focus.
float GmCamSlopeLift(const GmCamRig *rig, TArray<MathVec3> *lineList, float dx, float dy, float pitch,
                     float distance, const MathVec3 &focus);
// The same over a terrain profile: its points in order from the focus
// outwards, the first under the focus.
float GmCamLiftOverProfile(const TArray<MathVec3> &line, float pitch, float distance, const MathVec3 &focus);
// Raises p so that a sphere of `radius` around it stays above the terrain's
// height grid.
void GmCamPushOut(MathVec3 *p, float radius);
