// Walking the controlled character: the movement keys (forward, back,
// strafe, turn, auto-run, face the camera), the mouse (a click on the
// ground, the left button held, both buttons held) and an analog move
// vector become direction moves, point moves, stops and turn rates of the
// character client, taken relative to the camera. The walker never moves
// the character itself; the character client predicts the motion and tells
// the server. The game view feeds it keys, mouse events and its tick.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Walking keys (bindable actions).
inline constexpr uint32_t GMWALK_KEY_STRAFE_LEFT = 145;
inline constexpr uint32_t GMWALK_KEY_STRAFE_RIGHT = 146;
inline constexpr uint32_t GMWALK_KEY_TURN_LEFT = 162;
inline constexpr uint32_t GMWALK_KEY_TURN_RIGHT = 163;
inline constexpr uint32_t GMWALK_KEY_BACK = 172;
inline constexpr uint32_t GMWALK_KEY_FORWARD = 173;
inline constexpr uint32_t GMWALK_KEY_FACE_CAMERA = 177;
inline constexpr uint32_t GMWALK_KEY_AUTO_RUN = 183;

// Buttons byte: bit 0x1 the left-click walk runs; 0x2 and 0x4 the middle
// and right buttons are held.
inline constexpr uint8_t GMWALK_BUTTON_LEFT_WALK = 0x1;
inline constexpr uint8_t GMWALK_BUTTON_MIDDLE = 0x2;
inline constexpr uint8_t GMWALK_BUTTON_RIGHT = 0x4;

// Distances of a direction move: walking, and turning toward the camera.
inline constexpr float GMWALK_MOVE_DISTANCE = 768;
inline constexpr float GMWALK_FACE_DISTANCE = 2;

// The player whose character walks (0: the walker is off); the walking
// state is reset, the double-tap option stays.
void GmWalkSetPlayer(uint32_t player);
// Everything off, the double-tap option too; no player.
void GmWalkReset();
void GmWalkSetDoubleTap(bool on);
void GmWalkKeyDown(uint32_t key, bool *taken);
void GmWalkKeyUp(uint32_t key, bool *taken);
void GmWalkRegisterKeys(FrameId frame);
void GmWalkTick(float seconds);
void GmWalkSetAnalog(float x, float y);
// A left click on the ground at a screen point.
void GmWalkClickGround(const float screen[2]);
void GmWalkBothButtons();
void GmWalkMouseMove(const float screen[2]);
// The middle and right buttons (bits 0x2 and 0x4), on a press or a release.
void GmWalkButtons(uint8_t buttons, bool down);
void GmWalkLeftUp();
// Someone else moves the character (a stop, a core action): the keys no
// longer steer until a walking key is pressed.
void GmWalkCancel();
void GmWalkAutoRunOff();
// A point move ordered by the game screen (an agent walked to, say).
void GmWalkToPoint(float x, float y, uint32_t plane);

// Developer walks: to the ground under a screen point, and to spot n of
// kind 1 of the map; straight to the server, the walking state untouched.
void GmWalkDevToScreenPoint(const float screen[2]);
void GmWalkDevToSpot(uint32_t n);
