// Item tooltips headless: the texts they take from the item client's
// builders, the stack line, how they follow item changes and items leaving
// bags, and how they measure.
#include "ui/game/items/gmtipitem.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtlarray.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itcliname.h"
#include "ui/uitip.h"

namespace {

// The fixture makes the first three ids before each test; GONE is made by the one test that
// destroys it, so no other test depends on it.
constexpr uint32_t SWORD = 11, SHIELD = 12, ARROWS = 13, GONE = 14;
// Options that make the builder compose the texts rather than hand out
// the ones it keeps.
constexpr uint32_t FLAGS = ITEM_NAME_COLOR;
constexpr uint32_t C1 = TEXT_PARAM_CODED1, N1 = TEXT_PARAM_NUM1, N2 = TEXT_PARAM_NUM1 + 1;

std::u16string S(const char16_t *coded) { return coded ? std::u16string(coded) : std::u16string(); }

TEST(GmTipItemStack, WholeStacksOrTheStackSizeAlone) {
    const std::u16string name = S(TextEncodeId(40000));
    // 5 items in stacks of 10: no whole stack.
    EXPECT_EQ(S(GmTipItemStackText(name.c_str(), 5, 10)), S(TextEncode(1061, C1, name.c_str(), N1, 10u, 0u)));
    // 25 in stacks of 10: two whole stacks of 10.
    EXPECT_EQ(S(GmTipItemStackText(name.c_str(), 25, 10)),
              S(TextEncode(1060, C1, name.c_str(), N1, 2u, N2, 10u, 0u)));
    // An exact fill is the edge: 10 / 10 is one whole stack, so the two-number text is wanted, not
    // the one with the stack size alone.
    EXPECT_EQ(S(GmTipItemStackText(name.c_str(), 10, 10)),
              S(TextEncode(1060, C1, name.c_str(), N1, 1u, N2, 10u, 0u)));
    TextFlushBuffers();
}

// The tests mostly compare the coded text of a tip's children with what the item client returns
// for the same item and flags. Changing the client's record is not enough for a tip to follow: a
// message has to be sent as well.
class GmTipItemTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        Item(SWORD, 1, 40000);
        Item(SHIELD, 1, 40001);
        Item(ARROWS, 5, 40002);
    }
    // An item whose base name is a coded text of that id.
    static void Item(uint32_t id, uint32_t quantity, uint32_t nameId) {
        // The basic record comes first and Rename fills in the quantity and name. A failed ASSERT
        // leaves just this helper, not the test that called it, so a later mismatch may have its
        // cause here.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{id, 500, 2, 0, 0, 0, 0, 0, 1}));
        Rename(id, quantity, nameId);
    }
    // Changes the item client's record and sends no UI message itself; tests send one through
    // Changed or a bag message when a tip should follow.
    static void Rename(uint32_t id, uint32_t quantity, uint32_t nameId) {
        const std::u16string name = S(TextEncodeId(nameId));
        ASSERT_TRUE(ItemCliOnDetail(id, 0, quantity, name.c_str(), nullptr, 0));
    }
    // The parameter struct travels as its address packed into an integer, so it has to be alive
    // while the tip is created.
    FrameId Tip(FrameProc proc, const void *param) {
        return CtlTest::Make(proc, 0, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(param), 1);
    }
    static std::u16string Coded(FrameId tip, int32_t child) {
        TArray<char16_t> out;
        CtlTextMlGetCodedText(FrameGetChild(tip, child), &out);
        // An array with no elements is not read; an empty literal stands in. The characters are
        // copied out before Free releases them.
        std::u16string text(out.Count() ? out.Ptr() : u"");
        out.Free();
        return text;
    }
    // The text a tip should show. FLAGS must equal the tip's own textFlags, and extra is the
    // overrideValue of a GmTipItemExParam, 0 for the other kinds.
    static std::u16string Name(uint32_t item, uint32_t extra = 0) {
        std::u16string name;
        ItemCliItemGetNameAndDesc(item, FLAGS, extra, 0, &name, nullptr);
        return name;
    }
    // The client size the tip asks for (its skin's borders aside).
    static FrameSize Measure(FrameId tip, float maxW, float maxH) {
        float size[2] = {0, 0};
        FrameMsgMeasure m{maxW, maxH, size};
        Send(tip, FRAME_MSG_MEASURE, &m);
        return {size[0], size[1]};
    }
    static void Changed(uint32_t item) { FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &item, nullptr); }
};

