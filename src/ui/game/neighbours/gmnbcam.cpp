/*
 * Most calls here just write their name and arguments to the NbRecord log. The rest of the
 * behaviour rests on three pieces of file-level state: a table of modes, the invert flag and a
 * view made of eye, target and field of view. GmNbCamSetView stores the view and GmCamUpdate hands
 * it out on later calls. GmCamReset zeroes the modes alone, so the view and the invert flag last
 * until they are set again.
 */
#include "ui/game/neighbours/gmnbcam.h"

#include <cstring>

#include "main/neighbours/nbrecord.h"

namespace {
uint32_t s_modes[11];
uint32_t s_invertY;
// A field of view of 0 doubles as the mark that no view is set, whatever the eye and target hold.
float s_eye[3], s_target[3], s_fov;
}  // namespace

void GmCamReset() {
    NbRecord("GmCamReset");
    std::memset(s_modes, 0, sizeof(s_modes));
}

void GmCamSetMode(uint32_t mode, uint32_t value) {
    NbRecord("GmCamSetMode(%u, %u)", mode, value);
    // Modes 0 to 10 are stored. Mode 11 and above is still recorded but then dropped, and
    // GmCamGetMode answers 0 for it.
    if (mode < 11)
        s_modes[mode] = value;
}

uint32_t GmCamGetMode(uint32_t mode) {
    return mode < 11 ? s_modes[mode] : 0;
}

void GmCamSetAgent(uint32_t agent) {
    NbRecord("GmCamSetAgent(%u)", agent);
}

void GmCamSetMarker(uint32_t marker) {
    NbRecord("GmCamSetMarker(%u)", marker);
}

void GmCamSetSecondAgent(uint32_t agent) {
    NbRecord("GmCamSetSecondAgent(%u)", agent);
}

void GmCamOnAgentDestroyed(uint32_t agent) {
    NbRecord("GmCamOnAgentDestroyed(%u)", agent);
}

// While no view is set the outputs are left untouched, so the caller's own values stand.
void GmCamUpdate(float, float position[3], float target[3], float *fov) {
    if (s_fov == 0)
        return;
    // The size comes from the static array, because an array parameter is really a pointer and its
    // sizeof would be the pointer's.
    std::memcpy(position, s_eye, sizeof(s_eye));
    std::memcpy(target, s_target, sizeof(s_target));
    *fov = s_fov;
}

void GmCamViewFromPoint(const float ground[2], float yaw, float position[3], float target[3]) {
    NbRecord("GmCamViewFromPoint(%g, %g, %g)", double(ground[0]), double(ground[1]), double(yaw));
    std::memset(position, 0, 3 * sizeof(float));
    std::memset(target, 0, 3 * sizeof(float));
}

void GmCamSetLookBehind(uint32_t on) {
    NbRecord("GmCamSetLookBehind(%u)", on);
}

void GmCamSetFreeLook(uint32_t on) {
    NbRecord("GmCamSetFreeLook(%u)", on);
}

void GmCamSetInvertY(uint32_t on) {
    NbRecord("GmCamSetInvertY(%u)", on);
    s_invertY = on;
}

uint32_t GmCamIsInvertY() {
    return s_invertY;
}

void GmCamSetRotateVector(const float v[2]) {
    NbRecord("GmCamSetRotateVector(%g, %g)", double(v[0]), double(v[1]));
}

void GmCamMouseDrag(uint32_t buttons, const float delta[2]) {
    NbRecord("GmCamMouseDrag(%u, %g, %g)", buttons, double(delta[0]), double(delta[1]));
}

void GmCamMouseWheel(int32_t steps) {
    NbRecord("GmCamMouseWheel(%d)", steps);
}

void GmCamNoteClick() {
    NbRecord("GmCamNoteClick");
}

void GmCamNoteSelect() {
    NbRecord("GmCamNoteSelect");
}

// Does not reach s_fov, so the view GmCamUpdate gives stays the same.
void GmCamSetFov(float degrees) {
    NbRecord("GmCamSetFov(%g)", double(degrees));
}

void GmCamSetRotateSpeed(float speed) {
    NbRecord("GmCamSetRotateSpeed(%g)", double(speed));
}

void GmCamFreeKeyDown(uint32_t, uint32_t *handled) {
    *handled = 0;
}

void GmCamFreeKeyUp(uint32_t, uint32_t *handled) {
    *handled = 0;
}

void GmCamFreeRegisterKeys(uint32_t) {
}

void GmNbCamSetView(const float eye[3], const float target[3], float fov) {
    std::memcpy(s_eye, eye, sizeof(s_eye));
    std::memcpy(s_target, target, sizeof(s_target));
    s_fov = fov;
}
