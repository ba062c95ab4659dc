#include "main/neighbours/nbscreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/os/oswindow.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/testsupport/grtestgl.h"

namespace {

class NbScreen : public testing::Test {
protected:
    void TearDown() override {
        NbScreenClose();
        GrDeviceSetDriverProc(nullptr);
    }
};

uint32_t RefuseEverything(uint32_t, size_t, const void *) {
    return DDI_ERR_UNKNOWN;
}

// The client's window opens through the graphics device, in windowed mode at
// its size, and each frame puts the screen colour in it.
TEST_F(NbScreen, OpensTheWindowAndFillsIt) {
    GrDeviceSetDriverProc(DdiProc);
    if (!NbScreenOpen())
        GR_TEST_NO_GL("no OpenGL here");
    EXPECT_TRUE(NbScreenOpen());  // a second open keeps the device
    HGrDevice device = NbScreenGetDevice();
    NbScreenDraw();
    EXPECT_EQ(GrDeviceGetMode(device), GR_MODE_WINDOWED);
    auto *window = static_cast<OsWindow *>(GrDeviceGetWindow(device));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(OsWindowIsVisible(window));
    OsWindowRect client;
    OsWindowGetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, int32_t(NB_SCREEN_WIDTH));
    EXPECT_EQ(client.bottom - client.top, int32_t(NB_SCREEN_HEIGHT));
    NbScreenDraw();
    // What the frame left in the back buffer (on a desktop it is shown in the window).
    const uint32_t size[2] = {NB_SCREEN_WIDTH, NB_SCREEN_HEIGHT};
    std::vector<uint32_t> pixels(size_t(size[0]) * size[1], 0);
    GrDeviceReadBack(device, 0, size, pixels.data());
    GrDeviceEndFrame(device);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), NB_SCREEN_COLOR), std::ptrdiff_t(pixels.size()));
    NbScreenClose();
    EXPECT_EQ(NbScreenGetDevice(), nullptr);
}

// No device to be had: the client goes on without a window.
TEST_F(NbScreen, RunsOnWithoutADevice) {
    GrDeviceSetDriverProc(RefuseEverything);
    EXPECT_FALSE(NbScreenOpen());
    EXPECT_EQ(NbScreenGetDevice(), nullptr);
    NbScreenDraw();
    NbScreenClose();
}

}  // namespace
