/*
 * Creates tooltips on a small skill table and checks which icons appear and where, what the
 * description says for each power type and hint, which broadcasts rebuild it and how wide the tip
 * asks to be. Expected texts come from the same helper functions the tooltip calls, so the tests
 * check which text is chosen and not its wording. Rebuilds are detected by overwriting the
 * description with a marker text and looking whether it is still there after a broadcast.
 */
#include "ui/game/skills/gmtipskill.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charcliattrib.h"
#include "char/cli/testsupport/charclitest.h"
#include "const/constskill.h"
#include "const/programmer/constkey.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskstat.h"
#include "ui/game/skills/gmskhelpers.h"

namespace {

constexpr uint32_t SKILL = 40;
constexpr uint32_t AGENT = 7;
constexpr uint32_t ENERGY_INDEX = 3;  // an entry of the energy table that costs energy

using Text = std::u16string;

// Drops the closing zero if the array ends in one, so the result compares equal to a text built
// from a plain pointer. The count is tested first, so an empty array is never asked for its last
// element.
Text Coded(FrameId text) {
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(text, &coded);
    return Text(coded.Ptr(), coded.Count() && !*coded.Top() ? coded.Count() - 1 : coded.Count());
}

// Holds a client world and a skill table with one skill. The concise preference and the key table
// are shared beyond one test, so TearDown puts both back.
class GmTipSkillTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        skillTable = std::make_unique<CTestSkillTable>();
        PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 0);
        ConstSkill &s = skillTable->Add(SKILL, 1);
        s.nameId = 5000;
        s.descId = 5001;
        s.conciseDescId = 5002;
        // Different values at the two ends make the description at one level differ from the
        // general one, which a later test depends on.
        s.valueA0 = 1, s.valueA15 = 16;
    }
    void TearDown() override {
        FrameKeySetRemapTable(CONST_KEY_KEYBOARD, ConstKeyGetDefaultBindings());
        PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 0);
        skillTable.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // The parameters are often a temporary that dies after this call, so the tip has to work from
    // its own copy.
    FrameId Tip(const TipSkillMsgCreate &create) {
        return FrameCreate(parent, 0, 1, GmTipSkillProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    }
    // The stat icons' codes from left to right.
    static std::vector<int32_t> StatsLeftToRight(FrameId tip) {
        std::vector<std::pair<float, int32_t>> placed;
        // The scan stops below 10, which leaves out the description at 11 and the name at 12.
        for (int32_t code = 0; code < 10; ++code)
            if (const FrameId stat = FrameGetChild(tip, code))
                placed.push_back({FrameGetFrameRect(stat).x0, code});
        std::sort(placed.begin(), placed.end());
        std::vector<int32_t> codes;
        for (const auto &p : placed)
            codes.push_back(p.second);
        return codes;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CTestSkillTable> skillTable;
};

TEST_F(GmTipSkillTest, StatIconsFollowTheSkillsCostsAndTimesInTheirFixedOrder) {
    // If this entry cost nothing, the energy icon would rightly be absent and the energy case
    // would fail for the wrong reason.
    ASSERT_NE(*ConstSkillGetEnergyTable(ENERGY_INDEX), 0u);
    struct Case {
        const char *what;
        void (*set)(ConstSkill &);
        std::vector<int32_t> codes;  // left to right
    };
    // The expected codes run opposite to the placing order. Recharge (6) is placed first at the
    // right edge, then activation (5), adrenaline (1), the extra stat (9) and upkeep (7), which
    // reads 7, 9, 1, 5, 6 from the left.
    const Case cases[] = {
        {"nothing", [](ConstSkill &) {}, {}},
        {"recharge none", [](ConstSkill &s) { s.recharge = GM_SKILL_RECHARGE_NONE; }, {}},
        {"all but energy and sacrifice",
         [](ConstSkill &s) {
             s.adrenaline = 100, s.activation = 0.75f, s.recharge = 8, s.duration0 = GM_SKILL_UPKEEP_ENERGY;
             s.extraStat = 2, s.flags = 1;
         },
         {7, 9, 1, 5, 6}},
        {"energy and sacrifice",
         [](ConstSkill &s) { s.energyCost = ENERGY_INDEX, s.healthSacrifice = 10, s.recharge = 20; }, {4, 3, 6}},
        {"extra stat needs flag bit 0", [](ConstSkill &s) { s.extraStat = 2; }, {}},
    };
    for (const Case &c : cases) {
        ConstSkill &s = skillTable->Add(SKILL, 1);
        // Clears each field that decides on an icon, so a case shows just what it sets itself.
        s.recharge = 0, s.activation = 0, s.adrenaline = 0, s.energyCost = 0, s.healthSacrifice = 0;
        s.duration0 = 0, s.extraStat = 0, s.flags = 0;
        c.set(s);
        const FrameId tip = Tip({SKILL, 0, GM_TIP_SKILL_POWER_GENERAL, 0, 0});
        FrameSetRect(tip, {0, 0}, {400, 200});
        Update();
        EXPECT_EQ(StatsLeftToRight(tip), c.codes) << c.what;
        ASSERT_TRUE(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME)) << c.what;
        EXPECT_EQ(Coded(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME)), Text(TextEncodeId(5000))) << c.what;
        // The row sits at the top right, the name at the top left, the
        // description under both.
        const FrameRect name = FrameGetFrameRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME));
        const FrameRect desc = FrameGetFrameRect(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESC));
        // The y axis points up, so the description's top must lie at least the gap of 5 below the
        // name's bottom edge.
        EXPECT_LE(desc.y1, name.y0 - 5 + 0.01f) << c.what;
        for (int32_t code : c.codes) {
            const FrameRect stat = FrameGetFrameRect(FrameGetChild(tip, code));
            EXPECT_GE(stat.x1 - stat.x0, 35 - 0.01f) << c.what << " stat " << code;
            EXPECT_GE(stat.x0, name.x1 - 0.01f) << c.what << " stat " << code;
            // The middle term is the icon's bottom edge. Adding the overlap of 4 and taking off
            // the gap of 5 puts the description's top at least 1 below it.
            EXPECT_LE(desc.y1, stat.y1 - (stat.y1 - stat.y0) + 4 - 5 + 0.01f) << c.what << " stat " << code;
        }
        FrameDestroy(tip);
    }
}

