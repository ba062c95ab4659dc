/*
 * Checks the control skins in two ways. The art and check-mark choices are plain functions, so
 * tables of inputs run against them without a frame. The other tests create controls through the
 * CtlTest fixture, drive them with messages or mouse input, call Update where drawing matters, and
 * then read back insets, sizes, text draws or quads. Rectangles and insets have y growing upward,
 * so y0 belongs to the bottom edge and y1 to the top, which decides how the expected numbers read.
 */
#include "ui/controls/uictlbtn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"

namespace {

constexpr uint32_t SKINNED = UI_CTL_BTN_STYLE_SKINNED;

std::vector<float> Of(const FrameRect &r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// While enabled, pushed adds 1 and checked adds 2, so both together give 3. Disabled ignores
// pushed: 4 when checked, 5 when not.
TEST(UiCtlBtnSkin, CheckMarkImageFollowsEnabledCheckedAndPushed) {
    struct Case {
        bool enabled, checked, pushed;
        uint32_t image;
    } cases[] = {
        {true, false, false, 0}, {true, false, true, 1}, {true, true, false, 2},
        {true, true, true, 3},   {false, true, false, 4}, {false, true, true, 4},
        {false, false, true, 5}, {false, false, false, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlBtnCheckImage(c.enabled, c.checked, c.pushed), c.image)
            << c.enabled << c.checked << c.pushed;
}

// The rows pin the order of the choices. Without the skinned style the answer is 0, and compact
// picks from a set of its own. In both sets disabled wins over down: a compact button that is
// disabled and down gives 134707, not 134708. The default style and 0x400000 rows get art that
// differs from the plain 134704 and 134705.
TEST(UiCtlBtnSkin, BackgroundArtFollowsStyleClassFlagsAndState) {
    struct Case {
        uint32_t styles, classFlags;
        bool enabled, down;
        uint32_t art;
    } cases[] = {
        {0, 0, true, false, 0},  // without the style the engine draws
        {SKINNED, UI_CTL_BTN_FLAG_COMPACT, false, true, 134707},
        {SKINNED, UI_CTL_BTN_FLAG_COMPACT, true, true, 134708},
        {SKINNED, UI_CTL_BTN_FLAG_COMPACT, true, false, 134709},
        {SKINNED, 0, false, true, 134703},
        {SKINNED | CTLBTN_STYLE_DEFAULT, 0, true, true, 195338},
        {SKINNED | 0x400000, 0, true, false, 134702},
        {SKINNED, 0, true, true, 134704},
        {SKINNED, 0, true, false, 134705},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlBtnBackgroundArt(c.styles, c.classFlags, c.enabled, c.down), c.art)
            << std::hex << c.styles << " " << c.classFlags << " " << c.enabled << c.down;
}

// Flags can be combined and the first match wins: thin over light gives 156340, light over dark
// gives 134696. No flags at all falls through to 134698.
TEST(UiCtlBtnSkin, PanelArtPrefersTheThinFlag) {
    struct Case {
        uint32_t flags, art;
    } cases[] = {
        {UI_CTL_PANEL_FLAG_THIN | UI_CTL_PANEL_FLAG_LIGHT, 156340},
        {UI_CTL_PANEL_FLAG_LIGHT | UI_CTL_PANEL_FLAG_DARK, 134696},
        {UI_CTL_PANEL_FLAG_DARK, 134697},
        {UI_CTL_PANEL_FLAG_PLAIN, 191395},
        {0, 134698},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlPanelArt(c.flags), c.art) << c.flags;
}

class UiCtlSkinTest : public CtlTest {};

// Class flags arrive here by pushing the skin's own procedure a second time, not at creation. The
// plain button runs the same procedure but lacks the skinned style, so it keeps the engine's
// insets.
TEST_F(UiCtlSkinTest, SkinsAnswerInsetsOverTheEngineControls) {
    const FrameId plain = Make(UiCtlBtnProc, 0, {0, 0, 100, 30});
    const FrameId skinned = Make(UiCtlBtnProc, SKINNED, {0, 40, 100, 70});
    const FrameId compact = Make(UiCtlBtnProc, SKINNED, {0, 80, 100, 110});
    FramePushClass(compact, UiCtlBtnProc, UI_CTL_BTN_FLAG_COMPACT);
    const FrameId drop = Make(UiCtlDropListProc, 0, {0, 120, 100, 150});
    const FrameId panel = Make(UiCtlPanelProc, 0, {0, 160, 100, 190});
    const FrameId thin = Make(UiCtlPanelProc, 0, {0, 200, 100, 230});
    FramePushClass(thin, UiCtlPanelProc, UI_CTL_PANEL_FLAG_THIN | UI_CTL_PANEL_FLAG_LIGHT);
    EXPECT_EQ(Of(FrameGetInsets(plain)), (std::vector<float>{4, 4, 4, 4}));  // the engine's
    EXPECT_EQ(Of(FrameGetInsets(skinned)), (std::vector<float>{10, 11, 10, 9}));
    EXPECT_EQ(Of(FrameGetInsets(compact)), (std::vector<float>{6, 5, 8, 6}));
    EXPECT_EQ(Of(FrameGetInsets(drop)), (std::vector<float>{14, 9, 36, 11}));
    EXPECT_EQ(Of(FrameGetInsets(panel)), (std::vector<float>{6, 4, 6, 4}));
    EXPECT_EQ(Of(FrameGetInsets(thin)), (std::vector<float>{4, 9, 4, 10}));

    // Pressed, the label moves one unit right and down.
    FrameSendMsg(skinned, CTLBTN_MSG_SET_CHECKED, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    // From 10, 11, 10, 9 the left and top insets grow by one while the right and bottom shrink by
    // one. Each pair still adds up to 20, so the label moves without losing room.
    EXPECT_EQ(Of(FrameGetInsets(skinned)), (std::vector<float>{11, 10, 9, 10}));
}

TEST_F(UiCtlSkinTest, ButtonsMeasureAtLeastTheirClassWidth) {
    const FrameId narrow = Make(UiCtlBtnProc, SKINNED, {0, 0, 10, 10});
    FramePushClass(narrow, UiCtlBtnProc, UI_CTL_BTN_FLAG_MIN_120);
    CtlBtnSetText(narrow, u"Ok");
    // The frame is only 10 by 10 and the text is short, so the width has to come from the class
    // flag: 120 plus the skinned left and right insets of 10 each, at least 140.
    const FrameSize size = FrameGetPreferredSize(narrow, 0, 0);
    EXPECT_GE(size.w, 120 + 10 + 10);
}

TEST_F(UiCtlSkinTest, DropListTextsTakeTheirStateColours) {
    const std::u16string coded = TextEncodeId(3);
    const FrameId drop = Make(UiCtlDropListProc, 0, {100, 400, 300, 424});
    for (const char16_t *text : {u"North", u"South"}) {
        // Read before the add, because the value names the decode that the add is about to start;
        // the text is then delivered under it.
        const uint32_t param = CtlDropListGetNextDecodeParam();
        CtlDropListAddItem(drop, coded.c_str(), 0);
        Decoded(drop, int32_t(param), text);
    }
    // Index 1 is South, which is why the second popup row is the one expected in the selection
    // colour.
    CtlSendMsgValue(drop, CTL_DROPLIST_MSG_SELECT, 1);
    Update();
    // Discards the draws of the setup, so the exact comparisons below see only the redraw after
    // each enable change.
    TakeTextDraws();

    // Closed: the shown item in the text colour, greyed when disabled.
    FrameEnable(drop, 0);
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(drop, UI_CTL_COLOR_DISABLED)}));
    FrameEnable(drop, 1);
    Update();
    EXPECT_EQ(TakeTextDraws(), (std::vector<std::string>{TextDraw(drop, UI_CTL_COLOR_TEXT)}));

    // Open: the popup list of the skin, its rows in the item colour and the
    // selected one in the selection colour.
    const uint32_t first = CtlListGetNextTextId();
    CtlDropListOpen(drop);
    const FrameId list = FrameGetChild(drop, CTL_LIST);
    ASSERT_NE(list, 0u);
    Decoded(list, int32_t(first), u"North");
    Decoded(list, int32_t(first + 1), u"South");
    Update();
    EXPECT_EQ(Of(FrameGetInsets(list)), (std::vector<float>{4, 4, 4, 2}));
    std::vector<std::string> rows;
    // Keeps only the popup's draws, as other frames may draw in the same update. The comma ends
    // the id, so list 1 does not match frame 12.
    const std::string ofList = std::to_string(list) + ",";
    for (const std::string &draw : TakeTextDraws())
        if (draw.rfind(ofList, 0) == 0)
            rows.push_back(draw);
    EXPECT_EQ(rows, (std::vector<std::string>{TextDraw(list, UI_CTL_COLOR_ITEM), TextDraw(list, UI_CTL_COLOR_SELECTED)}));
}

// Handles nothing itself, so the insets and art found on the pages cannot come from the page
// procedure.
int32_t PagePassProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

TEST_F(UiCtlSkinTest, TabsAndPagesTakeTheSkinsInsetsAndTheSelectedTabStandsTaller) {
    const FrameId ctl = Make(UiCtlPageProc, 0, {0, 0, 300, 200});
    const FrameId pages[2] = {CtlPageAddPage(ctl, {nullptr, 0, 0, PagePassProc, 0}),
                              CtlPageAddPage(ctl, {nullptr, 0, 1, PagePassProc, 0})};
    // The tabs are found under the complement of the page numbers: ~0 is -1 and ~1 is -2.
    const FrameId tabs[2] = {FrameGetChild(ctl, ~0), FrameGetChild(ctl, ~1)};
    ASSERT_NE(tabs[0], 0u);
    ASSERT_NE(tabs[1], 0u);
    EXPECT_EQ(Of(FrameGetInsets(ctl)), (std::vector<float>{0, 0, 0, 0}));
    // Bottom and top add up to 16 in both states; selection shifts 2 units from the top inset to
    // the bottom one, which raises the label.
    const std::vector<float> selected{16, 4, 16, 12}, unselected{16, 2, 16, 14};
    // Picking 1 and then 0 takes both tabs through both states.
    for (int32_t pick : {1, 0}) {
        SCOPED_TRACE(pick);
        CtlSendMsgValue(ctl, CTL_PAGE_MSG_SELECT, uintptr_t(pick));
        Update();
        for (int32_t i : {0, 1}) {
            EXPECT_EQ(Of(FrameGetInsets(tabs[i])), i == pick ? selected : unselected) << "tab " << i;
            EXPECT_EQ(Of(FrameGetInsets(pages[i])), (std::vector<float>{8, 8, 8, 12})) << "page " << i;
            EXPECT_FALSE(Quads(tabs[i], 0).empty()) << "tab " << i;
        }
        EXPECT_FALSE(Quads(pages[pick], 0).empty());
    }
}

// A bar 16 thick and 200 long over the skin: arrows 16 long at both ends.
class UiCtlScrollTest : public CtlTest {
protected:
    // The two arrows leave 168 of the 200 units for the track, so a length of 16 is enough for
    // ArrowImages to tell an arrow from the track.
    FrameId Bar(bool horz) {
        const FrameId f = Make(UiCtlScrollProc, horz ? CTL_SCROLL_STYLE_HORZ : 0,
                               horz ? FrameRect{0, 0, 200, 16} : FrameRect{0, 0, 16, 200});
        const CtlScrollRange range{0, 99};
        CtlSendMsg79Arg(f, &range);
        CtlSendMsg77Arg(f, uintptr_t(10));
        Update();
        return f;
    }
    // The image of the arrow strip (four 16-unit images side by side) a
    // model shows.
    static int32_t StripImage(HGrModel model) { return int32_t(std::lround(TexBounds(model).x0 * 4)); }
    // Images of the arrow toward lower and the one toward higher positions:
    // lower positions sit at the left, or at the top of a vertical bar.
    static std::vector<int32_t> ArrowImages(FrameId f, bool horz) {
        const HGrModel *models = nullptr;
        const uint32_t count = FrameContentGetModels(f, CTL_LAYER_BOX, &models);
        // An arrow that is not drawn stays at -1, which matches no expected image.
        int32_t low = -1, high = -1;
        const std::vector<FrameRect> quads = Quads(f, CTL_LAYER_BOX);
        for (uint32_t i = 0; i < count && i < quads.size(); ++i) {
            const FrameRect &r = quads[i];
            // A horizontal bar has its lower arrow at 0 and its higher one at 184. A vertical bar
            // is the reverse, as its top is at high y: from 184 gives false == false, so low is
            // set.
            const float from = horz ? r.x0 : r.y0, to = horz ? r.x1 : r.y1;
            if (to - from != 16)
                continue;  // the track
            ((from == 0) == horz ? low : high) = StripImage(models[i]);
        }
        return {low, high};
    }
};

// A held arrow shows its resting image plus 2, so 0 becomes 2 and 1 becomes 3, while the other
// arrow keeps its own. Holding the track changes neither.
TEST_F(UiCtlScrollTest, ArrowImagesFollowThePressedElement) {
    enum Held { NOTHING, LOWER_ARROW, HIGHER_ARROW, TRACK };
    struct Case {
        const char *name;
        Held held;
        std::vector<int32_t> images;  // lower, higher
    } cases[] = {
        {"at rest", NOTHING, {0, 1}},
        {"lower arrow held", LOWER_ARROW, {2, 1}},
        {"higher arrow held", HIGHER_ARROW, {0, 3}},
        {"track held", TRACK, {0, 1}},
    };
    for (bool horz : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (horz ? " horizontal" : " vertical"));
            const FrameId f = Bar(horz);
            if (c.held != NOTHING) {
                // 100 lies in the track, while 8 and 192 are the middles of the arrows. The lower
                // arrow is at 8 on a horizontal bar and at 192 on a vertical one.
                float along = 100;
                if (c.held != TRACK)
                    along = (c.held == LOWER_ARROW) == horz ? 8 : 192;
                const FramePoint at = horz ? FramePoint{along, 8} : FramePoint{8, along};
                Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, at, f, 1);
                Update();
            }
            EXPECT_EQ(ArrowImages(f, horz), c.images);
            // Thumb and track draw the skin's art, one model each at least.
            EXPECT_FALSE(Quads(f, CTL_LAYER_IMAGE).empty());
            FrameDestroy(f);
        }
    }
}

}  // namespace
