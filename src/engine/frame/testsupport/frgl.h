// Pixel tests of frame drawing: a graphics device on the OpenGL back-end of
// the device layer (skipped where no OpenGL 3.3 context can be made), with
// a W x H back buffer and UI units equal to pixels.
#pragma once
#include "engine/gr/grdev.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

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