TEST_F(GmTipSkillTest, DescriptionFollowsThePowerTypeAndHeroHintsNameTheKey) {
    struct Case {
        TipSkillMsgCreate create;
        Text expected;
    };
    const Text general = GmSkillGetDescription(SKILL);
    const Text atFive = GmSkillGetDescriptionAtLevel(SKILL, 5);
    const Text atAgent = GmSkillGetDescriptionAtLevel(SKILL, GmSkillGetPowerLevel(SKILL, AGENT));
    const Text defaultKey = ConstKeyGetName(GM_TIP_SKILL_HINT_KEY);
    // Builds the expected text in the tooltip's order: description, separator, hint with the key
    // name. The closing 0 ends the parameter list.
    auto hinted = [](const Text &desc, uint32_t hint, const Text &key) {
        const Text withBreak = TextConcatId(desc.c_str(), GM_TIP_SKILL_TEXT_BREAK);
        return Text(TextConcatCoded(withBreak.c_str(), TextEncode(hint, TEXT_PARAM_CODED1, key.c_str(), 0u)));
    };
    // The second case passes level 5 along with the general type, so it also checks that the level
    // is ignored there.
    const Case cases[] = {
        {{SKILL, 0, GM_TIP_SKILL_POWER_AGENT, AGENT, 0}, atAgent},
        {{SKILL, 0, GM_TIP_SKILL_POWER_GENERAL, AGENT, 5}, general},
        {{SKILL, 0, GM_TIP_SKILL_POWER_LEVEL, AGENT, 5}, atFive},
        // An enabled hero slot offers to disable it, a disabled one to enable.
        {{SKILL, FLAG_SHOW_DISABLE_AI_HINT, GM_TIP_SKILL_POWER_LEVEL, 0, 5},
         hinted(atFive, GM_TIP_SKILL_TEXT_DISABLE_HINT, defaultKey)},
        {{SKILL, FLAG_SHOW_ENABLE_AI_HINT, GM_TIP_SKILL_POWER_GENERAL, 0, 0},
         hinted(general, GM_TIP_SKILL_TEXT_ENABLE_HINT, defaultKey)},
    };
    // If these two were equal, the cases could not tell a wrong power type from the right one.
    EXPECT_NE(general, atFive);
    for (const Case &c : cases) {
        const FrameId tip = Tip(c.create);
        EXPECT_EQ(Coded(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESC)), c.expected) << (&c - cases);
        FrameDestroy(tip);
    }

    // With a key bound to the action the hint names the first such key.
    uint32_t table[CONST_KEY_KEYBOARD];
    // Every key first maps to itself; then two keys are given the hint's action, and the lower
    // one, 50, must be named.
    for (uint32_t k = 0; k < CONST_KEY_KEYBOARD; ++k)
        table[k] = k;
    table[50] = GM_TIP_SKILL_HINT_KEY;
    table[60] = GM_TIP_SKILL_HINT_KEY;
    FrameKeySetRemapTable(CONST_KEY_KEYBOARD, table);
    const FrameId tip = Tip({SKILL, FLAG_SHOW_DISABLE_AI_HINT, GM_TIP_SKILL_POWER_LEVEL, 0, 5});
    EXPECT_EQ(Coded(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESC)),
              hinted(atFive, GM_TIP_SKILL_TEXT_DISABLE_HINT, ConstKeyGetName(50)));
    // Makes sure the bound key's name differs from the default, so the check above cannot pass by
    // accident.
    EXPECT_NE(Text(ConstKeyGetName(50)), defaultKey);

    // Each of these breaks one precondition and must stop the program: both hint flags at once, a
    // power type past the last known one, and skill 0.
    EXPECT_DEATH(Tip({SKILL, FLAG_SHOW_DISABLE_AI_HINT | FLAG_SHOW_ENABLE_AI_HINT, 1, 0, 0}), "FLAG_SHOW_ENABLE");
    EXPECT_DEATH(Tip({SKILL, 0, 3, 0, 0}), "m_powerType");
    EXPECT_DEATH(Tip({0, 0, 1, 0, 0}), "m_skillId");
}

