/*
 * Drives the shared store controls through frames made by the fixture: a test creates a control,
 * sends it messages and mouse or key input, calls Update where quads or placements are read, then
 * checks what can be observed from outside. The first test needs no frame, since it only checks
 * the two functions that turn styles and state into a list and an image. Controls that move or
 * fade are stepped by hand through RenderBegin, so results depend on the number of steps and not
 * on real time.
 */
#include "ui/store/storectl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"

namespace {

class StoreCtlTest : public CtlTest {
protected:
    // Steps the render clock by hand. The broadcast carries the seconds passed, so five calls with
    // 0.1 move a running effect on by half a second.
    static void RenderBegin(float seconds) {
        const FrameMsgRenderBegin r{seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &r, nullptr);
    }
    // The caption is child 0 of the button. The colour starts at 0, which none of the tests
    // expects, so a caption that gives no answer fails the comparison.
    static uint32_t TextColor(FrameId button) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(button, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
};

TEST(StoreShapedButtonArt, ShapesAndImages) {
    // The last two rows combine styles to pin the order of the tests: tab with cart gives list 0
    // because tab comes first, and cart with back gives 2. No style at all also falls to list 0.
    const struct {
        uint32_t styles, list;
    } lists[] = {{0, 0},
                 {STORE_BTN_STYLE_TAB, 0},
                 {STORE_BTN_STYLE_WIDE, 4},
                 {STORE_BTN_STYLE_CART, 2},
                 {STORE_BTN_STYLE_BACK, 1},
                 {STORE_BTN_STYLE_CHECK, 3},
                 {STORE_BTN_STYLE_TAB | STORE_BTN_STYLE_CART, 0},
                 {STORE_BTN_STYLE_CART | STORE_BTN_STYLE_BACK, 2}};
    for (const auto &c : lists)
        EXPECT_EQ(StoreShapedButtonList(c.styles), c.list) << c.styles;

    // The rows fix the precedence: a disabled button shows the normal image even when hovered and
    // selected, and hovering beats being selected.
    const struct {
        uint32_t styles;
        bool enabled, over, selected;
        uint32_t image;
    } images[] = {
        {STORE_BTN_STYLE_TAB, true, true, true, STORE_BTN_IMAGE_HOVER},
        {STORE_BTN_STYLE_TAB, true, false, true, STORE_BTN_IMAGE_SELECTED},
        {STORE_BTN_STYLE_WIDE, true, false, true, STORE_BTN_IMAGE_SELECTED},
        {STORE_BTN_STYLE_TAB, false, true, true, STORE_BTN_IMAGE_NORMAL},
        // A back-shaped button never shows the selected image.
        {STORE_BTN_STYLE_BACK, true, false, true, STORE_BTN_IMAGE_NORMAL},
        {STORE_BTN_STYLE_BACK, true, true, false, STORE_BTN_IMAGE_HOVER},
    };
    for (const auto &c : images)
        EXPECT_EQ(StoreShapedButtonImage(c.styles, c.enabled, c.over, c.selected), c.image) << c.styles;
}

TEST_F(StoreCtlTest, TheSquareArtSitsAtTheTopOnTheSideOfItsShape) {
    const FrameId back = Make(StoreShapedButtonProc, STORE_BTN_STYLE_BACK, {0, 0, 200, 40},
                              reinterpret_cast<uintptr_t>(TextEncodeId(0)), 1);
    const FrameId tab = Make(StoreShapedButtonProc, STORE_BTN_STYLE_TAB, {0, 100, 200, 140},
                             reinterpret_cast<uintptr_t>(TextEncodeId(0)), 2);
    Update();
    // The button is 200 by 40 and the square's side is its height, so art on the right must span
    // 160 to 200 and art on the left 0 to 40.
    const std::vector<FrameRect> right = Quads(back, 0);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].x0, 160);
    EXPECT_EQ(right[0].x1, 200);
    EXPECT_EQ(right[0].y1 - right[0].y0, 40);
    const std::vector<FrameRect> left = Quads(tab, 0);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].x0, 0);
    EXPECT_EQ(left[0].x1, 40);
    // The caption keeps clear of the square.
    FramePoint pos;
    FrameSize size, parentSize;
    uint32_t flags;
    FrameGetPlacement(FrameGetChild(tab, 0), &pos, &size, &parentSize, &flags);
    EXPECT_GE(pos.x, 40);
    FrameGetPlacement(FrameGetChild(back, 0), &pos, &size, &parentSize, &flags);
    EXPECT_LE(pos.x + size.w, 160);
}

