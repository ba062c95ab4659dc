/*
 * Turns walking keys, mouse buttons and an analog vector into moves, turns and facing goals for
 * the character client. Most input handlers only record state in s_walk; GmWalkTick then runs a
 * single step per call, by priority: held left click, face camera, keyboard, analog. Moves go
 * through DirectionMove and PointMove, which drop a repeat of the last target. While FLAG_ORDERED
 * is set the click, keyboard and analog steps start no moves. A player must be set first, because
 * a tick without a valid agent does nothing.
 */
#include "ui/game/camera/gmwalk.h"

#include <cmath>

#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frkey.h"
#include "engine/map/mapapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmpick.h"

namespace {

constexpr uint32_t KEYSTATES = 7;
constexpr uint32_t KEYSTATE_FORWARD_TAPPED = 1;
constexpr uint32_t KEYSTATE_BACK_TAPPED = 2;
constexpr uint32_t DOUBLE_TAP_MS = 200;

constexpr uint32_t FLAG_DOUBLE_TAP = 0x1;
constexpr uint32_t FLAG_ORDERED = 0x2;  // moving on someone else's order

// A held left button re-aims first after 750 ms; once that step has taken the camera hold, it
// repeats every 100 ms.
constexpr uint32_t REAIM_MS = 750;
constexpr uint32_t REAIM_FOLLOW_MS = 100;
constexpr uint32_t FACE_HOLD_MS = 500;
constexpr uint32_t ANALOG_MS = 16;
constexpr uint32_t PREDICT_MS = 50;
constexpr uint32_t DRIFT_SLOW_MS = 500;
constexpr uint32_t DRIFT_FAST_MS = 250;
// Both drift limits are squared distances between unit vectors, 2 - 2 cos(angle): 0.0003 is about
// 1 degree and 0.268 about 30 degrees.
constexpr float DRIFT_SLOW = 0.0003f;
constexpr float DRIFT_FAST = 0.268f;
constexpr float NEAR_TARGET_SQ = 65536;  // 256 units
constexpr float MOUSE_MOVE_SQ = 0.001f;
constexpr float HALF_PI = 1.5707963f;

struct Target {
    float x, y;
    int32_t plane;  // -1 for a direction move
};
// Infinity equals no real position, so the next move is not taken for a repeat, and Normalize
// fails on it, which KeyboardWalk reads as infinite drift.
constexpr Target NO_TARGET{INFINITY, INFINITY, -1};

struct WalkState {
    uint32_t player = 0;
    uint32_t flags = 0;
    // Double-tap windows: the time each ends (0 = none).
    uint32_t keyStates[KEYSTATES] = {};
    bool autoRun = false;
    bool forward = false, back = false;
    bool strafeLeft = false, strafeRight = false;
    bool turnLeft = false, turnRight = false;
    float analog[2] = {0, 0};
    uint8_t buttons = 0;
    float mouse[2] = {0, 0};
    uint32_t reaimMs = 0;
    bool holdsFollow = false;  // camera request 6
    // Seconds spent turning while walking; infinity after a turn on the spot, so that walking off
    // in mid-turn keeps the full turn rate.
    float turnRamp = 0;
    Target last = NO_TARGET;
    float lastTurnSent = 0;
    uint32_t lastSendMs = 0;
    // Updated by keyboard passes even under an order, whereas lastTurnSent follows what the
    // character client was told.
    float lastForward = 0, lastStrafe = 0, lastTurn = 0;
    bool facePending = false;
    uint32_t faceMs = 0;
    bool holdsSteer = false;   // camera request 4
    bool holdsAnalog = false;  // camera request 3
    uint32_t analogMs = 0;
};

WalkState s_walk;

// Times are stored non-zero: 0 means none.
uint32_t NowStamp() {
    const uint32_t now = TimeGetMs();
    return now ? now : 1;
}

// Passes a request on only when it changes, so it can be called every tick. Clearing the flag
// directly would leave the camera holding the request.
void HoldCamera(bool *held, uint32_t mode, bool on) {
    if (*held == on)
        return;
    *held = on;
    GmCamSetMode(mode, on ? 1 : 0);
}

// Drops all input and releases the camera holds, but keeps player and flags and sends the
// character nothing.
void ClearState() {
    WalkState &w = s_walk;
    w.autoRun = w.forward = w.back = false;
    w.strafeLeft = w.strafeRight = w.turnLeft = w.turnRight = false;
    for (uint32_t &state : w.keyStates)
        state = 0;
    w.facePending = false;
    w.faceMs = 0;
    HoldCamera(&w.holdsSteer, GMCAM_MODE_STEER, false);
    w.mouse[0] = w.mouse[1] = 0;
    w.buttons = 0;
    w.reaimMs = 0;
    HoldCamera(&w.holdsFollow, GMCAM_MODE_FACING, false);
    w.analog[0] = w.analog[1] = 0;
    HoldCamera(&w.holdsAnalog, GMCAM_MODE_FACING_LOCK, false);
    w.turnRamp = 0;
    w.last = NO_TARGET;
    w.lastTurnSent = 0;
    w.lastSendMs = 0;
    w.lastForward = w.lastStrafe = w.lastTurn = 0;
    w.analogMs = 0;
}

bool KeyStateIsSet(uint32_t index) {
    ASSERTMSG(index < KEYSTATES, "evt.code < KEYSTATES");
    uint32_t &state = s_walk.keyStates[index];
    // The signed difference survives the clock's wrap: with a window ending at 100 and the time at
    // 0xFFFFFFF0 it is -116, so the window is still open.
    if (state && int32_t(TimeGetMs() - state) >= 0)
        state = 0;
    return state != 0;
}

void KeyStateSet(uint32_t index) {
    s_walk.keyStates[index] = TimeGetMs() + DOUBLE_TAP_MS;
    if (!s_walk.keyStates[index])
        s_walk.keyStates[index] = 1;
}

// The walking player's agent; 0 when none walks or it is gone.
uint32_t WalkingAgent() {
    if (!s_walk.player)
        return 0;
    const uint32_t agent = CharCliPlayerGetAgent(s_walk.player);
    return agent && AgentIsValid(agent) ? agent : 0;
}

// False for a zero, infinite or NaN vector, with out left untouched. The inputs are copies, so out
// may be their source array.
bool Normalize(float x, float y, float out[2]) {
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0) || !std::isfinite(length))
        return false;
    out[0] = x / length;
    out[1] = y / length;
    return true;
}

