/*
 * Holds a camera as damped values, each with a current value and a target, and turns them into an
 * eye and a look-at point. A mode change writes targets alone, and PregameCameraStep then moves
 * the current values towards them over time. Drag and zoom write both through SetNow, so the view
 * follows the hand without a glide. PregameCameraInit has to run first, because selecting a mode
 * reads the old one.
 */
#include "ui/uipregamecam.h"

#include <bit>
#include <cmath>

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float FACING_PITCH = 0.0190058f;
constexpr float TURN_SPEED = 0.01f;            // radians a second in mode 0
// This is 0.08 degrees, so 4500 pixels make a full turn.
constexpr float DRAG_RADIANS = 0.0013962634f;  // a pixel of drag
constexpr float DRAG_ZOOM = -750.0f;
constexpr float WHEEL_NOTCH = 120.0f;
constexpr float WHEEL_ZOOM = 13.75f;
constexpr float WIND_STRENGTH = 5.6f;

constexpr uint32_t s_modeFlags[PREGAME_CAMERA_MODES] = {
    0,
    PREGAME_CAMERA_YAW,
    PREGAME_CAMERA_PITCH | PREGAME_CAMERA_YAW | PREGAME_CAMERA_ZOOM,
    PREGAME_CAMERA_PITCH | PREGAME_CAMERA_YAW | PREGAME_CAMERA_ZOOM,
};

// With both equal the next step has no gap to close; setting current alone would let the view
// drift back to the old target.
void SetNow(SmoothDamp *s, float value) {
    s->current = value;
    s->target = value;
}

}  // namespace

void PregameCameraInit(PregameCamera *cam) {
    cam->pitch = {1.0f, 0, 0, 0};
    cam->mode = 0;
    cam->offset = {1.0f, {-50.0f, 75.0f}, {-50.0f, 75.0f}, {0, 0}};
    cam->distance = {1.0f, 100.0f, 100.0f, 0};
    cam->fov = {1.0f, PREGAME_FOV_WIDE, PREGAME_FOV_WIDE, 0};
    cam->charHeight = PREGAME_DEFAULT_HEIGHT;
    cam->variantHeights[0] = PREGAME_DEFAULT_HEIGHT;
    cam->variantHeights[1] = PREGAME_DEFAULT_HEIGHT;
    cam->yaw = {1.0f, 0, 0, 0};
}

uint32_t PregameCameraGetModeFlags(uint32_t mode) {
    return mode < PREGAME_CAMERA_MODES ? s_modeFlags[mode] : 0;
}

bool PregameCameraSetMode(PregameCamera *cam, uint32_t mode) {
    if (mode >= PREGAME_CAMERA_MODES)
        return false;
    const uint32_t previous = cam->mode;
    cam->mode = mode;
    switch (mode) {
    // The yaw target is left out because PregameCameraStep rewrites it on each step in this mode.
    case 0:
        cam->pitch.target = 0;
        cam->distance.target = 100.0f;
        cam->fov.target = PREGAME_FOV_WIDE;
        break;
    // Yaw keeps its old target, so after mode 0 the view stays where the slow turn left it.
    case 1:
        cam->pitch.target = FACING_PITCH;
        // One float step above 120: the creation doll's framing was tuned to it.
        cam->distance.target = std::bit_cast<float>(0x42F00001u);
        cam->fov.target = PREGAME_FOV_WIDE;
        break;
    case 2:
        cam->pitch.target = FACING_PITCH;
        cam->distance.target = 85.0f;
        cam->fov.target = PREGAME_FOV_CLOSE;
        cam->yaw.target = 0;
        break;
    default:
        // Only the turning login view is swung back to the front; coming from
        // creation keeps what the player set.
        if (previous == 0) {
            cam->pitch.target = FACING_PITCH;
            cam->distance.target = 100.0f;
            cam->yaw.target = 0;
        }
        cam->fov.target = PREGAME_FOV_WIDE;
        break;
    }
    return true;
}

void PregameCameraStep(PregameCamera *cam, float seconds) {
    if (cam->mode == 0) {
        cam->yaw.current += TURN_SPEED * seconds;
        // Keeping yaw within half a turn of 0 lets a later yaw target of 0 be reached the short
        // way round.
        if (cam->yaw.current > PI)
            cam->yaw.current -= TWO_PI;
        // Without this the smoothing below would pull the yaw back to a stale target.
        cam->yaw.target = cam->yaw.current;
    }
    MathSmoothDamp(&cam->pitch, seconds);
    MathSmoothDamp2(&cam->offset, seconds);
    MathSmoothDamp(&cam->distance, seconds);
    MathSmoothDamp(&cam->fov, seconds);
    MathSmoothDamp(&cam->yaw, seconds);
}

