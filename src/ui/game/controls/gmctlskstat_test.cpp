/*
 * Checks the stat control at three levels: which types the chooser puts in the four slots, what
 * each type shows, and how the built frame lays out and measures its children. Most tests write
 * one skill record in a test table and then call the functions or create a real frame on it. One
 * test runs without that table and checks that the built-in skills satisfy the two pairings the
 * chooser asserts.
 */
#include "ui/game/controls/gmctlskstat.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t SKILL = 30;
// An index into the energy table, not an amount of energy.
constexpr uint32_t ENERGY_INDEX = 3;

using Text = std::u16string;

Text Number(uint32_t n) {
    return TextEncode(GMSK_TEXT_NUMBER, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE);
}

class GmCtlSkillStatTest : public CtlTest {
protected:
    // The skill table is made after the base fixture is up and dropped before it goes down, the
    // reverse order.
    void SetUp() override {
        CtlTest::SetUp();
        table = std::make_unique<CTestSkillTable>();
    }
    void TearDown() override {
        table.reset();
        CtlTest::TearDown();
    }
    ConstSkill &Skill() { return table->Add(SKILL, 1); }
    std::unique_ptr<CTestSkillTable> table;
};

TEST_F(GmCtlSkillStatTest, SlotsTakeCostThenTimesThenUpkeepSacrificeOrTheExtraStat) {
    const uint32_t N = GM_SKILL_STAT_NONE;
    struct Case {
        const char *what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*set)(ConstSkill &);
        uint32_t types[GM_SKILL_STAT_SLOTS];
    };
    const Case cases[] = {
        {"nothing", [](ConstSkill &) {}, {N, N, N, N}},
        {"energy, times, upkeep",
         [](ConstSkill &s) { s.energyCost = ENERGY_INDEX, s.activation = 1, s.recharge = 5, s.duration0 = 0x20000; },
         {GM_SKILL_STAT_ENERGY, GM_SKILL_STAT_ACTIVATION, GM_SKILL_STAT_RECHARGE, GM_SKILL_STAT_UPKEEP}},
        {"adrenaline, no recharge, sacrifice",
         [](ConstSkill &s) { s.adrenaline = 150, s.recharge = GM_SKILL_RECHARGE_NONE, s.healthSacrifice = 5; },
         {GM_SKILL_STAT_ADRENALINE, N, N, GM_SKILL_STAT_SACRIFICE}},
        {"the extra stat with flag bit 0", [](ConstSkill &s) { s.extraStat = 3, s.flags = 1; },
         {N, N, N, GM_SKILL_STAT_EXTRA}},
        {"the extra stat without it", [](ConstSkill &s) { s.extraStat = 3; }, {N, N, N, N}},
        {"sacrifice wins over the extra stat", [](ConstSkill &s) { s.extraStat = 3, s.flags = 1, s.healthSacrifice = 2; },
         {N, N, N, GM_SKILL_STAT_SACRIFICE}},
    };
    for (const Case &c : cases) {
        ConstSkill &s = Skill();
        // Every field the chooser reads is cleared, so that no value of the previous case can leak
        // into this one.
        s.energyCost = 0, s.adrenaline = 0, s.activation = 0, s.recharge = 0, s.duration0 = 0;
        s.healthSacrifice = 0, s.extraStat = 0, s.flags = 0;
        c.set(s);
        // Left uninitialised on purpose of the check: the chooser has to write all four slots,
        // including the empty ones.
        uint32_t types[GM_SKILL_STAT_SLOTS];
        GmCtlSkillStatChoose(SKILL, types);
        for (uint32_t i = 0; i < GM_SKILL_STAT_SLOTS; ++i)
            EXPECT_EQ(types[i], c.types[i]) << c.what << " slot " << i;
    }
    // The tables never pair these; a record that does is a fault.
    ConstSkill &s = Skill();
    s.energyCost = ENERGY_INDEX, s.adrenaline = 25;
    uint32_t types[GM_SKILL_STAT_SLOTS];
    // The pattern is a regular expression matched against the death output; it leaves out the
    // outer parentheses of the assertion text, which would otherwise form a group.
    EXPECT_DEATH(GmCtlSkillStatChoose(SKILL, types), "energyCost && skillData.adrenaline");
    // Adrenaline goes back to 0 first, since the cost assertion comes earlier in the chooser and
    // would end the call before the upkeep one.
    s.adrenaline = 0, s.duration0 = GM_SKILL_UPKEEP_ENERGY, s.healthSacrifice = 1;
    EXPECT_DEATH(GmCtlSkillStatChoose(SKILL, types), "hasEnergyUpkeep && skillData.healthSacrifice");
}

// A plain TEST without the fixture, so no test table is made and the loop reads the built-in
// records.
TEST(GmCtlSkillStatTable, NoBuiltInSkillPairsEnergyWithAdrenalineOrUpkeepWithSacrifice) {
    for (uint32_t id = 0; id < SKILLS; ++id) {
        const ConstSkill &s = ConstSkillGet(id);
        // Compares the energy looked up in the table, as the chooser does, not the raw index.
        EXPECT_FALSE(GmCtlSkillStatEnergy(id) && s.adrenaline) << id;
        EXPECT_FALSE(s.duration0 == GM_SKILL_UPKEEP_ENERGY && s.healthSacrifice) << id;
    }
}

