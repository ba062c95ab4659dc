/*
 * Checks the profession button and the hero unlock list, first through their pure helper functions
 * and then by sending messages and mouse presses to live frames. The fixture holds a character
 * client world, which supplies the player's points, and one list frame that its helpers reach
 * through child codes. A test changes points, records or input, then reads back texts, colours,
 * rectangles and raised notices. Each look at the notices covers what was raised since the
 * previous take, so the order of steps within a test matters.
 */
#include "ui/game/vendors/vnprofession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "char/cli/charclictx.h"
#include "char/cli/charclistat.h"
#include "const/consthero.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"

namespace {

TEST(VnProfessionValues, PicturePairsAndCostColours) {
    // Indexed by profession. The values are even because pictures come in pairs, and they follow
    // no formula: profession 3 maps to 10 but 4 maps to 8.
    const uint32_t first[12] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (uint32_t p = 0; p < 12; ++p)
        EXPECT_EQ(VnProfessionPicture(p), first[p]) << "profession " << p;

    // Record fields run hero, profession, model file, part file, cost, flags. The last row has 0
    // points against a cost of 3000, so it shows that the unlocked flag wins over the points.
    const struct {
        VnUnlockHeroRecord record;
        int32_t points;
        uint32_t color;
    } costs[] = {
        {{1, 2, 0, 0, 3000, 0}, 3000, VN_UNLOCK_HERO_COLOR_NORMAL},        // points exactly cover the cost
        {{1, 2, 0, 0, 3000, 0}, 2999, VN_UNLOCK_HERO_COLOR_TOO_DEAR},      // one short
        {{1, 2, 0, 0, 3000, 0}, -5, VN_UNLOCK_HERO_COLOR_TOO_DEAR},        // negative points never afford
        {{1, 2, 0, 0, 3000, VN_UNLOCK_HERO_FLAG_UNLOCKED}, 0, VN_UNLOCK_HERO_COLOR_UNLOCKED},
    };
    for (const auto &c : costs)
        EXPECT_EQ(VnUnlockHeroCostColor(c.record, c.points), c.color) << c.points << " points";
}

// The controls on the headless frame system, with a character client for
// the player's points.
class VnProfessionTest : public CtlTest {
protected:
    // The base fixture goes up first and comes down last, so the world lives entirely inside it.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
    }
    // The list goes before the world because its entries are coloured from the player's points.
    // The validity check covers a list that was already destroyed.
    void TearDown() override {
        if (list && FrameIsValid(list))
            FrameDestroy(list);
        world.reset();
        CtlTest::TearDown();
    }
    // Drops one trailing zero if the array holds it, so {'a', 0} gives a string of length 1. The
    // count is tested before indexing, which keeps an empty array from being read.
    static std::u16string Text(FrameId label) {
        TArray<char16_t> text;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    static uint32_t Color(FrameId label) {
        uint32_t argb = 0;
        FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    // Writes the stat straight into the context, then broadcasts the change, since entries already
    // on screen learn of it from the message.
    static void SetPoints(int32_t points) {
        CharCliContextGet()->stat[VN_UNLOCK_HERO_STAT_POINTS].reported = points;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(VN_UNLOCK_HERO_STAT_POINTS)), nullptr);
    }
    // Entries are children of the view's page, not of the list itself, and their child code is the
    // hero index.
    FrameId Entries() const { return CtlViewGetPage(FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_VIEW)); }
    FrameId Entry(uint32_t hero) const { return FrameGetChild(Entries(), int32_t(hero)); }
    FrameId Detail(int32_t code) const {
        return FrameGetChild(FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_DETAIL), code);
    }
    // Compares the visibility of all four parts with that of the name, so a half-shown panel fails
    // the test whatever result the caller expects.
    bool DetailShown() const {
        for (const int32_t code : {VN_UNLOCK_HERO_DETAIL_CHILD_DOLL, VN_UNLOCK_HERO_DETAIL_CHILD_NAME,
                                   VN_UNLOCK_HERO_DETAIL_CHILD_PROFESSION, VN_UNLOCK_HERO_DETAIL_CHILD_DESCRIPTION})
            EXPECT_EQ(FrameIsShown(Detail(code)), FrameIsShown(Detail(VN_UNLOCK_HERO_DETAIL_CHILD_NAME)));
        return FrameIsShown(Detail(VN_UNLOCK_HERO_DETAIL_CHILD_NAME)) != 0;
    }
    // The press is sent to the entry itself; a flag of 1 makes it a double click.
    void Press(uint32_t hero, uint32_t flag = 0) {
        Mouse(Entry(hero), FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, Entry(hero), 1, flag);
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId list = 0;
};