// With useTargets the result is the view once the glide has ended. The eye lies at distance d from
// the look-at point; yaw 0 puts it on the +y side and a positive pitch raises it. The eye is built
// from the finished look-at point, so the two outputs must be separate objects.
void PregameComputeCamera(const PregameCamera &cam, const MathVec3 &stagePoint, bool useTargets, MathVec3 *eye,
                          MathVec3 *lookAt) {
    const float y = useTargets ? cam.yaw.target : cam.yaw.current;
    const float p = useTargets ? cam.pitch.target : cam.pitch.current;
    const float d = useTargets ? cam.distance.target : cam.distance.current;
    const float l = useTargets ? cam.offset.target[0] : cam.offset.current[0];
    const float h = useTargets ? cam.offset.target[1] : cam.offset.current[1];
    const float sy = std::sin(y), cy = std::cos(y);
    const float sp = std::sin(p), cp = std::cos(p);
    *lookAt = {stagePoint.x + l * sy, stagePoint.y + l * cy, stagePoint.z - h};
    *eye = {lookAt->x + d * cp * sy, lookAt->y + d * cp * cy, lookAt->z - d * sp};
}

void PregameCameraMouseDelta(PregameCamera *cam, float dx, float dy, uint32_t buttonState) {
    const uint32_t flags = PregameCameraGetModeFlags(cam->mode);
    if (buttonState & PREGAME_CAMERA_ROTATE_BUTTON) {
        if ((flags & PREGAME_CAMERA_YAW) && dx != 0) {
            float yaw = cam->yaw.current + dx * DRAG_RADIANS;
            if (yaw > PI)
                yaw -= TWO_PI;
            else if (yaw < -PI)
                yaw += TWO_PI;
            SetNow(&cam->yaw, yaw);
        }
        if ((flags & PREGAME_CAMERA_PITCH) && dy != 0) {
            // Starting from the current value lets a drag take over in the middle of a glide.
            const float pitch = cam->pitch.current - dy * DRAG_RADIANS;
            SetNow(&cam->pitch, std::fmin(std::fmax(pitch, PREGAME_PITCH_MIN), PREGAME_PITCH_MAX));
        }
    } else if ((buttonState & PREGAME_CAMERA_ZOOM_BUTTON) && dy != 0) {
        PregameZoom(cam, dy * DRAG_ZOOM);
    }
}

void PregameCameraWheel(PregameCamera *cam, int32_t delta, bool inStore) {
    if (inStore || delta == 0 || cam->mode == 0)
        return;
    // The cast comes before the division so that part of a notch counts: a delta of 60 gives
    // -6.875 units, which is closer.
    PregameZoom(cam, -static_cast<float>(delta) / WHEEL_NOTCH * WHEEL_ZOOM);
}

// A positive amount moves away. Mode 1 passes the wheel's own check and is stopped here by its
// flags.
void PregameZoom(PregameCamera *cam, float amount) {
    if (!(PregameCameraGetModeFlags(cam->mode) & PREGAME_CAMERA_ZOOM))
        return;
    const float d = cam->distance.current + amount;
    SetNow(&cam->distance, std::fmin(std::fmax(d, PREGAME_DISTANCE_MIN), PREGAME_DISTANCE_MAX));
}

void PregameCameraSetHeights(PregameCamera *cam, float height, const float variantHeights[2]) {
    // One non-zero variant height is enough to accept all three values.
    if (variantHeights[0] == 0 && variantHeights[1] == 0) {
        cam->charHeight = PREGAME_DEFAULT_HEIGHT;
        cam->variantHeights[0] = PREGAME_DEFAULT_HEIGHT;
        cam->variantHeights[1] = PREGAME_DEFAULT_HEIGHT;
        return;
    }
    cam->charHeight = height;
    cam->variantHeights[0] = variantHeights[0];
    cam->variantHeights[1] = variantHeights[1];
}

float PregameCameraHeightOffset(const PregameCamera &cam, float visibleSpan) {
    if (cam.mode == 0)
        return 75.0f;
    float h = cam.charHeight;
    float v = visibleSpan;
    if (cam.mode == 1) {
        h = cam.variantHeights[1];
        v = 0.8f * visibleSpan;
    }
    // A character taller than the span is framed from the head down: height 70 in a span of 60
    // gives 40, and the top edge is then 40 + 30 = 70. The two formulas agree at v == h, so the
    // view does not jump there.
    return v < h ? h - v / 2 : h / 2;
}

MathVec3 PregameWindAt(float seconds) {
    // The phase keeps this term above zero at time 0, where the other sine is 0, so the wind has a
    // direction from the start.
    const float a = std::sin(3.223f * seconds + 0.1243123f);
    const float b = std::sin(2.223f * seconds);
    if (a == 0 && b == 0)
        return {0, 0, 0};
    MathVec3 wind;
    MathNormalize3Fast(&wind, MathVec3{b, a, 0});
    return {wind.x * WIND_STRENGTH, wind.y * WIND_STRENGTH, 0};
}
