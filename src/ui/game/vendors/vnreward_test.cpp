/*
 * Checks the reward-points display and the cost line against coded texts built with the same
 * encoder, so no comparison depends on a translated string. The value test calls the text and
 * affordability functions directly. The fixture's tests create the display as a frame, change a
 * player statistic through SetStat, and read the text, colour and affordability back by message.
 * SetStat stores a statistic and then broadcasts the change, and the display is expected to follow
 * on that broadcast alone.
 */
#include "ui/game/vendors/vnreward.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "char/cli/charclictx.h"
#include "char/cli/charclistat.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "item/cli/itcliname.h"

namespace {

TEST(VnRewardValues, TextsAndAffordability) {
    // The rows sit on the edges of the comparison: 1000 points pay a price of 1000, while 499 do
    // not pay 500 and 2999 do not pay 3000. Points are signed; compared as unsigned, the -1 of the
    // last row would become the largest value and wrongly pay 10.
    const struct {
        uint32_t kind, amount;
        int32_t points;
        bool affordable;
        uint32_t text;
    } rows[] = {
        {0, 0, 0, true, VN_REWARD_TEXT_ITEM},  // price 0 of kind 0 with 0 points
        {1, 500, 499, false, VN_REWARD_TEXT_ITEM},
        {2, 1000, 1000, true, VN_REWARD_TEXT_SKILL},
        {3, 3000, 2999, false, VN_REWARD_TEXT_SKILL},
        {VN_UNLOCK_KIND_NONE, 0, 100000, false, VN_REWARD_TEXT_NONE},  // nothing to unlock
        {2, 10, -1, false, VN_REWARD_TEXT_SKILL},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(VnRewardPointsAffordable(r.kind, r.amount, r.points), r.affordable) << r.kind << "/" << r.amount;
        EXPECT_EQ(VnRewardPointsTextId(false, r.kind), r.text) << r.kind;
        // The points-available text is the same whatever the kind, even for kind 4.
        EXPECT_EQ(VnRewardPointsTextId(true, r.kind), VN_REWARD_TEXT_AVAILABLE);
    }
}

// Adds a client character world to the control fixture, because the statistics these tests set
// live in the character context.
class VnRewardTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
    }
    void TearDown() override {
        // The frames go first, while the character world still exists for them, and the base
        // fixture goes last, in the reverse order of SetUp.
        FrameDestroyChildren(parent);
        world.reset();
        CtlTest::TearDown();
    }
    static void SetStat(uint32_t stat, int32_t value) {
        // Stored before the broadcast, so a display that reads the statistic while handling the
        // message sees the new number.
        CharCliContextGet()->stat[stat].reported = value;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(stat)), nullptr);
    }
    static std::u16string Text(FrameId control) {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(control, VN_REWARD_POINTS_CHILD_TEXT), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // One trailing zero is dropped so that the result compares equal to a string from
        // TextEncode. The count is tested first, so an empty array is not indexed at -1.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    static uint32_t Color(FrameId control) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(control, VN_REWARD_POINTS_CHILD_TEXT), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    static uint32_t Affordable(FrameId control) {
        // 7 is neither answer, so a message that goes unhandled cannot pass for 0 or 1.
        uint32_t can = 7;
        FrameSendMsg(control, VN_REWARD_POINTS_MSG_AFFORDABLE, nullptr, &can);
        return can;
    }
    static std::u16string Num(uint32_t id, uint32_t n) { return TextEncode(id, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE); }

    std::unique_ptr<CharCliTestWorld> world;
};

