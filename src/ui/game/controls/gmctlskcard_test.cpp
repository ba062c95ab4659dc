/*
 * Drives the skill card by messages alone and checks it through its child frames, stored texts,
 * laid out rectangles and the notifications its parent gets. The fixture supplies what the card
 * reads: a client world, a skill table with two entries, the icon cache and a form file written to
 * disk and loaded for the test. One test follows a skill being set, replaced and cleared, one the
 * events that refresh the description and the tag, and one the exchange with the parent that
 * precedes a drag. Expected descriptions come from the skill helpers, so they follow the agent and
 * preference set at that moment.
 */
#include "ui/game/controls/gmctlskcard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliattrib.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

constexpr uint32_t SKILL = 33;
constexpr uint32_t OTHER = 34;
constexpr uint32_t AGENT = 5;
constexpr uint32_t ENERGY_INDEX = 3;

using Text = std::u16string;

class GmCtlSkillCardTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        table = std::make_unique<CTestSkillTable>();
        PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 0);
        // The two skills share no stat: SKILL has cost, recharge and sacrifice, OTHER only an
        // activation time. Switching from one to the other therefore shows whether stale stat
        // children are removed.
        ConstSkill &s = table->Add(SKILL, 1);
        s.nameId = 7000, s.descId = 7001, s.conciseDescId = 7002, s.iconFileId = 265559;
        s.valueA0 = 1, s.valueA15 = 16, s.attribute = 4;
        s.energyCost = ENERGY_INDEX, s.recharge = 10, s.healthSacrifice = 5;
        ConstSkill &o = table->Add(OTHER, 1);
        o.nameId = 7010, o.descId = 7011, o.iconFileId = 265559, o.activation = 2;
        // Holds a cache reference of the fixture's own, paired with the release in TearDown, so
        // the cache exists for the whole test.
        GmCtlSkillImageCacheAcquire();
        std::vector<DataForm> forms;
        DataShellGameSkCardForms(&forms);
        formPath = FrameTestFormPath("skcard");
        ASSERT_TRUE(DataFormWrite(formPath, forms));
        FrameLoadFormFile(formPath.c_str());
    }
    void TearDown() override {
        // Frames go first, because an icon being destroyed gives its file back to the cache, and
        // that access asserts once the cache is gone.
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        GmCtlSkillImageCacheRelease();
        PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 0);
        FrameFormReset();
        // The path is narrowed one unit at a time, so it has to consist of plain ASCII characters.
        std::remove(std::string(formPath.begin(), formPath.end()).c_str());
        // Reset by hand so that the table and the world end before CtlTest::TearDown; as members
        // they would otherwise outlive it until the fixture is destroyed.
        table.reset();
        world.reset();
        CtlTest::TearDown();
    }
    FrameId Card() { return Make(GmCtlSkillCardProc, 0, {0, 0, 300, 120}); }
    // The value travels in the message pointer itself, so nothing may dereference it.
    static void Msg(FrameId f, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(f, msgId, reinterpret_cast<const void *>(value), nullptr);
    }
    static Text Desc(FrameId card) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESC)), &coded);
        // Drops one trailing terminator if the array carries it, so {a, 0} gives a string of
        // length 1 that compares equal to one built from a pointer.
        return Text(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
    }
    static Text Stored(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        // Reads up to the first zero unit; an empty array gives an empty string without touching
        // its pointer.
        return coded.Count() ? Text(coded.Ptr()) : Text();
    }
    // The stat children as {code, type of its tooltip text}, by code.
    static std::vector<int32_t> Stats(FrameId card) {
        // Only the child codes are returned, in ascending order because the loop walks slots A to
        // D; a slot without a frame adds nothing.
        std::vector<int32_t> codes;
        for (int32_t code = GM_CTL_SKILL_CARD_CHILD_STAT_A; code <= GM_CTL_SKILL_CARD_CHILD_STAT_D; ++code)
            if (FrameGetChild(card, code))
                codes.push_back(code);
        return codes;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CTestSkillTable> table;
    // Kept so that TearDown can delete the file SetUp wrote.
    std::u16string formPath;
};

