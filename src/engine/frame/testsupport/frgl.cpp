/*
 * Draws models through the OpenGL back-end and compares the pixels with a picture computed on the
 * CPU. The fixture creates the device, Draw binds the projection, renders and reads back one
 * frame, and FrGlPicture makes the expected image in the same row order. The driver procedure and
 * system factory are process-wide, so they are installed before the device is created and removed
 * after it is destroyed.
 */
#include "engine/frame/testsupport/frgl.h"

#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <cstdlib>

void FrGlDeviceCreate(uint32_t width, uint32_t height, HGrDevice *device) {
    *device = nullptr;
    // A trial system that only shows whether a context can be made; it is released before the real
    // device is created.
    IDxSystem *probe = DxGlCreateSystem();
    if (!probe)
        GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
    probe->Release();
    DxSetSystemFactory(DxGlCreateSystem);
    GrDeviceSetDriverProc(DdiProc);
    GrTransformResetAll();
    *device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    // Leaves this function alone, not its caller, so a caller outside SetUp has to check for a
    // null device itself.
    ASSERT_NE(*device, nullptr);
    // The window size is set before the switch to windowed mode, which uses it.
    GrDeviceSetModeMetric(*device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(*device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(*device, GR_MODE_WINDOWED);
}

void FrGlDeviceDestroy(HGrDevice *device) {
    GrFrustumRelease();
    // TearDown also runs after a skipped SetUp, when there is no device.
    if (*device)
        GrDeviceDestroy(*device);
    *device = nullptr;
    GrDeviceSetDriverProc(nullptr);
    DxSetSystemFactory(nullptr);
}

std::vector<uint32_t> FrGlReadBack(HGrDevice device, uint32_t width, uint32_t height) {
    const uint32_t size[2] = {width, height};
    std::vector<uint32_t> pixels(size_t(width) * height, 0);
    GrDeviceReadBack(device, 0, size, pixels.data());
    return pixels;
}

std::vector<uint32_t> FrGlRenderFrame(HGrDevice device, uint32_t width, uint32_t height,
                                      const std::function<void()> &draw) {
    const uint32_t black = FrGlTest::BLACK;
    GrDeviceClear(device, 3, &black);
    draw();
    // Submits the drawing before the pixels are read; the frame is ended only after that.
    GrDeviceFlush(device);
    std::vector<uint32_t> pixels = FrGlReadBack(device, width, height);
    GrDeviceEndFrame(device);
    return pixels;
}

void FrGlExpectPicture(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &expected, uint32_t width) {
    ASSERT_EQ(pixels.size(), expected.size());
    const size_t rows = pixels.size() / width;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Compares blue, green and red, not alpha. A difference of one allows for rounding: 0x7F
        // passes for 0x80, 0x7E does not. Signed values keep the subtraction from wrapping.
        for (int shift : {0, 8, 16}) {
            const int got = int((pixels[i] >> shift) & 0xFF), want = int((expected[i] >> shift) & 0xFF);
            // Stops at the first mismatch and reports y counted from the bottom, as in UI units:
            // with 64 x 48 pixels, index 130 is x 2, row 2 from the top, y 45.
            ASSERT_LE(std::abs(got - want), 1)
                << std::hex << "pixel (" << std::dec << i % width << ", " << rows - 1 - i / width
                << " from the bottom) is " << std::hex << pixels[i] << ", expected " << expected[i];
        }
    }
}

void FrGlTest::SetUp() {
    FrGlDeviceCreate(W, H, &m_device);
}

void FrGlTest::TearDown() {
    FrGlDeviceDestroy(&m_device);
}

void FrGlTest::BindScreen(const std::vector<HGrModel> &models) {
    const float rect[4] = {0, 0, float(W), float(H)};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 2);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    // Moves models lying at depth 0 to depth 1 in view space.
    const float toDepth[3] = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, toDepth);
    GrModelArraySetFrustum(uint32_t(models.size()), models.data());
}

std::vector<uint32_t> FrGlTest::ReadBack() {
    return FrGlReadBack(m_device, W, H);
}

std::vector<uint32_t> FrGlTest::Draw(const std::vector<HGrModel> &models) {
    return FrGlRenderFrame(m_device, W, H, [&] {
        // Bound inside the callback, after the clear and just before the models are rendered.
        BindScreen(models);
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
    });
}

void FrGlTest::ExpectPicture(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &expected) {
    FrGlExpectPicture(pixels, expected, W);
}

std::vector<uint32_t> FrGlPicture(uint32_t background, const std::vector<FrGlRect> &rects, uint32_t width,
                                  uint32_t height) {
    std::vector<uint32_t> p(size_t(width) * height, background);
    for (const FrGlRect &r : rects) {
        // Right and top edges are exclusive, and rows are flipped because UI y points up. In a 64
        // x 48 picture {0, 0, 2, 1} fills indexes 3008 and 3009, in the last row. Rectangles must
        // lie inside the picture.
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                p[size_t(int(height) - 1 - y) * width + size_t(x)] = r.argb;
        }
    }
    return p;
}