// The camera's view direction in the ground plane; the character's facing
// when the camera looks straight down.
void CameraDirection(float out[2]) {
    float view[3];
    GmCamGetViewDir(view, 0);
    if (!Normalize(view[0], view[1], out))
        CharCliControlledGetFacingGoal(out);
}

// A direction move of the character client, dropped when it would aim at
// the target the last one sent aimed at.
void DirectionMove(uint32_t agent, const float direction[2], float distance, float forward, float strafe,
                   bool send) {
    AgentPoint position;
    AgentGetPosition(agent, &position);
    const float x = position.x + direction[0] * distance;
    const float y = position.y + direction[1] * distance;
    // The match is exact: the same heading from the same spot. Once the character has moved, the
    // same heading gives a new target and passes.
    if (x == s_walk.last.x && y == s_walk.last.y && s_walk.last.plane < 0)
        return;
    CharCliControlledMoveDirection(direction, distance, forward, strafe, send);
    // An unsent move is not remembered, otherwise it would suppress a later real send of the same
    // target.
    if (send)
        s_walk.last = Target{x, y, -1};
}

void PointMove(const AgentPoint &point) {
    const Target &last = s_walk.last;
    if (point.x == last.x && point.y == last.y && int32_t(point.plane) == last.plane)
        return;
    CharCliControlledWalkToPoint(point);
    s_walk.last = Target{point.x, point.y, int32_t(point.plane)};
}

void Stop() {
    CharCliControlledSendPosition();
    s_walk.last = NO_TARGET;
}

void FaceCameraAndStop() {
    float direction[2];
    CameraDirection(direction);
    CharCliControlledSetFacingGoal(direction);
    Stop();
}

