/*
 * Translates key presses for the free camera into held-direction bits and a speed scale, both kept
 * in the shared camera settings. A key must be registered on a frame before that frame can pass
 * its presses on to the down and up handlers. Both handlers look keys up in one table and treat
 * the two speed keys apart.
 */
#include <cstdint>

#include "engine/frame/frkey.h"
#include "ui/game/gmcam.h"
#include "ui/game/gmcamctl.h"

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
    // Copied to the handlers' handled result; false lets the key count as unhandled although its
    // bit changes.
    bool taken;
};
constexpr GmCamFreeKey s_freeKeys[] = {
    {87, FREE_FORWARD, FREE_BACKWARD, true},       {83, FREE_BACKWARD, FREE_FORWARD, true},
    {65, FREE_LEFT, FREE_RIGHT, true},             {68, FREE_RIGHT, FREE_LEFT, true},
    {27, FREE_RISE, FREE_SINK, true},              {26, FREE_SINK, FREE_RISE, true},
    {81, FREE_TURN_LEFT, FREE_TURN_RIGHT, true},   {69, FREE_TURN_RIGHT, FREE_TURN_LEFT, true},
    {50, FREE_PITCH_UP, FREE_PITCH_DOWN, true},    {90, FREE_PITCH_DOWN, FREE_PITCH_UP, true},
    {0, FREE_READOUT, 0, false},
};
// Holds each key of the table above plus the two speed keys; a key added there needs an entry here
// as well.
constexpr uint32_t s_freeRegistered[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};

const GmCamFreeKey *FindKey(uint32_t key) {
    for (const GmCamFreeKey &k : s_freeKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

}  // namespace

void GmCamFreeKeyDown(uint32_t key, bool *handled) {
    GmCamSettings &settings = GmCamGetState()->settings;
    *handled = false;
    if (const GmCamFreeKey *k = FindKey(key)) {
        // The newest key of a pair wins: with 87 held (0x1), pressing 83 gives 0x2.
        settings.freeKeys = (settings.freeKeys & ~k->opposite) | k->bit;
        *handled = k->taken;
    } else if (key == FREE_KEY_SLOWER) {
        // Each press multiplies by 0.75 and the faster key divides by it, so one of each cancels
        // out. Nothing here bounds the scale.
        settings.freeSpeedScale *= FREE_SPEED_STEP;
        *handled = true;
    } else if (key == FREE_KEY_FASTER) {
        settings.freeSpeedScale /= FREE_SPEED_STEP;
        *handled = true;
    }
}

void GmCamFreeKeyUp(uint32_t key, bool *handled) {
    GmCamSettings &settings = GmCamGetState()->settings;
    *handled = false;
    if (const GmCamFreeKey *k = FindKey(key)) {
        // Only the key's own bit goes; an opposite key still held does not come back until its
        // next key-down.
        settings.freeKeys &= ~k->bit;
        *handled = k->taken;
    } else if (key == FREE_KEY_SLOWER || key == FREE_KEY_FASTER) {
        *handled = true;
    }
}

void GmCamFreeRegisterKeys(FrameId frame) {
    for (uint32_t key : s_freeRegistered)
        FrameRegisterKey(frame, key, FRAME_KEY_ANY_MODIFIERS);
}