TEST_F(GmTipItemTest, TipsShowTheirItemsTextsAndRebuildThemWhenTheItemChanges) {
    const GmTipItemParam plain{SWORD, FLAGS};
    const GmTipItemExParam ex{SWORD, 7, FLAGS};
    const GmTipItemStackParam stack{SWORD, 10, FLAGS};
    const GmTipItemPairParam pair{SWORD, SHIELD, FLAGS};
    const struct {
        const char *what;
        FrameProc proc;
        const void *param;
        uint32_t extra;
    } cases[] = {
        {"item", GmTipItemProc, &plain, 0},
        {"override", GmTipItemExProc, &ex, 7},
        {"stack", GmTipItemStackProc, &stack, 0},
        {"pair", GmTipItemPairProc, &pair, 0},
    };
    for (const auto &c : cases) {
        // The case before left the sword renamed to 40003, so its name goes back to 40000;
        // otherwise the rename below would change nothing.
        Item(SWORD, 1, 40000);
        const FrameId tip = Tip(c.proc, c.param);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), Name(SWORD, c.extra)) << c.what;
        // The server renames it: the tip follows.
        Rename(SWORD, 1, 40003);
        const std::u16string renamed = Name(SWORD, c.extra);
        // Guards against a builder that returns one text for any item, with which the comparison
        // after Changed would prove nothing.
        ASSERT_NE(renamed, Name(SHIELD));
        Changed(SWORD);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), renamed) << c.what;
        FrameDestroy(tip);
    }
}

TEST_F(GmTipItemTest, APairTipRebuildsOnlyTheBlockOfTheItemThatChanged) {
    const GmTipItemPairParam pair{SWORD, SHIELD, FLAGS};
    const FrameId tip = Tip(GmTipItemPairProc, &pair);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME2), Name(SHIELD));
    // The marker is neither item's name: a rebuild of the first block would overwrite it, so
    // finding it afterwards shows that block was left alone.
    const std::u16string marker = S(TextEncodeId(40006));
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME), marker.c_str());
    Rename(SHIELD, 1, 40004);
    Changed(SHIELD);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), marker);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME2), Name(SHIELD));
    // Another item's change touches neither.
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME2), marker.c_str());
    Changed(ARROWS);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), marker);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME2), marker);
}

TEST_F(GmTipItemTest, TheStackLineFollowsTheQuantityAndItemsLeavingBagsRebuildTheirTips) {
    const GmTipItemStackParam stack{ARROWS, 10, FLAGS};
    const FrameId tip = Tip(GmTipItemStackProc, &stack);
    const std::u16string name = ItemCliItemGetName(ARROWS, FLAGS, 0);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_DESC2), S(TextEncode(1061, C1, name.c_str(), N1, 10u, 0u)));
    // The quantity goes from 5 to 25, so the line must change form as well as number: 25 / 10
    // gives 2 whole stacks and text 1060 replaces 1061.
    ASSERT_TRUE(ItemCliOnQuantity(ARROWS, 25));
    Changed(ARROWS);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_DESC2), S(TextEncode(1060, C1, name.c_str(), N1, 2u, N2, 10u, 0u)));
    // Leaving a bag ({inventory, item, bag, slot}) rebuilds as a change does.
    const GmTipItemParam plain{SWORD, FLAGS};
    const FrameId single = Tip(GmTipItemProc, &plain);
    Rename(SWORD, 1, 40003);
    const uint32_t removed[4] = {1, SWORD, 0, 3};
    // No Changed call comes after this rename, so the new name can reach the tip through the bag
    // message alone. The item id is the second of the four words.
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    EXPECT_EQ(Coded(single, GM_TIP_ITEM_CHILD_NAME), Name(SWORD));
}

TEST_F(GmTipItemTest, AnItemTheServerRemovedKeepsItsTextsAndOtherKindsIgnoreClientItems) {
    Item(GONE, 1, 40005);
    const GmTipItemParam plain{GONE, FLAGS};
    const FrameId tip = Tip(GmTipItemProc, &plain);
    const std::u16string before = Coded(tip, GM_TIP_ITEM_CHILD_NAME);
    EXPECT_EQ(before, Name(GONE));
    // The item is gone before either message arrives, so the tip has nothing to rebuild from and
    // must keep what it shows instead of going blank.
    ASSERT_TRUE(ItemCliDestroy(GONE));
    Changed(GONE);
    const uint32_t removed[4] = {1, GONE, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), before);
    // A PvP item tip of the same number is no client item's.
    const GmTipItemParam pvp{SWORD, FLAGS};
    const FrameId pvpTip = Tip(GmTipPvpItemProc, &pvp);
    const std::u16string pvpName = Coded(pvpTip, GM_TIP_ITEM_CHILD_NAME);
    std::u16string want;
    EXPECT_TRUE(ItemCliPvpItemGetName(SWORD, FLAGS, &want, nullptr));
    // Text id 1 is what a tip is expected to hold when the builder gives no name, here and in the
    // out-of-range cases below.
    EXPECT_EQ(pvpName, want.empty() ? S(TextEncodeId(1)) : want);
    Changed(SWORD);
    EXPECT_EQ(Coded(pvpTip, GM_TIP_ITEM_CHILD_NAME), pvpName);
    // Indexes past the PvP tables show no texts.
    const GmTipItemParam pastPvp{ITEM_PVP_ITEM_COUNT, FLAGS}, pastUnlock{ITEM_PVP_UNLOCK_COUNT, FLAGS};
    EXPECT_EQ(Coded(Tip(GmTipPvpItemProc, &pastPvp), GM_TIP_ITEM_CHILD_NAME), S(TextEncodeId(1)));
    EXPECT_EQ(Coded(Tip(GmTipUnlockItemProc, &pastUnlock), GM_TIP_ITEM_CHILD_DESC), S(TextEncodeId(1)));
}

