/*
 * Checks the upkeep tooltip through real frames: it creates the tip with a record, then reads
 * text, colour and rectangles back from its children by child code. The fixture supplies a
 * character world and a skill table with one known skill, so every expected name is an encoded
 * text id. The cases cover the choice of texts, the stacking and measuring of the lines, and a
 * skill or record that is not there.
 */
#include "ui/game/hud/gmupkeepinfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agentview/avapi.h"
#include "agentview/avview.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constids.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"

namespace {

constexpr uint32_t SKILL = 40, SKILL_NAME = 5000;
constexpr uint32_t CHARACTER = 21, GADGET_LIKE = 22;

class GmUpkeepInfoTest : public CtlTest {
protected:
    // The base fixture comes up first and goes down last; the world and the skill table live in
    // between and are released in reverse order.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        skills = std::make_unique<CTestSkillTable>();
        skills->Add(SKILL, 1).nameId = SKILL_NAME;
    }
    void TearDown() override {
        skills.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // The record is a local whose address is passed on, so it is gone once Tip returns. The
    // tooltip has to read it during creation.
    FrameId Tip(uint32_t skill, uint32_t target) {
        const GmUpkeepInfoCreate create{7, skill, target};
        return Make(GmUpkeepInfoProc, 0, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(&create));
    }
    static std::u16string Line(FrameId tip, int32_t code) {
        return CtlTestReadText(FrameGetChild(tip, code), [](FrameId f, TArray<char16_t> *out) {
            FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        });
    }
    static uint32_t Colour(FrameId tip, int32_t code) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(tip, code), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CTestSkillTable> skills;
};

// Agent 21 is entered as a character and given a name; agent 22 is never entered, and 0 is no
// agent. The last two must both fall back to text 704.
TEST_F(GmUpkeepInfoTest, TheLinesNameTheSkillTheTargetCharacterOrText704AndTheCaption) {
    world->Enter(CHARACTER, CHAR_CLASS_PLAYER_BASE + 2);
    const std::u16string boss = TextEncodeId(6000);  // names are coded texts
    CharCliAgentSetNameOverride(CHARACTER, boss.c_str());
    ASSERT_EQ(AvGetAgentDef(CHARACTER), AV_VIEW_CHAR);
    ASSERT_NE(AvGetAgentDef(GADGET_LIKE), AV_VIEW_CHAR);
    const std::u16string noName = TextEncodeId(GM_UPKEEP_INFO_TEXT_NO_NAME);
    struct Case {
        uint32_t target;
        std::u16string name;
    } const cases[] = {{CHARACTER, boss}, {GADGET_LIKE, noName}, {0, noName}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const FrameId tip = Tip(SKILL, c.target);
        EXPECT_EQ(Line(tip, GM_UPKEEP_INFO_CHILD_SKILL), std::u16string(TextEncodeId(SKILL_NAME)));
        EXPECT_EQ(Line(tip, GM_UPKEEP_INFO_CHILD_TARGET), c.name);
        EXPECT_EQ(Line(tip, GM_UPKEEP_INFO_CHILD_CAPTION), std::u16string(TextEncodeId(GM_UPKEEP_INFO_TEXT_CAPTION)));
        EXPECT_EQ(Colour(tip, GM_UPKEEP_INFO_CHILD_SKILL), GM_UPKEEP_INFO_SKILL_COLOR);
        EXPECT_EQ(Colour(tip, GM_UPKEEP_INFO_CHILD_TARGET), GM_UPKEEP_INFO_TEXT_COLOR);
        EXPECT_EQ(Colour(tip, GM_UPKEEP_INFO_CHILD_CAPTION), GM_UPKEEP_INFO_TEXT_COLOR);
        FrameDestroy(tip);
    }
}

TEST_F(GmUpkeepInfoTest, LinesStackFromTheTopAndTheTipMeasuresWhatTheyOccupy) {
    const FrameId tip = Tip(SKILL, 0);
    // The middle line is made the longest, so a width taken from the first or the last line alone
    // would fail.
    for (int32_t code : {0, 1, 2})
        Decoded(FrameGetChild(tip, code), 0, code == 1 ? u"A longer second line" : u"Line");
    Update();
    const FrameRect inner = FrameGetClientRect(tip);
    // Here y1 is a rectangle's upper edge and y0 its lower one. Each line must begin where the
    // previous one ended, so top moves down to r.y0.
    float top = inner.y1, widest = 0, tall = 0;
    for (int32_t code : {0, 1, 2}) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(tip, code));
        EXPECT_NEAR(r.y1, top, 0.01f) << code;
        EXPECT_NEAR(r.x0, inner.x0, 0.01f) << code;
        EXPECT_GT(r.y1, r.y0) << code;
        top = r.y0;
        widest = std::max(widest, r.x1 - r.x0);
        tall += r.y1 - r.y0;
    }
    // The expected width is the widest line and the expected height is the sum of the lines, each
    // plus the tip's insets.
    const FrameSize preferred = FrameGetPreferredSize(tip, 1000, 1000);
    const FrameRect insets = FrameGetInsets(tip);
    EXPECT_NEAR(preferred.w, widest + insets.x0 + insets.x1, 0.01f);
    EXPECT_NEAR(preferred.h, tall + insets.y0 + insets.y1, 0.01f);
}

TEST_F(GmUpkeepInfoTest, ASkillOutsideTheTableShowsNoNameAndIsLogged) {
    const FrameId tip = Tip(SKILLS + 5, 0);
    EXPECT_EQ(Line(tip, GM_UPKEEP_INFO_CHILD_SKILL), u"");
    EXPECT_TRUE(text->LogHas("Upkeep tip"));
    // Without a create parameter the record pointer is null, and the assertion in Create must stop
    // the process.
    EXPECT_DEATH(Make(GmUpkeepInfoProc, 0, {0, 0, 10, 10}), "msg.createParam");
}

}  // namespace
