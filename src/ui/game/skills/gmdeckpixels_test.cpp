// The deck builder in its window on the OpenGL back-end with the packed test
// art: the roster of portraits starts below the window's title strip, so
// the title's text and the strip's art show where the window draws them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/rtlprop.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/gmcontext.h"
#include "ui/game/skills/gmdeck.h"
#include "ui/game/testsupport/gmtestpixelworld.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3;
constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
// The window's skin as the floating-dialog registry gives it.
constexpr uint32_t SKIN = UI_CTL_DLG_FLAG_TITLE | UI_CTL_DLG_FLAG_RESIZE_V | UI_CTL_DLG_FLAG_RESIZE_H |
                          UI_CTL_DLG_FLAG_CLOSE;
constexpr float TITLE_HEIGHT = 20, TITLE_LEFT = 16;
constexpr uint32_t TITLE_COLOR = 0xFFDCDCDC;

bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class GmDeckPixelTest : public GmWorldPixelTestBase {
protected:
    void ReleaseServices() override {
        if (m_context) {
            GmCtlSkillImageCacheRelease();
            GmContextDestroy();
        }
    }
    bool m_context = false;
};

TEST_F(GmDeckPixelTest, TheTitleShowsAboveThePortraits) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ASSERT_NO_FATAL_FAILURE(WaitForStrings(TextEncodeId(GM_DECK_TEXT_TITLE)));
    FrameId deck = 0;
    InContext([&] {
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        m_world->EnterControlled(ME, PLAYER);
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        MissionCliContextGet()->playerId = PLAYER;
        CharCliProfessionSet(ME, 2, 5, 0);
        GmContextCreate();
        GmCtlSkillImageCacheAcquire();
        m_context = true;
        FrameSetClearColor(0xFF000000);
        deck = FrameCreate(FrameGetRoot(), 0, 10, GmDeckBuilderProc, reinterpret_cast<uintptr_t>(&ME), nullptr);
        m_made.push_back(deck);
        FramePushClass(deck, UiCtlDlgProc, SKIN);
        FrameSetRect(deck, {150, 80}, {700, 600});
    });
    ASSERT_TRUE(deck);
    Render();

    const FrameRect f = FrameGetFrameRect(deck), c = FrameGetClientRect(deck);
    const FrameRect roster = FrameGetFrameRect(FrameGetChild(deck, GM_DECK_CHILD_ROSTER));
    ASSERT_TRUE(FrameIsShown(FrameGetChild(deck, GM_DECK_CHILD_ROSTER)));
    EXPECT_LE(roster.y1, c.y1 + 0.5f) << "the roster reaches above the client area";
    EXPECT_LE(roster.y1, f.y1 - TITLE_HEIGHT + 0.5f) << "the roster reaches into the title strip";

    // The strip's left edge beside the title, where the first portrait stood.
    const auto at = [](float x, float y) { return UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y)); };
    const uint32_t edge = UiTestCtlArtColor(UI_CTL_DLG_ART_TITLE, UI_TEST_ART_EDGE);
    for (const float dx : {2.0f, 6.0f, 10.0f}) {
        const uint32_t got = at(f.x0 + dx, f.y1 - 6);
        EXPECT_TRUE(Near(got, edge, 3)) << "strip edge " << dx << " in: " << std::hex << got << ", expected " << edge;
    }
    // The title's first letters, over the first portrait's width: their
    // pixels carry the title's colour.
    int lit = 0;
    for (float y = f.y1 - TITLE_HEIGHT; y < f.y1; ++y)
        for (float x = f.x0 + TITLE_LEFT; x < f.x0 + TITLE_LEFT + 40; ++x)
            lit += Near(at(x, y), TITLE_COLOR, 24);
    EXPECT_GE(lit, 12) << "too few pixels of the title show";
}

}  // namespace