TEST_F(VnProfessionTest, ButtonKeepsItsProfessionDrawsItsStateAndChecksWhenClicked) {
    const FrameId button = Make(VnProfessionButtonProc, 0x40100, {0, 0, 32, 32}, 0, 3);
    // Starts at 0, so reading 11 proves that the button wrote the answer.
    uint32_t profession = 0;
    FrameSendMsg(button, VN_PROFESSION_BUTTON_MSG_GET, nullptr, &profession);
    EXPECT_EQ(profession, VN_PROFESSION_NONE) << "a new button has no profession";
    CtlSendMsg82Arg(button, 7);
    FrameSendMsg(button, VN_PROFESSION_BUTTON_MSG_GET, nullptr, &profession);
    EXPECT_EQ(profession, 7u);
    // The limits of 500 are far above 32, so the result shows a fixed size rather than one that
    // fills the space offered.
    const FrameSize size = FrameGetPreferredSize(button, 500, 500);
    EXPECT_EQ(size.w, VN_PROFESSION_BUTTON_SIZE);
    EXPECT_EQ(size.h, VN_PROFESSION_BUTTON_SIZE);

    Update();
    EXPECT_EQ(Quads(button, CTL_LAYER_BOX).size(), 1u) << "the picture alone";
    // Discards earlier codes so that codes[0] below is the first one raised by the click.
    TakeCodes();
    CtlSendMsg70(button);
    const std::vector<int32_t> codes = TakeCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], CTLBTN_NOTIFY_CHECKED);
    uint32_t checked = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    SetMouseOver(button, true);
    Update();
    EXPECT_EQ(Quads(button, CTL_LAYER_BOX).size(), 3u) << "picture, check mark and highlight";
}