void FaceCamera() {
    s_walk.keyStates[KEYSTATE_BACK_TAPPED] = 0;
    if (s_walk.buttons & (GMWALK_BUTTON_LEFT_WALK | GMWALK_BUTTON_MIDDLE | GMWALK_BUTTON_RIGHT))
        return;
    s_walk.facePending = true;
    // facePending is used up by the step that turns the character, while faceMs keeps the steering
    // camera held for FACE_HOLD_MS.
    s_walk.faceMs = NowStamp();
}

// Step 1: the left button held on the ground re-aims at the mouse.
void LeftClickWalk(uint32_t agent, uint32_t now) {
    WalkState &w = s_walk;
    const uint32_t wait = w.holdsFollow ? REAIM_FOLLOW_MS : REAIM_MS;
    if (now - w.reaimMs < wait)
        return;
    AgentPoint hit;
    if (!(w.flags & FLAG_ORDERED) && GmPickGround(w.mouse[0], w.mouse[1], &hit)) {
        AgentPoint position;
        AgentGetPosition(agent, &position);
        float direction[2];
        // The pick gives only a heading; the move is GMWALK_MOVE_DISTANCE long however far the hit
        // is.
        if (Normalize(hit.x - position.x, hit.y - position.y, direction))
            DirectionMove(agent, direction, GMWALK_MOVE_DISTANCE, 1, 0, true);
    }
    HoldCamera(&w.holdsFollow, GMCAM_MODE_FACING, true);
    w.reaimMs = now ? now : 1;
}

// Step 2: turn toward the camera.
void FaceCameraStep(uint32_t agent) {
    s_walk.facePending = false;
    float direction[2];
    CameraDirection(direction);
    // The view direction points away from the camera, so its negative turns the character to look
    // into it.
    direction[0] = -direction[0];
    direction[1] = -direction[1];
    // Ends a running turn; lastTurnSent must match, or KeyboardWalk would not resend a turn key
    // still held.
    CharCliControlledTurn(0);
    s_walk.lastTurnSent = 0;
    DirectionMove(agent, direction, GMWALK_FACE_DISTANCE, 1, 0, true);
    CharCliControlledSetFacingGoal(direction);
}

// Speeds up a turn made while walking in steps, by its age in seconds: 0.6 gives 0.565, and from 1
// second on, infinity included, the full rate.
float TurnRampScale(float ramp) {
    if (ramp < 0.5f)
        return 0.425f;
    if (ramp < 0.75f)
        return 0.565f;
    if (ramp < 1.0f)
        return 0.752f;
    return 1.0f;
}

