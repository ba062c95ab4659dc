// The pre-game stage's orbiting camera: targets per mode, the smoothed glide
// towards them, mouse rotation and zoom, and the eye that results. Pure
// arithmetic on one record, so the scene and its tests share it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"

inline constexpr uint32_t PREGAME_CAMERA_MODES = 4;
// What the mouse may do in a mode.
inline constexpr uint32_t PREGAME_CAMERA_PITCH = 0x1;
inline constexpr uint32_t PREGAME_CAMERA_YAW = 0x2;
inline constexpr uint32_t PREGAME_CAMERA_ZOOM = 0x4;

// Right button rotates, middle button zooms (button-state masks).
inline constexpr uint32_t PREGAME_CAMERA_ROTATE_BUTTON = 0x4;
inline constexpr uint32_t PREGAME_CAMERA_ZOOM_BUTTON = 0x2;

inline constexpr float PREGAME_PITCH_MIN = -0.24504423f;
inline constexpr float PREGAME_PITCH_MAX = 0.9424779f;
inline constexpr float PREGAME_DISTANCE_MIN = 85.0f;
inline constexpr float PREGAME_DISTANCE_MAX = 250.0f;
inline constexpr float PREGAME_FOV_WIDE = 1.3089969f;    // 75 degrees
inline constexpr float PREGAME_FOV_CLOSE = 0.8726647f;   // 50 degrees
inline constexpr float PREGAME_DEFAULT_HEIGHT = 70.0f;

struct PregameCamera {
    SmoothDamp pitch;
    uint32_t mode;
    // x: lateral offset along the viewing direction, y: height above the
    // stage point.
    SmoothDamp2 offset;
    SmoothDamp distance;
    SmoothDamp fov;
    float charHeight;
    float variantHeights[2];
    SmoothDamp yaw;
};

void PregameCameraInit(PregameCamera *cam);
uint32_t PregameCameraGetModeFlags(uint32_t mode);
// False (and nothing changed) for a mode beyond the four; the caller then
// recomputes the offset target.
bool PregameCameraSetMode(PregameCamera *cam, uint32_t mode);
// Mode 0's slow turn, then every smoothing step.
void PregameCameraStep(PregameCamera *cam, float seconds);
// Heights grow towards negative z.
void PregameComputeCamera(const PregameCamera &cam, const MathVec3 &stagePoint, bool useTargets, MathVec3 *eye,
                          MathVec3 *lookAt);

// Right-button drag rotates (as the mode allows), middle-button drag zooms.
void PregameCameraMouseDelta(PregameCamera *cam, float dx, float dy, uint32_t buttonState);
// Wheel turns of 120 a notch; nothing in the store or in mode 0.
void PregameCameraWheel(PregameCamera *cam, int32_t delta, bool inStore);
void PregameZoom(PregameCamera *cam, float amount);

// The focused character's measured heights; both variant heights 0 (nothing
// measured yet) frames the default height.
void PregameCameraSetHeights(PregameCamera *cam, float height, const float variantHeights[2]);
// Height offset that keeps the character framed in a visible span (world
// units of the screen's height at the stage point).
float PregameCameraHeightOffset(const PregameCamera &cam, float visibleSpan);

// The cloth wind at a wind time: a slow figure in the horizontal plane.
MathVec3 PregameWindAt(float seconds);
