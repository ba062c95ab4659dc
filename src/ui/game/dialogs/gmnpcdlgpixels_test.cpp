// The dialogue window drawn by the running frame system into the OpenGL
// device and read back: an option's background nine-grid round its icon,
// plain and under the mouse. Expected pixels come from the test art's
// known colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "ui/game/dialogs/gmnpcdlg.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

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

class GmNpcDlgPixelTest : public UiPixelTestBase {};

TEST_F(GmNpcDlgPixelTest, OptionsShowTheirBackgroundAndIcon) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0, dialog = 0, hovered = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        const std::u16string body = TextEncodeId(860);
        const GmNpcInteract interact{GM_NPC_SPEAKER_CHARACTER, 0, body.c_str()};
        dialog =
            FrameCreate(FrameGetRoot(), 0, 25, GmNpcDialogProc, reinterpret_cast<uintptr_t>(&interact), nullptr);
        m_made.push_back(dialog);
        FrameSetRect(dialog, {200, 200}, {400, 300});
        // A large icon (type 16) and a small one (type 11), without text.
        for (const uint32_t type : {16u, 11u}) {
            const GmNpcAnswer a{type, nullptr, type, 0};
            FrameBroadcastMsg(GM_NPC_MSG_ANSWER, &a, nullptr);
        }
    });
    Render();
    FrameRect large{}, small{};
    InContext([&] {
        page = CtlViewGetPage(FrameGetChild(dialog, GM_NPC_CHILD_VIEW));
        const FrameId first = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0);
        FrameId options[2] = {};
        uint32_t n = 0;
        for (FrameId c = first; c && n < 2; c = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, c))
            if (FrameGetChildCode(c) == GM_NPC_PAGE_CHILD_OPTION)
                options[n++] = c;
        ASSERT_EQ(n, 2u);
        large = FrameGetFrameRect(options[0]);
        small = FrameGetFrameRect(options[1]);
        hovered = options[0];
    });
    ASSERT_GT(large.y1 - large.y0, 32.0f);
    const float midY = (large.y0 + large.y1) / 2;
    // The background is skin art: a nine-grid whose thirds have known colours.
    ExpectPixel(large.x1 - 20, midY, UiTestCtlArtColor(GM_NPC_ART_OPTION, UI_TEST_ART_MIDDLE), "the option's middle");
    ExpectPixel(large.x1 - 2, midY, UiTestCtlArtColor(GM_NPC_ART_OPTION, UI_TEST_ART_EDGE), "the option's right edge");
    ExpectPixel(large.x0 + 4 + 16, midY, DATA_SHELL_NPC_ICON_COLOURS[0], "the large icon");
    ExpectPixel(small.x0 + 4 + 8, (small.y0 + small.y1) / 2, DATA_SHELL_NPC_ICON_COLOURS[1], "the small icon");
    ExpectPixel(large.x0 - 4, midY, CLEAR, "left of the centred option");
    EXPECT_GT(large.x0, 200 + 40);  // 250 wide, centred in a wider page

    // Under the mouse the option takes the other background.
    InContext([&] {
        const FrameMsgMouseOverChanged over{hovered, 0};
        FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &over, nullptr);
    });
    Render();
    ExpectPixel(large.x1 - 20, midY, UiTestCtlArtColor(GM_NPC_ART_OPTION_HOVER, UI_TEST_ART_MIDDLE),
                "the hovered option's middle");
}

}  // namespace
