// Pixel tests of game windows over the character client's test world: on
// tear-down the frames the test made go first, then the world, both inside
// the frame system's context.
#pragma once
#include <memory>

#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "ui/testsupport/uipixeltest.h"

class GmWorldPixelTestBase : public UiPixelTestBase {
protected:
    void TearDown() override {
        if (m_world) {
            InContext([this] {
                for (FrameId f : m_made)
                    if (FrameIsValid(f))
                        FrameDestroy(f);
                m_world.reset();
            });
            m_made.clear();
        }
        UiPixelTestBase::TearDown();
    }
    std::unique_ptr<CharCliTestWorld> m_world;
};
