/*
 * Keeps one graphics device in a file-level handle, and that handle doubles as the open or closed
 * state. Opening creates the device and sets its title, size and mode. Drawing and closing return
 * early while the handle is null, so callers need not remember whether opening succeeded.
 */
#include "main/neighbours/nbscreen.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/grddi.h"

#include <cstdio>

namespace {
HGrDevice s_device;
}  // namespace

bool NbScreenOpen() {
    if (s_device)
        return true;
    s_device = GrDeviceCreate(GR_INTERFACE_PROBE, 0, nullptr);
    if (!s_device) {
        LogMsgA(2, "Graphics: no device could be created; running without a window");
        fprintf(stderr, "Graphics: no device could be created; running without a window\n");
        return false;
    }
    GrDeviceSetTitle(s_device, u"Kestrune");
    // The size is stored for windowed mode before the switch to that mode.
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, NB_SCREEN_WIDTH);
    GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, NB_SCREEN_HEIGHT);
    GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
    LogMsgA(1, "Window: %ux%u", NB_SCREEN_WIDTH, NB_SCREEN_HEIGHT);
    fprintf(stderr, "Window: %ux%u\n", NB_SCREEN_WIDTH, NB_SCREEN_HEIGHT);
    return true;
}

void NbScreenDraw() {
    if (!s_device)
        return;
    const uint32_t color = NB_SCREEN_COLOR;
    GrDeviceClear(s_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &color);
    GrDeviceEndFrame(s_device);
}

void NbScreenClose() {
    if (!s_device)
        return;
    GrDeviceDestroy(s_device);
    // Clearing the handle lets a later open create a new device and turns a second close into a
    // no-op.
    s_device = nullptr;
}

HGrDevice NbScreenGetDevice() {
    return s_device;
}
