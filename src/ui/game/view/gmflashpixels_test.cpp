// The screen flash and a mission progress meter on the OpenGL back-end: the
// flash tints what lies under it by half, and a meter at 0.5 is filled up to
// the middle of its bar, with the meter's background art (the tip skin's
// test art) showing darkened through the empty part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitables.h"
#include "ui/game/view/gmflash.h"
#include "ui/game/missions/gmmsnprogress.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF2060A0;
constexpr uint32_t RED = 0xFFFF0000;

// Each channel of `over` at `alpha` over `under`.
uint32_t Blend(uint32_t over, float alpha, uint32_t under) {
    uint32_t out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const float a = float((over >> shift) & 0xFF), b = float((under >> shift) & 0xFF);
        out |= uint32_t(std::lround(a * alpha + b * (1 - alpha))) << shift;
    }
    return out;
}

// Colours equal within the rounding of the blend stages.
::testing::AssertionResult Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        if (std::abs(g - w) > 2)
            return ::testing::AssertionFailure() << std::hex << got << " is not " << want;
    }
    return ::testing::AssertionSuccess();
}

class GmFlashPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        InContext([] {
            for (auto &bar : MissionCliTablesGet()->bars)
                bar.reset();
        });
    }
    static int Top(float y) { return int(UI_PIXEL_TEST_HEIGHT) - 1 - int(y); }
};

TEST_F(GmFlashPixelTest, ARedFlashStartsAsAHalfTint) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId flash = 0;
    InContext([&] {
        FrameSetClearColor(BACKGROUND);
        // The flash as the view starts it: half opaque (its fade is the view's).
        flash = FrameCreate(FrameGetRoot(), 0, GM_FLASH_CHILD, GmOverlayProc, reinterpret_cast<uintptr_t>(&RED),
                            nullptr);
        m_made.push_back(flash);
        FrameSetRect(flash, {100, 100}, {400, 300});
        FrameSetOpacity(flash, GM_FLASH_START_OPACITY);
    });
    ASSERT_TRUE(flash);
    Render();
    EXPECT_TRUE(Near(At(300, Top(250)), Blend(RED, 0.5f, BACKGROUND)));
    EXPECT_TRUE(Near(At(50, Top(250)), BACKGROUND));
}

TEST_F(GmFlashPixelTest, AMeterAtHalfIsFilledToTheMiddleOfItsBar) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId container = 0;
    InContext([&] {
        FrameSetClearColor(0xFF000000);
        MissionCliContextGet()->missionId = 12;
        container = FrameCreate(FrameGetRoot(), 0, GM_MISSION_PROGRESS_CHILD, GmMissionProgressProc, 0, nullptr);
        m_made.push_back(container);
        FrameSetRect(container, {100, 100}, {300, 80});
        // Message 422: meter 0, no label or tip, value 0.5, white fill and border.
        std::vector<uint32_t> record(1 + 1 + 61 + 61 + 5, 0);
        const float half = 0.5f;
        uint32_t bits;
        memcpy(&bits, &half, 4);
        record[1 + 1 + 61 + 61 + 2] = bits;
        record[1 + 1 + 61 + 61 + 3] = 0xFFFFFFFF;
        record[1 + 1 + 61 + 61 + 4] = 0xFFFFFFFF;
        MissionCliProgressOnMsg(422, record.data());
    });
    ASSERT_TRUE(container);
    Run(500);  // the meter's fade-in
    Render();
    const FrameId bar = FrameGetChild(FrameGetChild(container, 0), GM_MISSION_PROGRESS_ITEM_BAR);
    ASSERT_TRUE(bar);
    const FrameRect r = FrameGetClientRect(FrameGetChild(bar, GM_MISSION_PROGRESS_BAR_CONTROL));
    const int y = Top((r.y0 + r.y1) / 2);
    const float w = r.x1 - r.x0;
    EXPECT_TRUE(Near(At(int(r.x0 + w * 0.25f), y), 0xFFFFFFFF)) << "filled quarter";
    // The bar lies low in the meter, over the bottom edge of its nine-grid.
    const uint32_t edge = UiTestCtlArtColor(GM_MISSION_PROGRESS_ART, UI_TEST_ART_EDGE);
    const uint32_t darkened = Blend(0xFF000000, 64.0f / 255.0f, edge);
    EXPECT_TRUE(Near(At(int(r.x0 + w * 0.75f), y), darkened)) << "empty quarter";
}

}  // namespace
