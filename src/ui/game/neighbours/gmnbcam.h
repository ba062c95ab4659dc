// Stand-ins, recorded with NbRecord, of the game camera until it lands: the
// calls the game view and the game API make. The view it answers is the one
// a test gives (none by default).
#pragma once
#include <cstdint>

void GmCamReset();
void GmCamSetMode(uint32_t mode, uint32_t value);
uint32_t GmCamGetMode(uint32_t mode);
void GmCamSetAgent(uint32_t agent);
void GmCamSetMarker(uint32_t marker);
void GmCamSetSecondAgent(uint32_t agent);
void GmCamOnAgentDestroyed(uint32_t agent);
void GmCamUpdate(float dt, float position[3], float target[3], float *fov);
void GmCamViewFromPoint(const float ground[2], float yaw, float position[3], float target[3]);
void GmCamSetLookBehind(uint32_t on);
void GmCamSetFreeLook(uint32_t on);
void GmCamSetInvertY(uint32_t on);
uint32_t GmCamIsInvertY();
void GmCamSetRotateVector(const float v[2]);
void GmCamMouseDrag(uint32_t buttons, const float delta[2]);
void GmCamMouseWheel(int32_t steps);
void GmCamNoteClick();
void GmCamNoteSelect();
void GmCamSetFov(float degrees);
void GmCamSetRotateSpeed(float speed);
void GmCamFreeKeyDown(uint32_t key, uint32_t *handled);
void GmCamFreeKeyUp(uint32_t key, uint32_t *handled);
void GmCamFreeRegisterKeys(uint32_t frame);

// Stand-in control: the view GmCamUpdate produces (fov 0: none).
void GmNbCamSetView(const float eye[3], const float target[3], float fov);
