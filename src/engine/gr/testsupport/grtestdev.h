// Test fixture: a device on the recording driver, with a manual clock.
#pragma once
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"

#include <gtest/gtest.h>
#include <vector>

class GrDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Types of the logged requests, in order (sub-requests included).
    static std::vector<uint32_t> LoggedTypes();

    HGrDevice m_device = nullptr;
    static uint64_t s_now;
    static uint32_t s_nowMs;
};
