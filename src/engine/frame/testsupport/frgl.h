// Pixel tests of frame drawing: a graphics device on the OpenGL back-end of
// the device layer (skipped where no OpenGL 3.3 context can be made), with
// a W x H back buffer and UI units equal to pixels.
#pragma once
#include "engine/gr/grdev.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <vector>

// A windowed device with a width x height back buffer on the OpenGL back-end.
// Skips the calling test where no OpenGL 3.3 context can be made; *device
// stays null then and when the create fails.
void FrGlDeviceCreate(uint32_t width, uint32_t height, HGrDevice *device);
// Destroys the device, if any, and takes the OpenGL back-end out again.
void FrGlDeviceDestroy(HGrDevice *device);
std::vector<uint32_t> FrGlReadBack(HGrDevice device, uint32_t width, uint32_t height);
// One frame: clears to black, runs draw, reads the back buffer (rows top
// first, ARGB) and ends the frame.
std::vector<uint32_t> FrGlRenderFrame(HGrDevice device, uint32_t width, uint32_t height,
                                      const std::function<void()> &draw);
// Every channel within one step of the expected picture, rows width long.
void FrGlExpectPicture(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &expected, uint32_t width);

class FrGlTest : public ::testing::Test {
public:
    static constexpr uint32_t W = 64, H = 48;
    static constexpr uint32_t BLACK = 0xFF000000;

protected:
    void SetUp() override;
    void TearDown() override;
    // Clears to black, draws the models in one call over the whole screen
    // in UI units and reads the back buffer (rows top first, ARGB).
    std::vector<uint32_t> Draw(const std::vector<HGrModel> &models);
    std::vector<uint32_t> ReadBack();
    // Sets projection and view so that the models drawn next map UI units
    // (origin bottom-left) onto the whole back buffer; binds the models.
    static void BindScreen(const std::vector<HGrModel> &models);
    // Every channel within one step of the expected picture.
    static void ExpectPicture(const std::vector<uint32_t> &pixels, const std::vector<uint32_t> &expected);
    HGrDevice m_device = nullptr;
};

// Filled rectangles in UI coordinates (y upward), later ones on top.
struct FrGlRect {
    int x0, y0, x1, y1;
    uint32_t argb;
};
std::vector<uint32_t> FrGlPicture(uint32_t background, const std::vector<FrGlRect> &rects,
                                  uint32_t width = FrGlTest::W, uint32_t height = FrGlTest::H);
