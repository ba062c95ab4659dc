// A spoken line's speech panel drawn by the running frame system into the
// OpenGL device and read back: the tooltip skin's frame round the panel, in
// the skin test art's known colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictltip.h"
#include "ui/game/dialogs/gmdialogue.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/uiframequeue.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmDialoguePixelTest : public UiPixelTestBase {};

TEST_F(GmDialoguePixelTest, TheShownLineSitsInTheTooltipFrame) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId item = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        const FrameId queue = FrameCreate(FrameGetRoot(), 0, 92, GmDialogueQueueProc, 0, u"NpcDialogue1");
        m_made.push_back(queue);
        FrameSetRect(queue, {100, 100}, {600, 400});
        const std::u16string header = TextEncodeId(860), line = TextEncodeId(861);
        const GmDialogueLine create{31, header.c_str(), line.c_str(), 20000};
        item = UiFrameQueueAdd(queue, 0, 1, GmDialogueProc, reinterpret_cast<uintptr_t>(&create));
        // Probed at full opacity, not during its fade-in.
        FrameFade(item, 1, 1, 0, 0);
    });
    ASSERT_TRUE(item);
    Render();
    FrameRect r{};
    InContext([&] { r = FrameGetFrameRect(item); });
    // The frame's right column and corner, whatever width the texts give it.
    ASSERT_GE(r.x1 - r.x0, 14.0f);
    ASSERT_GT(r.y1 - r.y0, 20.0f);
    const float midY = (r.y0 + r.y1) / 2;
    ExpectPixel(r.x1 - 2, midY, UiTestCtlArtColor(UI_CTL_TIP_ART, UI_TEST_ART_EDGE), "the panel's right edge");
    ExpectPixel(r.x1 - 2, r.y0 + 2, UiTestCtlArtColor(UI_CTL_TIP_ART, UI_TEST_ART_CORNER), "the panel's corner");
    ExpectPixel(r.x1 + 3, midY, CLEAR, "right of the panel");
}

}  // namespace