TEST_F(VnRewardTest, PriceFollowsKindAmountAndThePlayersPoints) {
    SetStat(VN_REWARD_STAT_POINTS, 900);
    const FrameId cost = Make(VnRewardPointsProc, REWARD_POINTS_STYLE_COLORED, {0, 0, 200, 20});
    EXPECT_EQ(Text(cost), TextEncodeId(VN_REWARD_TEXT_NONE)) << "kind 4 at create";
    EXPECT_EQ(Affordable(cost), 0u) << "kind 4 is never affordable";
    FrameSendMsg(cost, VN_REWARD_POINTS_MSG_KIND, FrameMsgFromValue(1), nullptr);
    FrameSendMsg(cost, VN_REWARD_POINTS_MSG_AMOUNT, FrameMsgFromValue(1000), nullptr);
    EXPECT_EQ(Text(cost), Num(VN_REWARD_TEXT_ITEM, 1000));
    EXPECT_EQ(Affordable(cost), 0u);
    EXPECT_EQ(Color(cost), VN_REWARD_COLOR_SHORT);
    SetStat(VN_REWARD_STAT_POINTS, 1000);
    EXPECT_EQ(Affordable(cost), 1u);
    EXPECT_EQ(Color(cost), VN_REWARD_COLOR_OK) << "a points change recolours";
    // Statistic 11 still holds 1000. Had the display taken this 0 for its own points, the price
    // would turn to the short colour.
    SetStat(VN_REWARD_STAT_SKILL_POINTS, 0);
    EXPECT_EQ(Color(cost), VN_REWARD_COLOR_OK) << "other statistics change nothing";
    FrameSendMsg(cost, VN_REWARD_POINTS_MSG_KIND, FrameMsgFromValue(3), nullptr);
    EXPECT_EQ(Text(cost), Num(VN_REWARD_TEXT_SKILL, 1000));

    // The price of 5000 below is more than the 1000 points held, so only the missing style keeps
    // the short colour away.
    const FrameId plain = Make(VnRewardPointsProc, 0, {0, 30, 200, 20});
    FrameSendMsg(plain, VN_REWARD_POINTS_MSG_KIND, FrameMsgFromValue(0), nullptr);
    FrameSendMsg(plain, VN_REWARD_POINTS_MSG_AMOUNT, FrameMsgFromValue(5000), nullptr);
    EXPECT_NE(Color(plain), VN_REWARD_COLOR_SHORT) << "without the colour style the text keeps its colour";
}

TEST_F(VnRewardTest, PointsAvailableFollowTheStatistic) {
    // In this style the statistic itself is the amount shown and no price is sent, so the colour
    // only tells 0 from having points.
    SetStat(VN_REWARD_STAT_POINTS, 0);
    const FrameId avail =
        Make(VnRewardPointsProc, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | REWARD_POINTS_STYLE_COLORED, {0, 0, 200, 20});
    EXPECT_EQ(Text(avail), Num(VN_REWARD_TEXT_AVAILABLE, 0));
    EXPECT_EQ(Color(avail), VN_REWARD_COLOR_SHORT) << "no points at all";
    SetStat(VN_REWARD_STAT_POINTS, 4200);
    EXPECT_EQ(Text(avail), Num(VN_REWARD_TEXT_AVAILABLE, 4200));
    EXPECT_EQ(Color(avail), VN_REWARD_COLOR_OK);
}

TEST_F(VnRewardTest, CostLineWarnsOfWhatCannotBePaid) {
    auto literal = [](TArray<char16_t> *b, const char16_t *s) {
        TextAppendTo(b, TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, s, TEXT_PARAM_NONE);
    };
    auto str = [](const TArray<char16_t> &b) { return std::u16string(b.Ptr() ? b.Ptr() : u""); };
    SetStat(VN_REWARD_STAT_SKILL_POINTS, 0);
    // No gold carried: the gold part always warns unless the price is 0.
    {
        TArray<char16_t> got, want;
        EXPECT_TRUE(VnCostLine(&got, 0, 0, true)) << "statistic amount 0: only the gold part";
        TextAppendCodedTo(&want, ItemCliFormatGold(0, true));
        EXPECT_EQ(str(got), str(want));
    }
    {
        // With 0 skill points and no gold, both parts of the price are short. Each gets its own
        // pair of colour tags, and the separator stays outside them.
        TArray<char16_t> got, want;
        EXPECT_FALSE(VnCostLine(&got, 1, 50, true));
        literal(&want, u"<c=@Warning>");
        TextAppendTo(&want, VN_REWARD_TEXT_SKILL_POINTS, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NONE);
        literal(&want, u"</c>");
        TextAppendIdTo(&want, VN_REWARD_TEXT_SEPARATOR);
        literal(&want, u"<c=@Warning>");
        TextAppendCodedTo(&want, ItemCliFormatGold(50, true));
        literal(&want, u"</c>");
        EXPECT_EQ(str(got), str(want));
    }
    // Two skill points now cover the price of 1, yet the answer stays false because the 50 gold is
    // missing. The flag changes the markup, not the result.
    SetStat(VN_REWARD_STAT_SKILL_POINTS, 2);
    {
        TArray<char16_t> got, want;
        EXPECT_FALSE(VnCostLine(&got, 1, 50, false)) << "without the warning flag nothing is wrapped";
        TextAppendTo(&want, VN_REWARD_TEXT_SKILL_POINTS, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NONE);
        TextAppendIdTo(&want, VN_REWARD_TEXT_SEPARATOR);
        TextAppendCodedTo(&want, ItemCliFormatGold(50, true));
        EXPECT_EQ(str(got), str(want));
    }
}

}  // namespace