TEST_F(GmTipSkillTest, ConciseDescriptionsAndTheSkillsAttributeRebuildTheOpenTip) {
    // Has to match the id in ownAttrib below, since the tip compares the changed attribute with
    // the skill's own.
    skillTable->Add(SKILL, 1).attribute = 4;
    const FrameId tip = Tip({SKILL, 0, GM_TIP_SKILL_POWER_GENERAL, 0, 0});
    const FrameId desc = FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESC);
    const Text full = Coded(desc);
    // Setting the preference tells every frame registered for it.
    PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 1);
    EXPECT_EQ(Coded(desc), Text(GmSkillGetDescription(SKILL)));
    EXPECT_NE(Coded(desc), full);
    // Plants the marker. A rebuild would replace it, so finding it again shows that a change to
    // another preference was ignored.
    CtlTextMlSetCodedText(desc, TextEncodeId(1));
    const uint32_t other[2] = {GMSK_PREF_FLAG_CONCISE + 1, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG, other, nullptr);
    EXPECT_EQ(Coded(desc), Text(TextEncodeId(1)));

    // Only a tip at the agent's level follows the agent's attributes.
    const FrameId agentTip = Tip({SKILL, 0, GM_TIP_SKILL_POWER_AGENT, AGENT, 0});
    const FrameId agentDesc = FrameGetChild(agentTip, GM_TIP_SKILL_CHILD_DESC);
    CtlTextMlSetCodedText(agentDesc, TextEncodeId(1));
    CtlTextMlSetCodedText(desc, TextEncodeId(1));
    // The first field is the attribute id: 5 is not the skill's attribute, 4 is.
    const CharCliAttribEntry otherAttrib{5, 0, 3, 0, 0}, ownAttrib{4, 0, 3, 0, 0};
    // Each of the first two is wrong in one respect, the attribute or the agent, so both
    // conditions are tested on their own.
    const CharCliAttribChanged wrongAttrib{AGENT, &otherAttrib}, wrongAgent{AGENT + 1, &ownAttrib},
        right{AGENT, &ownAttrib};
    for (const CharCliAttribChanged *change : {&wrongAttrib, &wrongAgent})
        FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, change, nullptr);
    EXPECT_EQ(Coded(agentDesc), Text(TextEncodeId(1)));
    FrameBroadcastMsg(UI_MSG_ATTRIB_CHANGED, &right, nullptr);
    EXPECT_EQ(Coded(agentDesc), Text(GmSkillGetDescriptionAtLevel(SKILL, GmSkillGetPowerLevel(SKILL, AGENT))));
    // The tip with the general description got the same broadcasts and still shows the marker,
    // because it never registered for attribute changes.
    EXPECT_EQ(Coded(desc), Text(TextEncodeId(1)));
}

TEST_F(GmTipSkillTest, MeasureWidensNarrowTipsToTheDescriptionAt200) {
    const FrameId tip = Tip({SKILL, 0, GM_TIP_SKILL_POWER_GENERAL, 0, 0});
    const FrameSize name = FrameGetPreferredSize(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME), 0, 0);
    const FrameSize descAt200 = FrameGetPreferredSize(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESC), 200, 0);
    const FrameSize size = FrameGetPreferredSize(tip, 1000, 1000);
    const FrameRect insets = FrameGetInsets(tip);
    // The tip's preferred size includes its border, while Measure works on the inside, so the left
    // and right insets come off first.
    const float clientW = size.w - insets.x0 - insets.x1;
    // No icons add to the width here, so the row is the name plus the gap of 2, widened if the
    // description asks for more at 200.
    EXPECT_FLOAT_EQ(clientW, std::max(name.w + 2, descAt200.w));
}

}  // namespace