TEST_F(GmCtlSkillCardTest, SkillFillsIconNameStatsAndDescriptionAndClearsWithout) {
    const FrameId card = Card();
    const FrameId name = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_NAME);
    // A card without a skill holds the encoded id of the empty text, which is not the same as a
    // string of length 0.
    EXPECT_EQ(Desc(card), Text(TextEncodeId(GMSK_TEXT_EMPTY)));
    EXPECT_TRUE(Stats(card).empty());

    Msg(card, GM_CTL_SKILL_CARD_MSG_SKILL, SKILL);
    EXPECT_EQ(Stored(name), Text(TextEncodeId(7000)));
    EXPECT_EQ(Desc(card), Text(GmSkillGetDescription(SKILL)));
    // Energy in slot A, recharge in C, the sacrifice in D; no activation.
    EXPECT_EQ(Stats(card), (std::vector<int32_t>{GM_CTL_SKILL_CARD_CHILD_STAT_A, GM_CTL_SKILL_CARD_CHILD_STAT_C,
                                                 GM_CTL_SKILL_CARD_CHILD_STAT_D}));
    // The icon's model is built when its layer is painted, so the quads are looked up only after
    // an update.
    Update();
    const FrameId icon = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_ICON);
    EXPECT_FALSE(Quads(icon, GM_CTL_SKILL_IMAGE_LAYER_ICON).empty());
    EXPECT_EQ(FrameSetMouseFlags(icon, 0, 0), 0u);
    // The form places the named children.
    const FrameRect iconRect = FrameGetFrameRect(icon);
    EXPECT_NEAR(iconRect.x1 - iconRect.x0, 48, 0.01f);
    const FrameRect stat = FrameGetFrameRect(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_STAT_A));
    EXPECT_GT(stat.x0, iconRect.x1);

    // Slots A, C and D of the previous skill must disappear and leave only the activation in B.
    Msg(card, GM_CTL_SKILL_CARD_MSG_SKILL, OTHER);
    EXPECT_EQ(Stats(card), (std::vector<int32_t>{GM_CTL_SKILL_CARD_CHILD_STAT_B}));
    EXPECT_EQ(Stored(name), Text(TextEncodeId(7010)));

    Msg(card, GM_CTL_SKILL_CARD_MSG_SKILL, 0);
    EXPECT_TRUE(Stats(card).empty());
    EXPECT_EQ(Stored(name), Text(TextEncodeId(GMSK_TEXT_EMPTY)));
    EXPECT_EQ(Desc(card), Text(TextEncodeId(GMSK_TEXT_EMPTY)));
}

TEST_F(GmCtlSkillCardTest, AgentLevelConcisenessAndTagFlagsRefreshTheTexts) {
    const FrameId card = Card();
    Msg(card, GM_CTL_SKILL_CARD_MSG_SKILL, SKILL);
    Msg(card, GM_CTL_SKILL_CARD_MSG_AGENT, AGENT);
    // The level comes from the agent's power in the skill, the same route the expected card text
    // has to take.
    const Text atAgent = GmSkillGetDescriptionAtLevel(SKILL, GmSkillGetPowerLevel(SKILL, AGENT));
    EXPECT_EQ(Desc(card), atAgent);
    Msg(card, GM_CTL_SKILL_CARD_MSG_AGENT, 0);
    EXPECT_EQ(Desc(card), Text(GmSkillGetDescription(SKILL)));

    // Broadcasts about another agent or attribute leave the text alone.
    Msg(card, GM_CTL_SKILL_CARD_MSG_AGENT, AGENT);
    // Plants a marker text, so that a refresh is recognised by the marker being replaced.
    CtlTextMlSetCodedText(CtlViewGetPage(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_DESC)), TextEncodeId(1));
    // The entries differ only in their first field, 5 against 4, and SKILL was set up with
    // attribute 4.
    const CharCliAttribEntry other{5, 0, 3, 0, 0}, own{4, 0, 3, 0, 0};
    const CharCliAttribChanged wrong{AGENT, &other}, right{AGENT, &own};
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &wrong, nullptr);
    EXPECT_EQ(Desc(card), Text(TextEncodeId(1)));
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &right, nullptr);
    EXPECT_EQ(Desc(card), atAgent);
    // Without the agent the expected text is the plain description, which GmSkillGetDescription
    // supplies in the comparison below.
    Msg(card, GM_CTL_SKILL_CARD_MSG_AGENT, 0);
    // The card is sent nothing after the flag changes, so its text has to follow the preference by
    // itself.
    PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 1);
    EXPECT_EQ(Desc(card), Text(GmSkillGetDescription(SKILL)));
    EXPECT_NE(Desc(card), atAgent);

    const FrameId tag = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_TAG);
    struct Case {
        uint32_t flags;
        uint32_t text;  // 0: hidden
    };
    // The order goes shown, shown, hidden, shown, hidden, so the tag has to change its text while
    // visible and also come back after being hidden.
    const Case cases[] = {
        {GM_CTL_SKILL_CARD_FLAG_TAG_B, GM_CTL_SKILL_CARD_TEXT_TAG_B},
        {GM_CTL_SKILL_CARD_FLAG_TAG_A | GM_CTL_SKILL_CARD_FLAG_TAG_B, GM_CTL_SKILL_CARD_TEXT_TAG_A},
        {GM_CTL_SKILL_CARD_FLAG_DESATURATED, 0},
        {GM_CTL_SKILL_CARD_FLAG_TAG_A, GM_CTL_SKILL_CARD_TEXT_TAG_A},
        {0, 0},
    };
    EXPECT_FALSE(FrameIsShown(tag));
    for (const Case &c : cases) {
        Msg(card, GM_CTL_SKILL_CARD_MSG_FLAGS, c.flags);
        EXPECT_EQ(FrameIsShown(tag) != 0, c.text != 0) << c.flags;
        if (c.text) {
            EXPECT_EQ(Stored(tag), Text(TextEncodeId(c.text))) << c.flags;
        }
        Update();
        // With the tag form the stats move down under the tag.
        const FrameRect stat = FrameGetFrameRect(FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_STAT_A));
        const FrameRect client = FrameGetClientRect(card);
        // The stat's top edge lies 22 below the card's without a tag and 34 with one, so the tag
        // line takes 12.
        EXPECT_NEAR(client.y1 - stat.y1, c.text ? 34 : 22, 0.01f) << c.flags;
    }
}

