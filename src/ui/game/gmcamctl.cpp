/*
 * Turns mouse drags and wheel steps into changes of the rig's yaw, pitch and distance. The base
 * controller's handlers forward to the two shared functions, which an overriding controller can
 * also call.
 */
#include "ui/game/gmcamctl.h"

#include <algorithm>
#include <new>

#include "base/os/osmem.h"

namespace {

// Drags turn 0.08 degree per unit at rotation speed 1.
constexpr float DRAG_TURN = -0.0013962634f;
constexpr float DRAG_ZOOM = 750.0f;
constexpr float WHEEL_STEP = 93.75f;

}  // namespace

void GmCamDefaultDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    const float speed = GmCamGetState()->settings.rotateSpeed;
    // Turning wins when both buttons are held, so one drag never turns and zooms at once.
    if (buttons & GMCAM_BUTTON_TURN) {
        if (delta.x != 0)
            RigAddYaw(rig, speed * delta.x * DRAG_TURN, true);
        if (delta.y != 0)
            RigAddPitch(rig, speed * delta.y * DRAG_TURN, true);
    } else if ((buttons & GMCAM_BUTTON_ZOOM) && delta.y != 0) {
        // Zooming out slows down near the camera's close range.
        float f = 1;
        // A positive delta.y shortens the distance, by less the closer the camera is: the factor
        // is 1 from 400 up, 0.4 at 175 and 0.2 from 100 down.
        if (delta.y > 0)
            f = std::clamp((rig->distanceTarget - 25) / 375, 0.2f, 1.0f);
        RigAddDistance(rig, -delta.y * DRAG_ZOOM * f, true);
        rig->zoomTimer = 0;
    }
}

void GmCamDefaultWheel(GmCamRig *rig, int32_t steps) {
    if (!steps)
        return;
    // Positive steps move closer, 93.75 each.
    RigAddDistance(rig, -float(steps) * WHEEL_STEP, true);
    rig->zoomTimer = 0;
}

void CGmCamController::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    GmCamDefaultDrag(rig, buttons, delta);
}

void CGmCamController::OnWheel(GmCamRig *rig, int32_t steps) {
    GmCamDefaultWheel(rig, steps);
}

CGmCamController *GmCamControllerCreate(uint32_t, GmCamState *) {
    return nullptr;
}

void GmCamControllerDestroy(CGmCamController *controller) {
    if (!controller)
        return;
    // The virtual destructor runs by hand because the memory goes back through MemFree, not
    // delete.
    controller->~CGmCamController();
    MemFree(controller);
}