// Step 3; true when a walking key acts this tick.
bool KeyboardWalk(uint32_t agent, float seconds, uint32_t now) {
    WalkState &w = s_walk;
    constexpr uint8_t BOTH = GMWALK_BUTTON_LEFT_WALK | GMWALK_BUTTON_RIGHT;
    const bool bothButtons = (w.buttons & BOTH) == BOTH;
    const float forward = float(w.autoRun || w.forward || bothButtons) - float(w.back);
    float strafe = float(w.strafeRight) - float(w.strafeLeft);
    float turn = 0;
    const bool freeLook = GmCamIsFreeLook() != 0;
    if ((w.buttons & GMWALK_BUTTON_RIGHT) && !freeLook) {
        // Steering with the right button: the turn keys strafe.
        strafe += float(w.turnRight) - float(w.turnLeft);
        strafe = strafe > 1 ? 1 : (strafe < -1 ? -1 : strafe);
    } else if (forward == 0 && strafe == 0) {
        float velocity[2];
        AgentGetVelocity(agent, &velocity[0], &velocity[1]);
        const bool moving = velocity[0] != 0 || velocity[1] != 0 || CharCliControlledIsMoving();
        if (!moving)
            turn = float(w.turnLeft) - float(w.turnRight);
    } else {
        turn = float(w.turnLeft) - float(w.turnRight);
    }
    const bool walks = forward != 0 || strafe != 0;
    // One idle pass after the last active one is let through, because it has to send the stop and
    // the turn of 0.
    if (!walks && turn == 0 && w.lastForward == 0 && w.lastStrafe == 0 && w.lastTurn == 0)
        return false;
    if (turn != 0 && w.lastTurn == 0)
        GmCamNoteWalk();

    const bool ordered = (w.flags & FLAG_ORDERED) != 0;
    float base[2];
    // The first walking pass aligns the character with the camera. GmWalkTick then holds the
    // steering camera, so later passes start from the character's own facing, where the turn keys'
    // changes add up.
    if (!ordered && walks && !w.holdsSteer && !freeLook) {
        CameraDirection(base);
        CharCliControlledSetFacingGoal(base);
    } else {
        CharCliControlledGetFacingGoal(base);
    }

    if (turn == 0) {
        w.turnRamp = 0;
    } else if (!walks) {
        w.turnRamp = INFINITY;
    } else {
        turn *= TurnRampScale(w.turnRamp);
        w.turnRamp += seconds;
    }
    if (!ordered && turn != 0) {
        const float angle = std::atan2(base[1], base[0]) + turn * seconds * CHAR_TURN_RATE;
        base[0] = std::cos(angle);
        base[1] = std::sin(angle);
        CharCliControlledSetFacingGoal(base);
    }

    // Forward moves weigh the forward part twice against the strafe part.
    float move[2] = {base[0] * forward, base[1] * forward};
    if (strafe != 0) {
        // The strafe vector is the facing turned a quarter to the right: facing (1, 0) gives (0,
        // -1).
        const float side[2] = {base[1] * strafe, -base[0] * strafe};
        // Forward and right together from that facing sum to (2, -1), about 27 degrees off the
        // facing; backward with strafe stays at 45.
        const float weight = forward > 0 ? 2.0f : 1.0f;
        if (!Normalize(move[0] * weight + side[0], move[1] * weight + side[1], move)) {
            move[0] = side[0];
            move[1] = side[1];
        }
    }

    if (!ordered) {
        bool change = false, sent = false;
        // Each ramp step changes turn, so the new rate is sent, and while walking the move is sent
        // again with it.
        if (turn != w.lastTurnSent) {
            CharCliControlledTurn(turn);
            w.lastTurnSent = turn;
            sent = true;
            change = walks;
        }
        // The last test also catches the end of a turn on the spot, which leads to Stop below.
        if (forward != w.lastForward || strafe != w.lastStrafe || (w.lastTurn != 0 && turn == 0))
            change = true;
        float drift = 0;
        if (walks) {
            AgentPoint position;
            AgentGetPosition(agent, &position);
            const float dx = w.last.x - position.x, dy = w.last.y - position.y;
            float toTarget[2];
            if (!Normalize(dx, dy, toTarget)) {
                drift = INFINITY;
            } else {
                drift = (toTarget[0] - move[0]) * (toTarget[0] - move[0]) +
                        (toTarget[1] - move[1]) * (toTarget[1] - move[1]);
            }
            // An unchanged walk is sent again within 256 units of its target, before it runs out,
            // or once its heading has drifted: a little for 500 ms, a lot for 250.
            const uint32_t elapsed = now - w.lastSendMs;
            if (!change && dx * dx + dy * dy < NEAR_TARGET_SQ)
                change = true;
            else if (!change && ((drift >= DRIFT_SLOW && elapsed >= DRIFT_SLOW_MS) ||
                                 (drift >= DRIFT_FAST && elapsed >= DRIFT_FAST_MS)))
                change = true;
        }
        if (change) {
            if (walks)
                DirectionMove(agent, move, GMWALK_MOVE_DISTANCE, forward, strafe, true);
            else
                Stop();
            sent = true;
        } else if (walks && now - w.lastSendMs >= PREDICT_MS && drift >= DRIFT_SLOW) {
            // Between sends the drifted heading goes to the character client with send off;
            // lastSendMs stays, so the next real send is not put off.
            DirectionMove(agent, move, GMWALK_MOVE_DISTANCE, forward, strafe, false);
        }
        if (sent)
            w.lastSendMs = now;
    }
    w.lastForward = forward;
    w.lastStrafe = strafe;
    w.lastTurn = turn;
    return walks || turn != 0;
}

