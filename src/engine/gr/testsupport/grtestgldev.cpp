/*
 * Creates a device on the real driver, draws frames on it and hands the pixels back. A frame is
 * clear, draw, flush, read back, end of frame, in that order. Creation can run one such frame with
 * no size, and the material wait pumps file and texture work until the models can be drawn.
 */
#include "engine/gr/testsupport/grtestgldev.h"

#include "base/os/exe/exefileq.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

#include <chrono>
#include <thread>

HGrDevice GrTestGlDeviceCreate(uint32_t width, uint32_t height, bool publish) {
    GrTransformResetAll();
    GrDeviceSetDriverProc(DdiProc);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device) {
        // A failed creation leaves no driver installed for whoever creates a device next.
        GrDeviceSetDriverProc(nullptr);
        return nullptr;
    }
    // The metrics describe the windowed mode and are filled in before that mode is selected.
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, 3);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // The 0 x 0 size skips the read back, but the frame is still cleared, flushed and ended.
    if (publish)
        GrTestGlFrame(device, 0, 0, 0xFF000000, [] {});
    return device;
}

void GrTestGlDeviceDestroy(HGrDevice device) {
    // Runs even for a null device, and before the device goes.
    GrFrustumRelease();
    if (device)
        GrDeviceDestroy(device);
    GrDeviceSetDriverProc(nullptr);
}

void GrTestGlPixelView(uint32_t width, uint32_t height, float depth) {
    const float rect[4] = {0, 0, float(width), float(height)};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, depth);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
}

std::vector<uint32_t> GrTestGlReadBack(HGrDevice device, uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    if (!pixels.empty()) {
        const uint32_t size[2] = {width, height};
        GrDeviceReadBack(device, 0, size, pixels.data());
    }
    // Ends the frame even when nothing was read, so each call finishes exactly one frame.
    GrDeviceEndFrame(device);
    return pixels;
}

std::vector<uint32_t> GrTestGlFrame(HGrDevice device, uint32_t width, uint32_t height, uint32_t background,
                                    const std::function<void()> &draw) {
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &background);
    draw();
    GrDeviceFlush(device);
    return GrTestGlReadBack(device, width, height);
}

bool GrTestGlWaitForMaterials(const std::vector<HGrModel> &models) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each round finishes file work first, then lets the texture queue use it. The deadline is
    // checked after readiness, so at least one round runs and success in a late round still
    // counts. An empty list succeeds after the first round.
    for (;;) {
        ExeFileTaskDrain();
        GrTextureUpdateFrame();
        bool ready = true;
        for (HGrModel m : models)
            for (const GrSubmodel &s : IGrModelFromHandle(m)->m_submodel)
                ready = ready && IGrMaterialIsReady(s.material);
        if (ready)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
}