TEST_F(StoreCtlTest, TheGlowIsOneModelAndGoesAtOnce) {
    const FrameId b = Make(StoreShapedButtonProc, STORE_BTN_STYLE_TAB, {0, 0, 200, 40},
                           reinterpret_cast<uintptr_t>(TextEncodeId(0)));
    Update();
    EXPECT_TRUE(Quads(b, 1).empty());
    const uint32_t on = 1, off = 0;
    FrameSendMsg(b, STORE_BTN_MSG_HIGHLIGHT, &on, nullptr);
    Update();
    // Switching on what is already on must not stack a second glow: one quad is expected after
    // both messages.
    FrameSendMsg(b, STORE_BTN_MSG_HIGHLIGHT, &on, nullptr);
    Update();
    EXPECT_EQ(Quads(b, 1).size(), 1u);
    // The pulse runs on the render clock.
    for (int i = 0; i < 5; ++i)
        RenderBegin(0.1f);
    // Only one Update follows, with no further render step, so the glow has to vanish at once and
    // not finish its pulse first.
    FrameSendMsg(b, STORE_BTN_MSG_HIGHLIGHT, &off, nullptr);
    Update();
    EXPECT_TRUE(Quads(b, 1).empty());
}

TEST_F(StoreCtlTest, ClicksSelectNotifyAndColourTheCaption) {
    const FrameId b = Make(StoreShapedButtonProc, STORE_BTN_STYLE_TAB, {0, 0, 200, 40},
                           reinterpret_cast<uintptr_t>(TextEncodeId(0)), 3);
    Update();
    EXPECT_EQ(TextColor(b), 0xFFDCDCDCu);
    // The click message must notify just as a real click does, with code 6. TakeCodes also empties
    // the record, so the next check sees only newer codes.
    FrameSendMsg(b, STORE_BTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
    // The press (1) must stay silent; the notification belongs to the release (0).
    Mouse(b, FRAME_MSG_MOUSE_DOWN, 1, {10, 10}, b);
    EXPECT_TRUE(TakeCodes().empty());
    Mouse(b, FRAME_MSG_MOUSE_DOWN, 0, {10, 10}, b);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
    SetMouseOver(b, true);
    Send(b, FRAME_MSG_MOUSE_OVER, reinterpret_cast<const void *>(intptr_t(1)));
    EXPECT_EQ(TextColor(b), 0xFFFFFFFFu);
    // The mouse is still over the button here, so this also shows that the disabled grey wins over
    // the white of hovering.
    FrameEnable(b, 0);
    EXPECT_EQ(TextColor(b), 0xFF808080u);
}

TEST_F(StoreCtlTest, AFlyingArtEndsAsASquareAndFadesOut) {
    // The end record is deliberately not square: 40 wide and 20 high. Only the 20 counts, so the
    // width has to shrink from 100 to 20 and the height from 60 to 20.
    const StoreFlyingArtCreate fly{157942, {10, 10}, {100, 60}, {300, 200}, {40, 20}};
    const FrameId art = Make(StoreFlyingArtProc, 0, {10, 10, 110, 70}, reinterpret_cast<uintptr_t>(&fly));
    Update();
    // The opacity leaves 1 once the flight is over and the fade begins. The limit of 200 steps, 4
    // seconds, keeps a flight that never ends from hanging the test.
    for (int i = 0; i < 200 && FrameGetOpacity(art) == 1.0f; ++i) {
        RenderBegin(0.02f);
        Update();
    }
    FramePoint pos;
    FrameSize size, parentSize;
    uint32_t flags;
    FrameGetPlacement(art, &pos, &size, &parentSize, &flags);
    // The flight stops past 98% of the way: both sides head for the end
    // record's height, 20, and are within 2% of their distance to it.
    EXPECT_NEAR(size.w, 20, 80 * 0.02f);
    EXPECT_NEAR(size.h, 20, 40 * 0.02f);
    // Width has 80 to lose and height 40, so with one shared progress the width left over is twice
    // the height left over, for example 1.6 and 0.8 at 98%.
    EXPECT_NEAR(size.w - 20, 2 * (size.h - 20), 0.01f);
    // Near the end point after a full turn.
    EXPECT_NEAR(pos.x, 300, 10.0f);
    EXPECT_NEAR(pos.y, 200, 10.0f);
    // The fade runs on the render clock and destroys the picture.
    for (int i = 0; i < 20 && FrameIsValid(art); ++i) {
        // Up to 2 seconds of fade. The loop condition checks the frame before each step, because
        // its id stops being valid once the picture destroys itself.
        RenderBegin(0.1f);
        FrameContentUpdate(0.1f);
    }
    EXPECT_FALSE(FrameIsValid(art));
}

TEST_F(StoreCtlTest, ARequirementLineShowsWhetherItIsMet) {
    const FrameId line = Make(StoreRequirementLineProc, 0, {0, 0, 300, 40}, 41250);
    const FrameId image = FrameGetChild(line, STORE_REQ_CHILD_IMAGE);
    ASSERT_NE(image, 0u);
    ASSERT_NE(FrameGetChild(line, STORE_REQ_CHILD_TEXT), 0u);
    HFrameImageList list = nullptr;
    uint32_t index = 0;
    // The 7 shows that any nonzero value counts as unmet, and the order takes the line from unmet
    // to met and back.
    for (const uint32_t unmet : {1u, 0u, 7u}) {
        FrameSendMsg(line, STORE_REQ_MSG_SET_UNMET, &unmet, nullptr);
        CtlImageListGetImage(image, &list, &index);
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(index, unmet ? 3u : 1u) << unmet;
    }
    // The text starts half a font height right of the image.
    Update();
    FramePoint imagePos, textPos;
    FrameSize imageSize, textSize, parentSize;
    uint32_t flags;
    FrameGetPlacement(image, &imagePos, &imageSize, &parentSize, &flags);
    FrameGetPlacement(FrameGetChild(line, STORE_REQ_CHILD_TEXT), &textPos, &textSize, &parentSize, &flags);
    EXPECT_FLOAT_EQ(textPos.x, imagePos.x + imageSize.w + FrameGetFontHeight(line) * 0.5f);
    // A second line shares the class's list; the last one gone releases it.
    const FrameId other = Make(StoreRequirementLineProc, 0, {0, 50, 300, 90}, 41250);
    // The first line goes while the second still uses the list. Nothing is asserted; the two
    // destroys only have to run through.
    FrameDestroy(line);
    FrameDestroy(other);
}

TEST_F(StoreCtlTest, TheCharacterFilterDropsAngleBrackets) {
    const FrameId edit = Make(CtlEditProc, 0, {0, 0, 200, 30});
    // The filter is pushed onto an edit that already exists, and must stop the two brackets while
    // letting the space through.
    FramePushClass(edit, StoreCharFilterProc, 0);
    FrameSetFocus(edit);
    for (char16_t c : std::u16string(u"a<b>c d"))
        Key(edit, FRAME_MSG_CHAR, c);
    char16_t text[16];
    CtlEditGetText(edit, text, 16);
    EXPECT_EQ(std::u16string(text), u"abc d");
}

TEST_F(StoreCtlTest, PanelsDrawOutsideAndInsetTheirPages) {
    const FrameId panel = Make(StorePanelFrameProc, 0, {0, 0, 100, 100});
    Update();
    FrameRect insets{};
    Send(panel, FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(insets.x0, 5);
    EXPECT_EQ(insets.y1, 5);
    // The art overhangs the 100 by 100 frame by 13 at the left, 16 at the top, 11 at the right and
    // 26 at the bottom, so its bounds run from -18, -21 to 106, 121.
    const std::vector<FrameRect> quads = Quads(panel, 1);
    ASSERT_FALSE(quads.empty());
    // The bounds start inside out, so the first quad replaces all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const FrameRect &q : quads) {
        x0 = std::min(x0, q.x0);
        y0 = std::min(y0, q.y0);
        x1 = std::max(x1, q.x1);
        y1 = std::max(y1, q.y1);
    }
    // Relative to the client origin, 5 inside the frame.
    EXPECT_EQ(x0, -5 - 13);
    EXPECT_EQ(y0, -5 - 16);
    EXPECT_EQ(x1, 95 + 11);
    EXPECT_EQ(y1, 95 + 26);
}

}  // namespace
