// The frame system test with a user-data folder of its own: XDG_DATA_HOME
// points into a temporary folder for the test, and m_screens names the
// screenshot folder below it (not made).
#pragma once
#include <string>

#include "engine/frame/testsupport/frsystest.h"

class UiUserDataTest : public FrameSystemTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string m_dir, m_screens;
};