TEST_F(VnProfessionTest, HeroListShowsTheSelectionRaisesItAndFollowsPointsAndUnlocks) {
    list = Make(VnUnlockHeroListProc, 0, {0, 0, 400, 600});
    // Covers a locked hero, an unlocked one without a profession, and an index beyond the hero
    // table.
    const VnUnlockHeroRecord heroes[] = {
        {1, 2, 200001, 300001, 3000, 0},
        {5, VN_PROFESSION_NONE, 200005, 300005, 6000, VN_UNLOCK_HERO_FLAG_UNLOCKED},
        {CHAR_HEROES + 2, 3, 0, 0, 100, 0},  // past the hero table: listed without a name
    };
    // One point short of hero 1's cost of 3000, so its entry starts in the too-dear colour.
    SetPoints(2999);
    for (const VnUnlockHeroRecord &h : heroes)
        FrameSendMsg(list, VN_UNLOCK_HERO_LIST_MSG_ADD, &h, nullptr);
    Update();
    const Notices first = TakeNotices();
    ASSERT_EQ(first.size(), 1u) << "the first entry is selected as it is added";
    EXPECT_EQ(first[0].first, VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION);
    EXPECT_NE(first[0].second, 0);
    EXPECT_TRUE(DetailShown());
    EXPECT_EQ(Text(Detail(VN_UNLOCK_HERO_DETAIL_CHILD_NAME)), TextEncodeId(ConstHeroGetClientData(1).nameId));
    EXPECT_EQ(Color(FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_NAME)), VN_UNLOCK_HERO_COLOR_SELECTED);

    const FrameId cost1 = FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_COST);
    const FrameId cost5 = FrameGetChild(Entry(5), VN_UNLOCK_HERO_ENTRY_CHILD_COST);
    EXPECT_EQ(Text(cost1), TextEncode(VN_UNLOCK_HERO_TEXT_COST, TEXT_PARAM_NUM1, 3000u, TEXT_PARAM_NONE));
    EXPECT_EQ(Color(cost1), VN_UNLOCK_HERO_COLOR_TOO_DEAR);
    EXPECT_EQ(Text(cost5), TextEncodeId(VN_UNLOCK_HERO_TEXT_UNLOCKED));
    EXPECT_EQ(Color(cost5), VN_UNLOCK_HERO_COLOR_UNLOCKED);
    SetPoints(3000);
    EXPECT_EQ(Color(cost1), VN_UNLOCK_HERO_COLOR_NORMAL) << "gaining points recolours without any other action";

    // Hero 1 is already selected, so no selection notice may come with the confirm.
    Press(1, 1);
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{VN_UNLOCK_HERO_LIST_NOTIFY_CONFIRM})
        << "a double click on the selected entry only confirms";

    // Points still cover the 3000, so the colour change comes from the unlocked flag alone. The
    // stored record gains the flag and keeps its cost and model.
    FrameSendMsg(list, VN_UNLOCK_HERO_LIST_MSG_UNLOCKED, FrameMsgFromValue(1), nullptr);
    EXPECT_EQ(Text(cost1), TextEncodeId(VN_UNLOCK_HERO_TEXT_UNLOCKED));
    EXPECT_EQ(Color(cost1), VN_UNLOCK_HERO_COLOR_UNLOCKED);
    VnUnlockHeroRecord copy{};
    EXPECT_EQ(FrameSendMsg(list, VN_UNLOCK_HERO_LIST_MSG_GET, FrameMsgFromValue(1), &copy), 1);
    EXPECT_EQ(copy.flags, VN_UNLOCK_HERO_FLAG_UNLOCKED);
    EXPECT_EQ(copy.cost, 3000u);
    EXPECT_EQ(copy.modelFileId, 200001u);

    Press(5);
    const Notices moved = TakeNotices();
    ASSERT_EQ(moved.size(), 2u) << "the old selection is cleared, then the new one raised";
    EXPECT_EQ(moved[0], (std::pair<int32_t, intptr_t>{VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION, 0}));
    EXPECT_NE(moved[1].second, 0);
    EXPECT_EQ(Text(Detail(VN_UNLOCK_HERO_DETAIL_CHILD_NAME)), TextEncodeId(ConstHeroGetClientData(5).nameId));
    EXPECT_EQ(Color(FrameGetChild(Entry(1), VN_UNLOCK_HERO_ENTRY_CHILD_NAME)), VN_UNLOCK_HERO_COLOR_NORMAL);
    // Clears the selection on the entry page directly; the list must still raise the notice with 0
    // and hide the detail parts.
    CtlFrameListClearSelection(Entries());
    const Notices cleared = TakeNotices();
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0], (std::pair<int32_t, intptr_t>{VN_UNLOCK_HERO_LIST_NOTIFY_SELECTION, 0}));
    EXPECT_FALSE(DetailShown());
}

}  // namespace

namespace {

TEST_F(VnProfessionTest, HeroListGivesTheDetailPanelTheTopUnlessItTakesMoreThanHalf) {
    // The heights straddle twice the panel's 150: half of 301 is 150.5, which leaves room, while
    // half of 299 is 149.5, which hides it. Exactly 300 is not covered.
    const struct {
        float height;
        bool detailShown;
    } sizes[] = {{600, true}, {301, true}, {299, false}};
    for (const auto &s : sizes) {
        list = Make(VnUnlockHeroListProc, 0, {0, 0, 400, s.height});
        Update();
        const FrameId detail = FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_DETAIL);
        const FrameRect all = FrameGetFrameRect(list), d = FrameGetFrameRect(detail),
                        v = FrameGetFrameRect(FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_VIEW));
        EXPECT_EQ(FrameIsShown(detail) != 0, s.detailShown) << s.height;
        if (s.detailShown) {
            EXPECT_EQ(d.y1 - d.y0, VN_UNLOCK_HERO_DETAIL_HEIGHT_MAX) << s.height;
            // The y axis points up, so y1 is the top edge and the list's top meets the panel's
            // bottom, d.y0.
            EXPECT_EQ(d.y1, all.y1) << "the panel at the top";
            EXPECT_EQ(v.y1, d.y0) << "the list under it";
        } else {
            EXPECT_EQ(v.y1 - v.y0, all.y1 - all.y0) << "the list fills the control";
        }
        FrameDestroy(list);
        // Zeroed so that TearDown does not act on the frame destroyed here.
        list = 0;
    }
}

}  // namespace