TEST_F(GmTipItemTest, AClientItemsTipIsClosedUnderItsItemAndNoOtherIs) {
    const GmTipItemParam sword{SWORD, FLAGS}, shield{SHIELD, FLAGS};
    const GmTipItemPairParam pair{SWORD, SHIELD, FLAGS};
    const FrameId swordTip = Tip(GmTipItemProc, &sword);
    const FrameId pairTip = Tip(GmTipItemPairProc, &pair);
    const FrameId shieldTip = Tip(GmTipItemProc, &shield);
    const FrameId pvpTip = Tip(GmTipPvpItemProc, &sword);  // a PvP item of the same number
    // Closing by the sword's id takes its own tip and the pair tip, whose first item it is. The
    // PvP tip carries the same number 11 but must stay open.
    UiTipClose(SWORD);
    EXPECT_FALSE(FrameIsValid(swordTip));
    EXPECT_FALSE(FrameIsValid(pairTip));
    EXPECT_TRUE(FrameIsValid(shieldTip));
    EXPECT_TRUE(FrameIsValid(pvpTip));
    // A destroyed tip is forgotten: closing its item again touches nothing.
    FrameDestroy(shieldTip);
    UiTipClose(SHIELD);
    EXPECT_TRUE(FrameIsValid(pvpTip));
}

TEST_F(GmTipItemTest, ElementTipsNameTheElementAndOneOutOfRangeShowsNothing) {
    for (uint32_t element : {0u, 3u}) {
        const FrameId tip = Tip(GmTipElementProc, &element);
        const ConstItemElement &record = ConstItemGetElement(element);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), S(TextEncodeId(record.nameId))) << element;
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_DESC), S(TextEncodeId((record.kind & 1) ? 2458 : 2457))) << element;
        FrameDestroy(tip);
    }
    const uint32_t past = ITEM_ELEMENTS;
    const FrameId tip = Tip(GmTipElementProc, &past);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_NAME), S(TextEncodeId(1)));
}

TEST_F(GmTipItemTest, TipsMeasureAtMost400WideAndAnEmptyDescriptionAddsNoGap) {
    const GmTipItemParam plain{SWORD, FLAGS};
    const FrameId tip = Tip(GmTipItemProc, &plain);
    const FrameId name = FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME);
    const FrameId desc = FrameGetChild(tip, GM_TIP_ITEM_CHILD_DESC);
    // Decoded text is handed to the name alone, so the tip first measures with an empty
    // description; its height must then be the name's, without GM_TIP_ITEM_GAP.
    Decoded(name, 0, u"Sword");
    const FrameSize nameOnly = FrameGetPreferredSize(name, 1000, 1000);
    ASSERT_GT(nameOnly.h, 0.0f);
    FrameSize size = Measure(tip, 1000, 1000);
    EXPECT_FLOAT_EQ(size.h, nameOnly.h);  // the description decoded nothing
    Decoded(desc, 0,
            u"A long description of the sword that goes on and on for far more than four hundred units of "
            u"width in this font, so that it has to wrap.");
    // An offer of 1000 is cut to the 400 limit while 300 stays as it is, so the widths accepted
    // are over 340 up to 400 and over 240 up to 300.
    for (const float offer : {1000.0f, 300.0f}) {
        size = Measure(tip, offer, 1000);
        EXPECT_LE(size.w, std::min(offer, 400.0f)) << offer;
        EXPECT_GT(size.w, std::min(offer, 400.0f) - 60) << offer;
        // The wrapped height depends on the width, so the description is measured at the same
        // capped width the tip should use.
        const FrameSize descSize = FrameGetPreferredSize(desc, std::min(offer, 400.0f), 1000);
        EXPECT_FLOAT_EQ(size.h, nameOnly.h + GM_TIP_ITEM_GAP + descSize.h) << offer;
    }
}

}  // namespace