// Step 4: the analog vector, turned by the camera's heading.
void AnalogWalk(uint32_t agent, uint32_t now) {
    WalkState &w = s_walk;
    float camera[2];
    CameraDirection(camera);
    // GmWalkTick comes here with a zero vector only while holdsAnalog is set, so this stop runs
    // once per return to zero.
    if (w.analog[0] == 0 && w.analog[1] == 0) {
        CharCliControlledSetFacingGoal(camera);
        HoldCamera(&w.holdsAnalog, GMCAM_MODE_FACING_LOCK, false);
        Stop();
        return;
    }
    HoldCamera(&w.holdsAnalog, GMCAM_MODE_FACING_LOCK, true);
    if ((w.analogMs && now - w.analogMs < ANALOG_MS) || (w.flags & FLAG_ORDERED))
        return;
    // The quarter turn makes the vector (0, 1) mean straight along the camera's heading; (1, 0)
    // then points a quarter turn to its right.
    const float angle = std::atan2(w.analog[1], w.analog[0]) - HALF_PI + std::atan2(camera[1], camera[0]);
    const float direction[2] = {std::cos(angle), std::sin(angle)};
    DirectionMove(agent, direction, GMWALK_MOVE_DISTANCE, 1, 0, true);
    w.analogMs = now ? now : 1;
}

// KeyWord treats any other key as forward, so GmWalkKeyUp must filter with this first.
bool IsPairKey(uint32_t key) {
    switch (key) {
    case GMWALK_KEY_STRAFE_LEFT:
    case GMWALK_KEY_STRAFE_RIGHT:
    case GMWALK_KEY_TURN_LEFT:
    case GMWALK_KEY_TURN_RIGHT:
    case GMWALK_KEY_BACK:
    case GMWALK_KEY_FORWARD:
        return true;
    default:
        return false;
    }
}

// The word a walking key holds and the other key of its pair.
bool *KeyWord(uint32_t key, uint32_t *opposite) {
    WalkState &w = s_walk;
    switch (key) {
    case GMWALK_KEY_STRAFE_LEFT:
        *opposite = GMWALK_KEY_STRAFE_RIGHT;
        return &w.strafeLeft;
    case GMWALK_KEY_STRAFE_RIGHT:
        *opposite = GMWALK_KEY_STRAFE_LEFT;
        return &w.strafeRight;
    case GMWALK_KEY_TURN_LEFT:
        *opposite = GMWALK_KEY_TURN_RIGHT;
        return &w.turnLeft;
    case GMWALK_KEY_TURN_RIGHT:
        *opposite = GMWALK_KEY_TURN_LEFT;
        return &w.turnRight;
    case GMWALK_KEY_BACK:
        *opposite = GMWALK_KEY_FORWARD;
        return &w.back;
    default:
        *opposite = GMWALK_KEY_BACK;
        return &w.forward;
    }
}

bool AnyOsKeyDown(uint32_t key) {
    uint32_t index = 0, osKey = 0;
    while (FrameKeyFindOsKey(key, &index, &osKey)) {
        if (FrameIsKeyDown(osKey))
            return true;
    }
    return false;
}

}  // namespace

// Keeps the flags, so the double-tap setting survives a change of player; GmWalkReset drops it.
void GmWalkSetPlayer(uint32_t player) {
    ClearState();
    s_walk.player = player;
}

void GmWalkReset() {
    ClearState();
    s_walk.flags = 0;
    s_walk.player = 0;
}

void GmWalkSetDoubleTap(bool on) {
    if (on) {
        s_walk.flags |= FLAG_DOUBLE_TAP;
        return;
    }
    s_walk.flags &= ~FLAG_DOUBLE_TAP;
    for (uint32_t &state : s_walk.keyStates)
        state = 0;
}