TEST_F(GmCtlSkillCardTest, DragStartsOnlyWithASkillAndTheParentsConsentAtTheSizeItGives) {
    uint32_t allow = 0;
    float size = 0;
    // The hook plays the parent: it records the notices and answers from allow and size, which are
    // captured by reference so each case can change the answers.
    FrameTestGetClass(0).hook = [this, &allow, &size](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent) {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            notices.push_back({n->childId, n->notifyCode, n->param1, n->param2});
            if (n->notifyCode == GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY) {
                // The preset 0 means refusal, so a parent that does not answer the query prevents
                // the drag.
                EXPECT_EQ(*reinterpret_cast<uint32_t *>(n->param1), 0u);
                *reinterpret_cast<uint32_t *>(n->param1) = allow;
            }
            if (n->notifyCode == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE) {
                EXPECT_FLOAT_EQ(*reinterpret_cast<float *>(n->param1), GM_CTL_SKILL_CARD_DRAG_SIZE);
                // A size of 0 writes nothing and leaves the preset 56 to take effect.
                if (size)
                    *reinterpret_cast<float *>(n->param1) = size;
            }
        }
        return FRAME_TEST_PASS;
    };
    const FrameId card = Card();
    struct Case {
        uint32_t skill, button, allow;
        float size;
        std::vector<int32_t> codes;
        float dragSide;  // 0: no drag
    };
    // Without a skill, or with button 1, the parent is not even asked; a refusal ends the exchange
    // after the query, so the size is requested only once consent is given.
    const Case cases[] = {
        {0, 0, 1, 0, {}, 0},  // nothing to drag
        {SKILL, 1, 1, 0, {}, 0},
        {SKILL, 0, 0, 0, {GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY}, 0},
        {SKILL, 0, 1, 0, {GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE}, 56},
        {SKILL, 0, 1, 40, {GM_CTL_SKILL_CARD_NOTIFY_DRAG_QUERY, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE}, 40},
    };
    for (const Case &c : cases) {
        const size_t i = size_t(&c - cases);
        Msg(card, GM_CTL_SKILL_CARD_MSG_SKILL, c.skill);
        allow = c.allow, size = c.size;
        notices.clear();
        Mouse(card, FRAME_MSG_MOUSE_DOWN, c.button, {10, 10}, card);
        std::vector<int32_t> codes;
        // The whole list is compared, so an extra notice or a size request ahead of the query
        // fails the case.
        for (const CtlTestNotice &n : notices)
            codes.push_back(n.code);
        EXPECT_EQ(codes, c.codes) << i;
        const FrameId drag = FrameGetDragFrame();
        EXPECT_EQ(drag != 0, c.dragSide > 0) << i;
        if (!drag)
            continue;
        EXPECT_TRUE(FrameHasClass(drag, GmCtlSkillImageProc)) << i;
        FrameLayoutUpdate();
        const FrameRect r = FrameGetFrameRect(drag);
        EXPECT_NEAR(r.x1 - r.x0, c.dragSide, 0.01f) << i;
        // Ends the drag so that the next case starts without a drag frame.
        FrameDragCancel();
        EXPECT_FALSE(FrameGetDragFrame()) << i;
    }
}

}  // namespace
