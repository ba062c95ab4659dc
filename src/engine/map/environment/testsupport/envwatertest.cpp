/*
 * Puts the graphics device and the water parameters into a known state for the water tests. The
 * screen and view helpers change the current device mode and the global transforms, so they are
 * called before the water is updated; the other two only build values.
 */
#include "engine/map/environment/testsupport/envwatertest.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"

void WaterTestSetScreen(uint32_t width, uint32_t height, uint32_t caps, uint32_t videoMemory) {
    // Without a valid current mode there is nothing to attach the metrics to, so windowed mode is
    // chosen first.
    if (GrDeviceGetMode(nullptr) >= GR_MODES)
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
    const uint32_t mode = GrDeviceGetMode(nullptr);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_CAPS, caps);
    GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_VIDEO_MEMORY, videoMemory);
}

WaterParams WaterTestParams() {
    WaterParams p{};
    p.waterLevel = 0;
    p.farDistance = ENV_FAR_DISTANCE;
    const float s[ENV_WATER_SCALARS] = {0, 1, 1, 1, 1, 1, 0.5f, 0, 1};
    for (uint32_t i = 0; i < ENV_WATER_SCALARS; ++i)
        p.s[i] = s[i];
    p.windX = 1;
    p.windY = 0;
    const uint8_t c0[4] = {0x60, 0x40, 0x20, 0x80}, c1[4] = {0x90, 0x80, 0x70, 0x80};
    for (int i = 0; i < 4; ++i) {
        p.waterColor0[i] = c0[i];
        p.waterColor1[i] = c1[i];
    }
    return p;
}

std::u16string WaterTestNoiseNames(uint32_t count) {
    std::u16string out;
    for (uint32_t i = 0; i < count; ++i) {
        // Two digits hold for i below 100: 7 gives "07", but 100 would give a colon as its first
        // character.
        const char16_t digits[3] = {char16_t(u'0' + i / 10), char16_t(u'0' + i % 10), 0};
        out += u"water\\noise";
        out += digits;
        out += u".dds";
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

void WaterTestSetView() {
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, 1.25f, GR_PERSPECTIVE_HORIZONTAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Heights grow downwards, so z = -200 is above the water and up is (0, 0, -1).
    const float eye[3] = {0, -300, -200}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
}
