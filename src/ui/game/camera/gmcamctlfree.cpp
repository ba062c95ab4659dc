// The free camera of the game-master debug key, and its keys.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "comm/commcli.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamctl.h"
#include "ui/game/view/gmworld.h"

namespace {

// Free-camera key bits.
constexpr uint32_t FREE_FORWARD = 0x1, FREE_BACKWARD = 0x2;
constexpr uint32_t FREE_LEFT = 0x4, FREE_RIGHT = 0x8;
constexpr uint32_t FREE_RISE = 0x10, FREE_SINK = 0x20;
constexpr uint32_t FREE_READOUT = 0x40;
constexpr uint32_t FREE_TURN_LEFT = 0x80, FREE_TURN_RIGHT = 0x100;
constexpr uint32_t FREE_PITCH_UP = 0x200, FREE_PITCH_DOWN = 0x400;

constexpr float FREE_SPEED_STEP = 0.75f;
constexpr uint32_t FREE_KEY_SLOWER = 7;
constexpr uint32_t FREE_KEY_FASTER = 8;

// A key that sets a bit while held and clears its opposite.
struct GmCamFreeKey {
    uint32_t key;
    uint32_t bit;
    uint32_t opposite;
    bool taken;
};
// The readout row has no opposite and leaves taken false, so GmCamFreeKeyDown and GmCamFreeKeyUp
// track its bit yet report the key as not handled. Every key here must also stand in
// s_freeRegistered.
constexpr GmCamFreeKey s_freeKeys[] = {
    {87, FREE_FORWARD, FREE_BACKWARD, true},       {83, FREE_BACKWARD, FREE_FORWARD, true},
    {65, FREE_LEFT, FREE_RIGHT, true},             {68, FREE_RIGHT, FREE_LEFT, true},
    {27, FREE_RISE, FREE_SINK, true},              {26, FREE_SINK, FREE_RISE, true},
    {81, FREE_TURN_LEFT, FREE_TURN_RIGHT, true},   {69, FREE_TURN_RIGHT, FREE_TURN_LEFT, true},
    {50, FREE_PITCH_UP, FREE_PITCH_DOWN, true},    {90, FREE_PITCH_DOWN, FREE_PITCH_UP, true},
    {0, FREE_READOUT, 0, false},
};
// The six movement bits, 0x1 to 0x20. The readout bit 0x40 lies between the two masks and belongs
// to neither, so holding it speeds up nothing.
constexpr uint32_t FREE_MOVE_BITS = 0x3f;
constexpr uint32_t FREE_TURN_BITS = 0x780;
// At the minimum speed of 50 this turns 2.5 degrees a second, at 5000 it turns 250.
constexpr float FREE_TURN = 0.0008726647f;  // 0.05 degree per unit per second
constexpr float FREE_RISE_SHARE = 0.2f;
// Both bounds and both ramp rates are multiplied by the speed scale, so the time to full speed
// does not depend on it: 4950 / 1750, about 2.8 seconds up, and half that back down.
constexpr float FREE_SPEED_MIN = 50, FREE_SPEED_MAX = 5000;
constexpr float FREE_SPEED_UP = 1750, FREE_SPEED_DOWN = 3500;
constexpr float FREE_FOV = 1.3089970f;
constexpr float FREE_RATE = 6.0f;
constexpr uint32_t FREE_TERRAIN_BUDGET = 1;
constexpr uint32_t READOUT_CHANNEL = 10;
constexpr uint32_t READOUT_TEXT = 8;
constexpr uint32_t READOUT_CHARS = 256;
constexpr float DEGREES = 57.295776f;

// The keys of s_freeKeys plus the two speed keys. A key added to the table needs an entry here
// too, or GmCamFreeRegisterKeys does not ask for it.
constexpr uint32_t s_freeRegistered[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};

// Key 0 is a real entry, the readout, so a zero key is found like the others; null means the key
// has no bit of its own.
const GmCamFreeKey *FindKey(uint32_t key) {
    for (const GmCamFreeKey &k : s_freeKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

// Speeds up while any of bits is held, else slows back down.
float Ramp(float speed, bool held, float scale, float dt) {
    // With scale 1 and dt 0.1 a speed of 1000 becomes 1175 while held and 650 when released.
    // Lowering the scale during a hold cuts the speed to the new maximum at once.
    if (held)
        return std::min(speed + scale * FREE_SPEED_UP * dt, scale * FREE_SPEED_MAX);
    return std::max(speed - scale * FREE_SPEED_DOWN * dt, scale * FREE_SPEED_MIN);
}

// Reads the trackers' current points, so the numbers describe the smoothed view of the last rig
// update and not the targets it is heading for.
void PostReadout(const GmCamRig *rig) {
    const MathVec3 &t = rig->focusTracker.current, &p = rig->positionTracker.current;
    const MathVec3 d = MathSub3(t, p);
    const float distance = std::sqrt(MathDot3(d, d));
    // Taking off half a turn gives the direction from the target back to the camera, between -360
    // and 0 degrees before the wrap. Looking along +x gives -180, shown as 180.
    float yaw = (std::atan2(d.y, d.x) - 3.1415927f) * DEGREES;
    if (yaw < 0)
        yaw += 360;
    // The clamp keeps rounding from pushing the quotient just past 1, where asin has no result. As
    // z grows downwards, a camera looking down reads as a positive pitch.
    const float pitch = std::asin(std::clamp(d.z / distance, -1.0f, 1.0f)) * DEGREES;
    char line[READOUT_CHARS];
    snprintf(line, sizeof(line),
             "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
             "ViewDistance: (%.0f)    Fov: (%.0f)",
             double(t.x), double(t.y), double(t.z), double(p.x), double(p.y), double(p.z), double(yaw),
             double(pitch), double(distance), double(rig->fov * DEGREES));
    char16_t wide[READOUT_CHARS];
    uint32_t i = 0;
    // Stops one short of the buffer so the terminator fits. Going through uint8_t keeps a char
    // above 127 from being sign-extended into a different wide character.
    for (; line[i] && i + 1 < READOUT_CHARS; ++i)
        wide[i] = char16_t(uint8_t(line[i]));
    wide[i] = 0;
    CommPostCodedText(READOUT_CHANNEL, TextEncode(READOUT_TEXT, TEXT_PARAM_STR1, wide, TEXT_PARAM_NONE));
}

}  // namespace

// Starts from where the camera is now, so switching to it does not jump. The terrain budget and
// the two terrain and collision flags set here are undone by OnRemove; the remember flag is left
// on.
CGmCamFree::CGmCamFree(GmCamRig *rig, uint32_t agent) {
    position = rig->positionTracker.current;
    // Before any view the free camera starts at the followed agent.
    if (position.x == GMCAM_UNSET)
        position = GmCamAgentLive(agent) ? GmCamAgentPosition(agent) : MathVec3{0, 0, 0};
    rig->flags |= GMCAM_FLAG_REMEMBER;
    rig->heightTarget = 0;
    GmCamStartRemembered(rig);
    // With these flags RigUpdate skips the slope lift, the terrain clamp and the collision step,
    // so the camera can pass through ground and walls.
    rig->flags |= GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_NO_TERRAIN;
    GmWorldSetTerrainBudget(FREE_TERRAIN_BUDGET);
}

uint32_t CGmCamFree::Update(GmCamRig *rig, float dt, uint32_t agent) {
    if (!GmCamAgentLive(agent))
        return 0;
    GmCamSettings &settings = GmCamGetState()->settings;
    // The key bits live in the shared settings, written by the key handlers below, and not in the
    // controller. One copy serves the whole update.
    const uint32_t keys = settings.freeKeys;
    // Uses the speed ramped at the end of the previous update; the turns below are snapped, so the
    // rig's yaw and pitch follow without easing.
    const float turn = turnSpeed * FREE_TURN * dt;
    if (keys & FREE_TURN_LEFT)
        RigAddYaw(rig, turn, true);
    if (keys & FREE_TURN_RIGHT)
        RigAddYaw(rig, -turn, true);
    if (keys & FREE_PITCH_UP)
        RigAddPitch(rig, turn, true);
    if (keys & FREE_PITCH_DOWN)
        RigAddPitch(rig, -turn, true);

    // Fallback heading for when camera and focus coincide or have never been set. Unset points are
    // infinite and their difference is no number, which fails the test below and keeps +x.
    MathVec3 d{1, 0, 0};
    const MathVec3 view = MathSub3(rig->focusTracker.current, rig->positionTracker.current);
    if (MathDot3(view, view) > 0 && std::isfinite(MathDot3(view, view)))
        MathNormalize3Fast(&d, view);
    const float step = moveSpeed * dt;
    // Follows the full view direction, so flying forward while looking down also loses height.
    if (keys & FREE_FORWARD)
        position = MathAdd3(position, MathScale3(d, step));
    if (keys & FREE_BACKWARD)
        position = MathSub3(position, MathScale3(d, step));
    // Strafes along (-d.y, d.x), the view turned by 90 degrees in the horizontal plane. Its length
    // is the cosine of the pitch, so at 54 degrees a step of 100 moves about 59 sideways.
    if (keys & FREE_LEFT) {
        position.x -= d.y * step;
        position.y += d.x * step;
    }
    if (keys & FREE_RIGHT) {
        position.x += d.y * step;
        position.y -= d.x * step;
    }
    // Smaller z is higher, so rising subtracts.
    if (keys & FREE_RISE)
        position.z -= step * FREE_RISE_SHARE;
    if (keys & FREE_SINK)
        position.z += step * FREE_RISE_SHARE;

    const float scale = settings.freeSpeedScale;
    // Ramped after the movement, so a new speed counts from the next update. Moving and turning
    // build up separately.
    moveSpeed = Ramp(moveSpeed, (keys & FREE_MOVE_BITS) != 0, scale, dt);
    turnSpeed = Ramp(turnSpeed, (keys & FREE_TURN_BITS) != 0, scale, dt);
    GmCamSetLimits(rig, 900, 25);

    // Posts on the first update that sees the key down; readoutShown then blocks repeats until the
    // key is released.
    if (keys & FREE_READOUT) {
        if (!readoutShown)
            PostReadout(rig);
        readoutShown = 1;
    } else {
        readoutShown = 0;
    }
    GmCamRigUpdate(rig, dt, FREE_RATE, position, MathVec2{1, 0}, FREE_FOV);
    return 1;
}

void CGmCamFree::OnRemove(GmCamRig *rig) {
    GmWorldSetTerrainBudget(0);
    rig->flags &= ~(GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_NO_TERRAIN);
}

void CGmCamFree::OnDrag(GmCamRig *rig, uint32_t buttons, const MathVec2 &delta) {
    GmCamDefaultDrag(rig, buttons, delta);
    if (!(rig->flags & GMCAM_FLAG_FREE_LOOK))
        GmCamTurnCharacter(rig);
}

// Unlike OnDrag, this turns the character even when the free-look flag is set.
void CGmCamFree::OnWheel(GmCamRig *rig, int32_t steps) {
    GmCamDefaultWheel(rig, steps);
    GmCamTurnCharacter(rig);
}

void GmCamFreeKeyDown(uint32_t key, uint32_t *handled) {
    GmCamSettings &settings = GmCamGetState()->settings;
    *handled = 0;
    if (const GmCamFreeKey *k = FindKey(key)) {
        // The last key pressed wins: with 87 held (0x1), pressing 83 gives 0x2. Releasing 83 then
        // leaves 0, and forward resumes only with another key-down of 87.
        settings.freeKeys = (settings.freeKeys & ~k->opposite) | k->bit;
        *handled = k->taken ? 1 : 0;
    } else if (key == FREE_KEY_SLOWER) {
        // Slower multiplies and faster divides by the same step, so one press of each cancels out:
        // 1 to 0.75 and back to 1.
        settings.freeSpeedScale *= FREE_SPEED_STEP;
        *handled = 1;
    } else if (key == FREE_KEY_FASTER) {
        settings.freeSpeedScale /= FREE_SPEED_STEP;
        *handled = 1;
    }
}

void GmCamFreeKeyUp(uint32_t key, uint32_t *handled) {
    GmCamSettings &settings = GmCamGetState()->settings;
    *handled = 0;
    if (const GmCamFreeKey *k = FindKey(key)) {
        // Clears only the key's own bit, so releasing a key that its opposite has already replaced
        // does not stop the newer movement.
        settings.freeKeys &= ~k->bit;
        *handled = k->taken ? 1 : 0;
    } else if (key == FREE_KEY_SLOWER || key == FREE_KEY_FASTER) {
        *handled = 1;
    }
}

void GmCamFreeRegisterKeys(FrameId frame) {
    for (uint32_t key : s_freeRegistered)
        FrameRegisterKey(frame, key, FRAME_KEY_ANY_MODIFIERS);
}
