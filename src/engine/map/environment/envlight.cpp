// The environment's light group as graphics-core lights: the sun (with the
// ambient colour) in the default zone, its copy in an exclusive second zone
// for the map's own drawing, and a white camera light in a third zone.
#include "engine/map/environment/env.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grlight.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr float CAMERA_LIGHT_SCALE = 0.35f;
// The camera light's turn away from the reversed view: pi/3, to the bit.
constexpr float CAMERA_LIGHT_TILT = std::bit_cast<float>(0x3F860A92u);
// Cells of the default zone's grid, in terrain tiles a side.
constexpr uint32_t LIGHT_GRID_TILES = 32;
constexpr uint8_t WHITE[3] = {255, 255, 255};

// The sun turns in the vertical x-z plane; z grows downwards.
void SunDirection(CEnvLight *light, float sunAngle) {
    light->sunDirection = {std::cos(sunAngle), 0, std::sin(sunAngle)};
}

void SetSunDirection(const CEnvLight *light) {
    const float dir[3] = {light->sunDirection.x, light->sunDirection.y, light->sunDirection.z};
    GrLightSetDirection(light->sunLight, dir, false);
    GrLightSetDirection(light->zoneLight, dir, false);
}

void Close(HandleRec *rec) {
    if (rec)
        HandleClose(rec);
}

}  // namespace

void EnvLightInit(CEnvLight *light) {
    *light = CEnvLight{};
}

void EnvLightSetup(CEnvLight *light, const MapRect &rect, const EnvLightGroup &group, float sunAngle) {
    ASSERTMSG(!light->sunLight, "!m_sunLight");
    SunDirection(light, sunAngle);
    const float dir[3] = {light->sunDirection.x, light->sunDirection.y, light->sunDirection.z};

    light->sunLight = GrLightCreate(int32_t(GR_LIGHT_DIRECTIONAL), group.sunColor, group.sunIntensity);
    GrLightSetDirection(light->sunLight, dir, false);
    GrLightSetAmbient(light->sunLight, group.ambientColor, group.ambientIntensity);

    light->cameraZone = GrLightZoneCreate(0);
    light->cameraLight = GrLightCreateInZone(light->cameraZone, int32_t(GR_LIGHT_DIRECTIONAL), WHITE,
                                             group.sunIntensity * CAMERA_LIGHT_SCALE);

    light->secondZone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    light->zoneLight = GrLightCreateInZone(light->secondZone, int32_t(GR_LIGHT_DIRECTIONAL), group.sunColor,
                                           group.sunIntensity);
    GrLightSetDirection(light->zoneLight, dir, false);
    GrLightSetAmbient(light->zoneLight, group.ambientColor, group.ambientIntensity);

    GrLightZoneSetPartition(nullptr, PartitionRect{rect.x0, rect.y0, rect.x1, rect.y1}, LIGHT_GRID_TILES);
}

void EnvLightUpdate(CEnvLight *light, const MathVec3 &viewDirection, const EnvLightGroup &previous,
                    float previousSunAngle, const EnvLightGroup &group, float sunAngle) {
    ASSERTMSG(light->sunLight, "m_sunLight");
    SunDirection(light, sunAngle);

    // Lights are sent again to the device after each change: change only what moved.
    if (std::memcmp(previous.sunColor, group.sunColor, sizeof(group.sunColor)) != 0 ||
        previous.sunIntensity != group.sunIntensity) {
        GrLightSetColor(light->sunLight, group.sunColor, group.sunIntensity);
        GrLightSetColor(light->zoneLight, group.sunColor, group.sunIntensity);
        GrLightSetColor(light->cameraLight, WHITE, group.sunIntensity * CAMERA_LIGHT_SCALE);
    }
    if (std::memcmp(previous.ambientColor, group.ambientColor, sizeof(group.ambientColor)) != 0 ||
        previous.ambientIntensity != group.ambientIntensity) {
        GrLightSetAmbient(light->sunLight, group.ambientColor, group.ambientIntensity);
        GrLightSetAmbient(light->zoneLight, group.ambientColor, group.ambientIntensity);
    }
    if (previousSunAngle != sunAngle)
        SetSunDirection(light);

    // The reversed view turned about the horizontal axis across it.
    float inv = viewDirection.y * viewDirection.y + viewDirection.x * viewDirection.x;
    MathFastInvSqrt(&inv);
    const MathVec3 axis = {viewDirection.y * inv, -viewDirection.x * inv, 0};
    const MathVec3 back = {-viewDirection.x, -viewDirection.y, -viewDirection.z};
    MathVec3 dir;
    MathRotateAxisAngle(&dir, back, axis, CAMERA_LIGHT_TILT);
    const float d[3] = {dir.x, dir.y, dir.z};
    GrLightSetDirection(light->cameraLight, d, false);
}

void EnvLightSelectZone(CEnvLight *light, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneResetCurrent();
        break;
    case 1:
        GrLightZoneSetCurrent(light->cameraZone);
        break;
    case 2:
        GrLightZoneSetCurrent(light->secondZone);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'zone'");
    }
}

const MathVec3 *EnvLightGetSunDirection(const CEnvLight *light) {
    return &light->sunDirection;
}

void EnvLightFree(CEnvLight *light) {
    // Closing a zone before its light is safe: the light keeps the zone alive.
    Close(HandleToRec(light->sunLight));
    Close(HandleToRec(light->cameraZone));
    Close(HandleToRec(light->cameraLight));
    Close(HandleToRec(light->secondZone));
    Close(HandleToRec(light->zoneLight));
    *light = CEnvLight{};
}