TEST_F(GmCtlSkillStatTest, EachTypeShowsItsIconValueAndTip) {
    ConstSkill &s = Skill();
    // Energy and adrenaline may stand together here because the value text never goes through the
    // chooser's assertions. 130 is no multiple of 25, so it shows the rounding, and 1.25 needs a
    // quarter.
    s.energyCost = ENERGY_INDEX, s.adrenaline = 130, s.healthSacrifice = 10, s.activation = 1.25f, s.recharge = 20;
    s.extraStat = 6;
    // Read from the table so that the expected value follows its contents.
    const uint32_t energy = *ConstSkillGetEnergyTable(ENERGY_INDEX);
    struct Case {
        uint32_t type;
        Text value;
        uint32_t icon, tip;
    };
    // Icon and tip numbers are written out rather than read from the control, so a shifted row in
    // its table fails here.
    const Case cases[] = {
        {GM_SKILL_STAT_ADRENALINE, Number(6), 4, 905},  // 130 / 25 rounded up
        {GM_SKILL_STAT_TWO, TextEncode(858, TEXT_PARAM_CODED1, Number(5).c_str(), 0u), 5, 906},
        {GM_SKILL_STAT_ENERGY, Number(energy), 1, 907},
        {GM_SKILL_STAT_SACRIFICE, TextEncode(858, TEXT_PARAM_CODED1, Number(10).c_str(), 0u), 7, 73188},
        {GM_SKILL_STAT_ACTIVATION, GmSkillFormatQuarters(1.25f), 2, 910},
        {GM_SKILL_STAT_RECHARGE, Number(20), 3, 908},
        {GM_SKILL_STAT_UPKEEP, TextEncode(5, TEXT_PARAM_NUM1, 1u, 0u), 0, 909},
        {GM_SKILL_STAT_EXTRA, Number(6), 10, GMSK_TEXT_PLACEHOLDER},
        {GM_SKILL_STAT_NONE, TextEncodeId(GMSK_TEXT_PLACEHOLDER), 8, GMSK_TEXT_PLACEHOLDER},
        {GM_SKILL_STAT_EIGHT, TextEncodeId(GMSK_TEXT_PLACEHOLDER), 6, GMSK_TEXT_PLACEHOLDER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Text(GmCtlSkillStatValueText(SKILL, c.type)), c.value) << c.type;
        EXPECT_EQ(GmCtlSkillStatIcon(c.type), c.icon) << c.type;
        EXPECT_EQ(GmCtlSkillStatTipTextId(c.type), c.tip) << c.type;

        const GmCtlSkillStatCreate create{SKILL, c.type};
        // The create parameter is the address of the struct, which stays alive through the call.
        const FrameId stat = Make(GmCtlSkillStatProc, 0, {0, 0, 60, 20}, reinterpret_cast<uintptr_t>(&create));
        uint32_t index = 0;
        CtlImageListGetImage(FrameGetChild(stat, GM_SKILL_STAT_CHILD_ICON), nullptr, &index);
        // The functions were checked directly above; from here on the created children must show
        // the same results.
        EXPECT_EQ(index, c.icon) << c.type;
        TArray<char16_t> coded;
        FrameSendMsg(FrameGetChild(stat, GM_SKILL_STAT_CHILD_VALUE), CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        EXPECT_EQ(Text(coded.Ptr()), c.value) << c.type;
        EXPECT_TRUE(FrameHasTooltip(stat)) << c.type;
        Update();
        // The icon draws on the right, the value left of it.
        const FrameRect icon = FrameGetFrameRect(FrameGetChild(stat, GM_SKILL_STAT_CHILD_ICON));
        const FrameRect value = FrameGetFrameRect(FrameGetChild(stat, GM_SKILL_STAT_CHILD_VALUE));
        // The small tolerance absorbs float rounding where the two edges meet.
        EXPECT_LE(value.x1, icon.x0 + 0.01f) << c.type;
        EXPECT_FALSE(Quads(FrameGetChild(stat, GM_SKILL_STAT_CHILD_ICON), 5).empty()) << c.type;
        // Sends the frame through its destroy path, which deletes its record, before the next type
        // is built.
        FrameDestroy(stat);
    }
}

TEST_F(GmCtlSkillStatTest, MeasureSumsTheWidthsAndTakesTheTallerChild) {
    const GmCtlSkillStatCreate create{SKILL, GM_SKILL_STAT_RECHARGE};
    // Set before the frame is made, because the value text is encoded once, at creation.
    Skill().recharge = 12;
    const FrameId stat = Make(GmCtlSkillStatProc, 0, {0, 0, 60, 20}, reinterpret_cast<uintptr_t>(&create));
    const FrameSize icon = FrameGetPreferredSize(FrameGetChild(stat, GM_SKILL_STAT_CHILD_ICON), 0, 0);
    const FrameSize value = FrameGetPreferredSize(FrameGetChild(stat, GM_SKILL_STAT_CHILD_VALUE), 0, 0);
    const FrameSize size = FrameGetPreferredSize(stat, 0, 0);
    // The expected width is the bare sum of both children, with no gap added.
    EXPECT_FLOAT_EQ(size.w, icon.w + value.w);
    EXPECT_FLOAT_EQ(size.h, std::max(icon.h, value.h));
    // With no parameter given, creation must stop at the assertion rather than read through a null
    // pointer.
    EXPECT_DEATH(Make(GmCtlSkillStatProc, 0, {0, 0, 60, 20}), "msg.createParam");
}

}  // namespace
