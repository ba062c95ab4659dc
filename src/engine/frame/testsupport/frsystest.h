// Test fixture of the running frame system: a fake executive, a real event
// context whose create handler starts the frame system on a graphics device
// (the recording driver, or the OpenGL back-end for pixel tests), and a way
// to run ticks and renders.
#pragma once
#include "engine/gr/grdev.h"

#include <gtest/gtest.h>
#include <cstdint>

class FrameSystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the device (on OpenGL when gl is set; false when it cannot),
    // the context, and starts the frame system with the screen size given.
    bool Start(uint32_t width, uint32_t height, bool gl = false);
    // Advances the fake clock and lets the scheduler run: ticks and renders.
    void Run(uint32_t ms);
    // Lets ms pass and runs one tick at its end: for waits on loading,
    // where the frames between would only cost time.
    void Leap(uint32_t ms);
    // Calls one of the frame system's event handlers directly.
    static void Send(uint32_t eventId, const void *data, uint32_t bytes);
    HGrDevice m_device = nullptr;
    bool m_started = false;
    bool m_gl = false;
    // Adapter capability bits the driver is made to report on top of (set)
    // or without (clear) its own, given before Start; 0x40 is the hardware
    // cursor.
    uint32_t m_capsSet = 0;
    uint32_t m_capsClear = 0;
};
