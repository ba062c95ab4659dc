// Test fixture of the Direct3D 9 layer: the recording back-end behind the
// loader, and a small stand-in of the graphics core's callback table
// (metrics per mode, the current mode, title, resets, counters).
#pragma once
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/record/dxrec.h"
#include "engine/gr/grdev.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

struct DxTestCore {
    uint32_t metrics[GR_MODES][GR_METRICS];
    uint32_t set[GR_MODES];
    uint32_t notified[GR_MODES];
    uint32_t mode;
    uint32_t resets;
    uint32_t counters[32];
    uint32_t textureColor;  // ARGB the texture blt delivers for every texel
};
extern DxTestCore g_dxCore;

class DxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a metric of a mode in the stand-in core.
    static void SetMetric(uint32_t mode, uint32_t metric, uint32_t value);
    static bool HasMetric(uint32_t mode, uint32_t metric);
    // Sends one record (any request struct) to the layer.
    template <class T>
    static uint32_t Send(uint32_t device, T cmd, uint32_t type) {
        alignas(8) uint8_t buffer[DdiAlign(sizeof(T))] = {};
        std::memcpy(buffer, &cmd, sizeof(T));
        auto *hdr = reinterpret_cast<DdiCommand *>(buffer);
        hdr->size = uint32_t(sizeof(buffer));
        hdr->type = type;
        return DdiProc(device, sizeof(buffer), buffer);
    }
    static uint32_t SendEmpty(uint32_t device, uint32_t type);
    // Create-device with the stand-in table; then the first full update.
    static uint32_t CreateDevice(uint32_t device, uint32_t adapter = 0);
    static uint32_t Update(uint32_t device, uint32_t bits);
    static uint32_t CreateLive(uint32_t device);
    static uint32_t Clear(uint32_t device, uint32_t argb, uint32_t flags = DDI_CLEAR_COLOR);
    static uint32_t EndFrame(uint32_t device, uint32_t skipPresent = 0);
    static DdiCallbackTable s_table;
};

// Pixel tests on a back-end: a windowed device with a width x height
// X8R8G8B8 back buffer and a D24S8 depth buffer.
DxHresult DxTestCreatePixelDevice(IDxSystem *system, uint32_t width, uint32_t height, IDxDevice **device);
// The back buffer's pixels as ARGB words, row by row.
std::vector<uint32_t> DxTestReadBack(IDxDevice *device, uint32_t width, uint32_t height);
// A background with the rectangle [x0, x1) x [y0, y1) in another colour.
std::vector<uint32_t> DxTestPicture(uint32_t width, uint32_t height, uint32_t background, int x0, int y0, int x1,
                                    int y1, uint32_t inside);