void GmWalkKeyDown(uint32_t key, bool *taken) {
    WalkState &w = s_walk;
    const bool doubleTap = (w.flags & FLAG_DOUBLE_TAP) != 0;
    *taken = true;
    switch (key) {
    case GMWALK_KEY_STRAFE_LEFT:
    case GMWALK_KEY_STRAFE_RIGHT:
    case GMWALK_KEY_TURN_LEFT:
    case GMWALK_KEY_TURN_RIGHT: {
        // The later key wins: its opposite is dropped even if still held, and GmWalkKeyUp brings
        // it back.
        uint32_t opposite;
        *KeyWord(key, &opposite) = true;
        *KeyWord(opposite, &opposite) = false;
        break;
    }
    case GMWALK_KEY_FORWARD:
        // The second tap within DOUBLE_TAP_MS swaps forward for auto-run, which outlasts the key's
        // release because GmWalkKeyUp clears only forward.
        if (doubleTap && KeyStateIsSet(KEYSTATE_FORWARD_TAPPED)) {
            w.keyStates[KEYSTATE_FORWARD_TAPPED] = 0;
            w.autoRun = true;
            w.forward = false;
        } else {
            if (doubleTap)
                KeyStateSet(KEYSTATE_FORWARD_TAPPED);
            w.forward = true;
            w.autoRun = false;
        }
        w.back = false;
        break;
    case GMWALK_KEY_BACK:
        w.back = true;
        w.forward = w.autoRun = false;
        if (doubleTap && KeyStateIsSet(KEYSTATE_BACK_TAPPED))
            FaceCamera();
        else if (doubleTap)
            KeyStateSet(KEYSTATE_BACK_TAPPED);
        break;
    case GMWALK_KEY_FACE_CAMERA:
        FaceCamera();
        break;
    case GMWALK_KEY_AUTO_RUN:
        w.autoRun = !w.autoRun;
        w.forward = w.back = false;
        break;
    default:
        *taken = false;
        return;
    }
    w.flags &= ~FLAG_ORDERED;
}

void GmWalkKeyUp(uint32_t key, bool *taken) {
    *taken = IsPairKey(key);
    if (!*taken)
        return;
    uint32_t opposite;
    *KeyWord(key, &opposite) = false;
    // The other key of the pair may still be held down.
    if (AnyOsKeyDown(opposite))
        *KeyWord(opposite, &opposite) = true;
}

void GmWalkRegisterKeys(FrameId frame) {
    static const uint32_t s_keys[] = {GMWALK_KEY_STRAFE_LEFT, GMWALK_KEY_STRAFE_RIGHT, GMWALK_KEY_TURN_LEFT,
                                      GMWALK_KEY_TURN_RIGHT,  GMWALK_KEY_BACK,         GMWALK_KEY_FACE_CAMERA,
                                      GMWALK_KEY_FORWARD,     GMWALK_KEY_AUTO_RUN};
    for (uint32_t key : s_keys)
        FrameRegisterKey(frame, key, FRAME_KEY_ANY_MODIFIERS);
}

void GmWalkTick(float seconds) {
    const uint32_t agent = WalkingAgent();
    if (!agent)
        return;
    WalkState &w = s_walk;
    const uint32_t now = TimeGetMs();
    bool keysAct = false;
    // Tests for the left button alone: with the right one also down the chain goes on, and
    // KeyboardWalk reads the pair as forward.
    if (w.buttons == GMWALK_BUTTON_LEFT_WALK && w.reaimMs)
        LeftClickWalk(agent, now);
    else if (w.facePending)
        FaceCameraStep(agent);
    else if (w.analog[0] == 0 && w.analog[1] == 0 && !w.holdsAnalog)
        keysAct = KeyboardWalk(agent, seconds, now);
    else
        AnalogWalk(agent, now);
    // Every tick, also one whose keys do nothing: a face-camera request
    // holds the steering camera for a while, then lets it go.
    if (w.faceMs && now - w.faceMs >= FACE_HOLD_MS)
        w.faceMs = 0;
    HoldCamera(&w.holdsSteer, GMCAM_MODE_STEER, keysAct || w.faceMs != 0);
}

void GmWalkSetAnalog(float x, float y) {
    s_walk.flags &= ~FLAG_ORDERED;
    s_walk.analog[0] = x;
    s_walk.analog[1] = y;
}

void GmWalkClickGround(const float screen[2]) {
    WalkState &w = s_walk;
    if (!w.player)
        return;
    w.flags |= FLAG_ORDERED;
    w.autoRun = false;
    // This pass under the order flag lets KeyboardWalk record auto-run as ended without sending.
    // Otherwise a later pass would see forward go from 1 to 0 and send a Stop after the new walk
    // has begun.
    GmWalkTick(0);
    w.flags &= ~FLAG_ORDERED;
    w.buttons |= GMWALK_BUTTON_LEFT_WALK;
    w.mouse[0] = screen[0];
    w.mouse[1] = screen[1];
    w.reaimMs = NowStamp();
    w.facePending = false;
    AgentPoint hit;
    if (!GmPickGround(screen[0], screen[1], &hit))
        return;
    AvSelectSetTargetCursor(MapPoint{hit.x, hit.y, hit.plane});
    PointMove(hit);
}

