// The game camera: once a rendered frame it decides where the game view's
// 3-D view stands, where it looks and how wide it sees.
//
// Independent parts of the game screen switch eleven request slots on and
// off (cut-scenes, the observer state, keyboard walking, a debug key, some
// buffs); a fixed priority turns the active requests into one camera kind,
// and one controller per kind drives the rig each frame. Around them the
// camera keeps the followed agent or map marker, an optional second agent,
// shake and jitter, look-behind, the fading of the player's own character
// when the camera comes too close to it, and the buffs some controllers
// react to.
//
// Coordinates are the map's: x and y horizontal, z down; angles in radians,
// times in seconds. UI thread only.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frmsg.h"
#include "ui/game/camera/gmcamrig.h"

class CGmCamController;

// Request slots.
inline constexpr uint32_t GMCAM_MODES = 11;
inline constexpr uint32_t GMCAM_MODE_CINEMATIC = 0;
inline constexpr uint32_t GMCAM_MODE_ORBIT = 1;
inline constexpr uint32_t GMCAM_MODE_FREE = 2;
inline constexpr uint32_t GMCAM_MODE_FACING_LOCK = 3;
inline constexpr uint32_t GMCAM_MODE_STEER = 4;
inline constexpr uint32_t GMCAM_MODE_MOUSE = 5;  // stored only
inline constexpr uint32_t GMCAM_MODE_FACING = 6;
inline constexpr uint32_t GMCAM_MODE_OBSERVE = 7;
inline constexpr uint32_t GMCAM_MODE_OBSERVE_AUTO = 8;
inline constexpr uint32_t GMCAM_MODE_OUTPOST = 9;  // stored only
inline constexpr uint32_t GMCAM_MODE_DUO = 10;

// Camera kinds, one controller class each.
inline constexpr uint32_t GMCAM_KIND_FOLLOW = 0;
inline constexpr uint32_t GMCAM_KIND_CINEMATIC = 1;
inline constexpr uint32_t GMCAM_KIND_ORBIT = 2;
inline constexpr uint32_t GMCAM_KIND_FREE = 3;
inline constexpr uint32_t GMCAM_KIND_FACING_LOCK = 4;
inline constexpr uint32_t GMCAM_KIND_STEER = 5;
inline constexpr uint32_t GMCAM_KIND_FACING = 6;
inline constexpr uint32_t GMCAM_KIND_OBSERVE = 7;
inline constexpr uint32_t GMCAM_KIND_OBSERVE_AUTO = 8;
inline constexpr uint32_t GMCAM_KIND_DUO = 9;

// Buffs the follow controllers react to; the first also stops the fading of
// the player's own character.
inline constexpr uint32_t GMCAM_SKILL_LOW_VIEW = 2504;
inline constexpr uint32_t GMCAM_SKILL_HIGH_FOCUS = 3401;

inline constexpr float GMCAM_DEFAULT_FOV = 1.3089970f;  // 75 degrees
inline constexpr uint32_t GMCAM_LINE_GROWTH = 21;
// Drag button bits: 4 turns, 2 zooms.
inline constexpr uint32_t GMCAM_BUTTON_ZOOM = 0x2;
inline constexpr uint32_t GMCAM_BUTTON_TURN = 0x4;

// The buff record that comes with a buff-added notification.
struct GmCamBuffRecord {
    uint32_t skillId;
    uint32_t secondWord;
    uint32_t buffId;
};

struct GmCamBuff : THashKeyVal {  // key: the buff id
    uint32_t skillId = 0;
    uint32_t secondWord = 0;
    uint32_t buffId = 0;
    THashLink link;
};

// Settings that outlive GmCamReset.
struct GmCamSettings {
    float fov = GMCAM_DEFAULT_FOV;
    float rotateSpeed = 1.0f;
    float freeSpeedScale = 1.0f;
    uint32_t firstPerson = 0;
    float zoomOutTally = 0;
    uint32_t freeKeys = 0;
};

struct GmCamState {
    GmCamState();
    ~GmCamState();
    GmCamState(const GmCamState &) = delete;
    GmCamState &operator=(const GmCamState &) = delete;

    uint32_t agent = 0;
    GmCamRig rig;
    TArray<MathVec3> m_lineList{GMCAM_LINE_GROWTH};
    CGmCamController *m_controller = nullptr;
    MathVec2 rotateVector{0, 0};
    uint32_t fadedAgent = 0;
    uint8_t fadedAlpha = 255;
    uint32_t secondAgent = 0;
    MathVec3 lastPosition{1, 1, 1}, lastTarget{0, 0, 0};
    uint32_t marker = 0;
    uint32_t lookBehind = 0;
    float jitterTime = 0, jitterAmplitude = 0;
    float shakeActive = 0;
    float shakeAmplitude = 0, shakePeriod = 0, shakePhase = 0;
    MathVec3 shakeKey[3] = {};
    uint32_t kind = GMCAM_KIND_FOLLOW;
    THashTable<GmCamBuff, THashKeyVal> buffs;
    GmCamSettings settings;
};

// All requests off, the controller removed, the state reset; the settings,
// the rig's limits and its remembered distance stay.
void GmCamReset();
void GmCamSetMode(uint32_t mode, uint32_t value);
uint32_t GmCamGetMode(uint32_t mode);
void GmCamSetAgent(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
// A new second agent is faced by the follow controllers; the followed
// agent, 0 or the current second agent again clear it.
void GmCamSetSecondAgent(uint32_t agent);
void GmCamOnAgentDestroyed(uint32_t agent);
// The per-frame step; the outs are written only when a controller placed
// the camera.
void GmCamUpdate(float dt, float position[3], float target[3], float *fov);
void GmCamGetView(float position[3], float target[3], float *fov);
void GmCamGetViewDir(float out[3], uint32_t useLookBehind);
// A view of the ground point from the standard distance and pitch.
void GmCamViewFromPoint(const float ground[2], float yaw, float position[3], float target[3]);
void GmCamSetLookBehind(uint32_t on);
void GmCamSetFreeLook(uint32_t on);
uint32_t GmCamIsFreeLook();
void GmCamSetInvertY(uint32_t on);
uint32_t GmCamIsInvertY();
void GmCamSetRotateVector(const float v[2]);
void GmCamMouseDrag(uint32_t buttons, const float delta[2]);
void GmCamMouseWheel(int32_t steps);
void GmCamNoteWalk();
void GmCamNoteClick();
void GmCamNoteSelect();
void GmCamBuffAdd(const GmCamBuffRecord &record);
void GmCamBuffRemove(uint32_t buffId);
void GmCamJitter(float amplitude, float duration);
void GmCamShake(float amplitude, float period, float duration);
void GmCamSetFov(float degrees);
void GmCamSetRotateSpeed(float x);
// Free-camera keys: *handled (0 or 1) tells the caller the key was taken.
void GmCamFreeKeyDown(uint32_t key, uint32_t *handled);
void GmCamFreeKeyUp(uint32_t key, uint32_t *handled);
void GmCamFreeRegisterKeys(FrameId frame);

// The one camera state, for its controllers and tests.
GmCamState *GmCamGetState();
// The camera and its settings back at their process-start values (a client
// restart, tests).
void GmCamRestart();
// Rig update with the camera state's terrain scratch.
void GmCamRigUpdate(GmCamRig *rig, float dt, float rate, const MathVec3 &focus, const MathVec2 &direction, float fov);
// Whether skill is one of the duo skills of the current mission.
bool GmCamIsDuoSkill(uint32_t skillId);