void GmWalkBothButtons() {
    WalkState &w = s_walk;
    w.flags &= ~FLAG_ORDERED;
    w.buttons |= GMWALK_BUTTON_LEFT_WALK;
    w.mouse[0] = w.mouse[1] = 0;
    // With no re-aim time LeftClickWalk stays off; walking comes from KeyboardWalk once the right
    // button's bit is set too.
    w.reaimMs = 0;
    w.autoRun = false;
    w.facePending = false;
}

void GmWalkMouseMove(const float screen[2]) {
    WalkState &w = s_walk;
    const float dx = screen[0] - w.mouse[0], dy = screen[1] - w.mouse[1];
    // The limit is a distance of about 0.032. Skipped moves leave w.mouse as it was, so slow
    // movement adds up until it passes.
    if (dx * dx + dy * dy < MOUSE_MOVE_SQ)
        return;
    w.mouse[0] = screen[0];
    w.mouse[1] = screen[1];
    if (!(w.buttons & GMWALK_BUTTON_LEFT_WALK))
        return;
    if (!w.reaimMs)
        w.reaimMs = NowStamp();
    w.flags &= ~FLAG_ORDERED;
    w.autoRun = false;
}

void GmWalkButtons(uint8_t buttons, bool down) {
    WalkState &w = s_walk;
    constexpr uint8_t OTHERS = GMWALK_BUTTON_MIDDLE | GMWALK_BUTTON_RIGHT;
    w.buttons = uint8_t((w.buttons & GMWALK_BUTTON_LEFT_WALK) | (buttons & OTHERS));
    if (down)
        w.flags &= ~FLAG_ORDERED;
    else if (w.flags & FLAG_ORDERED)
        return;
    if (!(w.buttons & OTHERS) && w.holdsFollow) {
        HoldCamera(&w.holdsFollow, GMCAM_MODE_FACING, false);
        FaceCameraAndStop();
    }
}

void GmWalkLeftUp() {
    WalkState &w = s_walk;
    w.buttons &= uint8_t(~GMWALK_BUTTON_LEFT_WALK);
    w.mouse[0] = w.mouse[1] = 0;
    w.reaimMs = 0;
    // A click shorter than the first re-aim wait holds no follow, so its walk goes on after the
    // release; a longer hold ends in a stop facing the camera's way.
    if (!(w.flags & FLAG_ORDERED) && w.holdsFollow) {
        HoldCamera(&w.holdsFollow, GMCAM_MODE_FACING, false);
        FaceCameraAndStop();
    }
}

// The order flag stays set afterwards, so walking keys still held send nothing until a new input
// clears it.
void GmWalkCancel() {
    s_walk.flags |= FLAG_ORDERED;
    s_walk.autoRun = false;
    GmWalkTick(0);
}

// Unlike GmWalkCancel it sets no order, so the next keyboard pass sees forward drop and sends the
// stop.
void GmWalkAutoRunOff() {
    s_walk.autoRun = false;
}

void GmWalkToPoint(float x, float y, uint32_t plane) {
    if (!WalkingAgent())
        return;
    s_walk.flags |= FLAG_ORDERED;
    s_walk.autoRun = false;
    // The tick of 0 seconds settles the key state before PointMove; the flag then stays set,
    // unlike after a click, so that keys held down do not override the walk.
    GmWalkTick(0);
    PointMove(AgentPoint{x, y, plane, 0});
}

void GmWalkDevToScreenPoint(const float screen[2]) {
    AgentPoint hit;
    // Bypasses PointMove, so s_walk.last does not learn of this move.
    if (WalkingAgent() && GmPickGround(screen[0], screen[1], &hit))
        CharCliControlledMoveToPoint(hit);
}

void GmWalkDevToSpot(uint32_t n) {
    if (!WalkingAgent() || n >= MapGetStartPointCount(1))
        return;
    const MapStartPoint *spot = MapGetStartPoint(1, n);
    CharCliControlledMoveToPoint(AgentPoint{spot->x, spot->y, 0, 0});
}
