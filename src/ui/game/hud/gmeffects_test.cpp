/*
 * Checks the effects display from three sides: the layout, measuring, blink and morale-text rules
 * as plain functions, then whole displays driven through the character client, then the same
 * displays fed by a test server over loopback. A typical test creates a display for an agent,
 * changes that agent's buffs, morale or number, and reads the result back as child codes,
 * rectangles, opacity or sent messages. The fixture's world supplies the skill data and the log
 * that tests share, so it must exist before any display and outlive them all. Frame time moves
 * only by explicit ticks, and rectangles are read after an update.
 */
#include "ui/game/hud/gmeffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charclimorale.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclistat.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

// The fixture enters only ME into the world. Buffs may still name CASTER and OTHER, since icons
// are built from buff records; only the selection test needs those two as real agents.
constexpr uint32_t ME = 7, CASTER = 9, OTHER = 12;
constexpr uint32_t ICON_FILE = 265559;
constexpr uint32_t PREF_TIP_OFF = 51;
// Skills by type: the sort puts type 8 first, then 4, 22, 5, 10, 3, 19,
// 12, 6, any other, and types without a group last.
constexpr uint32_t SK_HEX = 20, SK_SPELL = 21, SK_STANCE = 22, SK_ODD = 23, SK_BAD = 24, SK_SHORT = 25;

using IconList = std::vector<uint32_t>;

// Moves frame time only. The context clock is separate and counts in milliseconds, so a test in
// which both matter also calls TimeAdvanceContext, as in Tick(2) beside TimeAdvanceContext(2000).
void Tick(float seconds) {
    const FrameMsgTick tick{seconds, seconds};
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
}

// Skill 21 becomes code 25. The largest valid id, 0xFFFFFF, becomes 0x1000003, one below the first
// upkeep code, so the two ranges cannot collide.
uint32_t SkillCode(uint32_t skill) {
    return CTL_EFFECT_SKILL_FIRST + skill;
}

// Keyed by buff id, not by skill, so each maintained buff has an icon of its own: buff 403 becomes
// 0x1000197.
uint32_t UpkeepCode(uint32_t buff) {
    return CTL_EFFECT_UPKEEP_FIRST + buff;
}

class GmEffectTest : public CtlTest {
protected:
    // The skill image cache and the help context are set up before any test can create a display,
    // and TearDown releases them in the opposite order.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        // Most tests need no agent views; the selection test switches them on again before it
        // enters its agents.
        world->SetMakesViews(false);
        world->EnterControlled(ME, 3);
        TimeAdvanceContext(1000);
        for (uint32_t s : {SK_HEX, SK_SPELL, SK_STANCE, SK_ODD, SK_BAD, SK_SHORT})
            world->Skill(s).iconFileId = ICON_FILE;
        // The types are chosen to land in different sort groups: 8 leads, 4 comes next, 3 and 6
        // fall in the middle, 17 goes to the group for other types and 40 has no group.
        world->Skill(SK_HEX).type = 8;
        world->Skill(SK_SPELL).type = 3;
        world->Skill(SK_STANCE).type = 6;
        world->Skill(SK_ODD).type = 17;
        world->Skill(SK_BAD).type = 40;
        world->Skill(SK_SHORT).type = 4;
        PrefSetFlag(PREF_TIP_OFF, 0);
        GmCtlSkillImageCacheAcquire();
        GmHelpGuideContextCreate();
        // Takes away whatever setup logged, because some tests search or count log lines and must
        // see only their own.
        world->TakeLog();
    }
    // Frames go first, while the world, the help context and the image cache they use still exist;
    // the world goes last before the base fixture.
    void TearDown() override {
        FrameDestroyChildren(parent);
        GmHelpGuideContextDestroy();
        GmCtlSkillImageCacheRelease();
        // A failed ASSERT can leave a test between pressing and releasing the key, so it is
        // released here for the next test. The option and the manual target are reset for the same
        // reason.
        GmTestSetReportKey(false);
        PrefSetFlag(PREF_TIP_OFF, 0);
        AvSelectSetManualTarget(0);
        world.reset();
        CtlTest::TearDown();
    }
    // The default rectangle is one icon high and holds ten 52-unit cells. Setting the agent builds
    // icons for what it already has, so state set before this call is there when it returns.
    FrameId Display(uint32_t style, uint32_t agent = ME, FrameRect rect = {0, 0, 520, 52}) {
        const FrameId d = Make(GmEffectProc, style, rect, 0, 75);
        FrameSendMsg(d, GM_EFFECT_MSG_SET_AGENT, FrameMsgFromValue(int32_t(agent)), nullptr);
        return d;
    }
    // Child order is the sort order, so comparing this list checks both which icons exist and how
    // they are sorted.
    static IconList IconCodes(FrameId display) {
        IconList out;
        for (FrameId c = FrameGetRelation(display, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(display, FRAME_RELATION_NEXT_CHILD, c))
            out.push_back(uint32_t(FrameGetChildCode(c)));
        return out;
    }
    // Yields 0 when the display has no icon with the code, which tests use to check that an icon
    // is absent.
    static FrameId Icon(FrameId display, uint32_t code) { return FrameGetChild(display, int32_t(code)); }
    static FrameId SkillImage(FrameId display, uint32_t skill) {
        return FrameGetChild(Icon(display, SkillCode(skill)), GM_EFFECT_SKILL_CHILD_IMAGE);
    }
    // Blinking shows on the image child, not on the icon frame, so its opacity is the one to read.
    static float Opacity(FrameId display, uint32_t skill) { return FrameGetOpacity(SkillImage(display, skill)); }
    // Sends only the button press, since icons act on the press itself. A flag of 1 makes it a
    // double click.
    void Click(FrameId icon, uint32_t flag = 0) { Mouse(icon, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, 1, 1, flag); }

    std::unique_ptr<CharCliTestWorld> world;
};

// Calls the rules as plain functions, with no display or world, so edge sizes can be tried that a
// real screen would not give.
TEST(GmEffectRules, CellsAreMeasuredAndPlacedFromTheScreenCornerTheDisplaySitsIn) {
    constexpr uint32_t RIGHT = GM_EFFECT_PLACE_RIGHT, BOTTOM = GM_EFFECT_PLACE_BOTTOM, TALL = GM_EFFECT_PLACE_TALL;
    struct Place {
        const char *what;
        float w, h;
        uint32_t placement, index;
        FramePoint at;
    } const places[] = {
        // Top right, horizontal: the first icon in the top-right corner,
        // the rest growing leftwards, then a second line below.
        {"top right, first", 300, 104, RIGHT, 0, {248, 52}},
        {"top right, second", 300, 104, RIGHT, 1, {196, 52}},
        {"top right, next line", 300, 104, RIGHT, 5, {248, 0}},
        {"bottom left, first", 300, 104, BOTTOM, 0, {0, 0}},
        {"bottom left, next line", 300, 104, BOTTOM, 5, {0, 52}},
        // One icon high: the line never wraps and runs past the edge.
        {"one line runs on", 300, 52, RIGHT, 7, {248 - 7 * 52, 0}},
        // Tall: icons run down (or up) in columns.
        {"tall top left", 104, 156, TALL, 1, {0, 52}},
        {"tall, next column", 104, 156, TALL, 3, {52, 104}},
        {"tall bottom right", 104, 156, TALL | RIGHT | BOTTOM, 1, {52, 52}},
        // The cell never exceeds the short side.
        {"small cells", 200, 20, 0, 2, {40, 0}},
    };
    // With y growing upwards, 300 by 104 holds five 52-unit cells a line. From the top right,
    // index 1 lies at x = 300 - 2 * 52 = 196 and y = 104 - 52 = 52, while index 5 starts the
    // second line at y = 0. In the tall 104 by 156 display a column holds three, so index 3 opens
    // the column at x = 52.
    for (const Place &p : places) {
        const FramePoint at = GmEffectLayoutPos(p.index, GM_EFFECT_ICON_SIZE_DEFAULT, p.w, p.h, p.placement);
        EXPECT_FLOAT_EQ(at.x, p.at.x) << p.what;
        EXPECT_FLOAT_EQ(at.y, p.at.y) << p.what;
    }

    struct Measure {
        const char *what;
        uint32_t style, icons;
        float w, h;
        FrameSize size;
    } const measures[] = {
        {"fill style takes the maximum", GM_EFFECT_STYLE_FILL, 3, 300, 52, {300, 52}},
        {"a strip", 0, 3, 300, 52, {156, 52}},
        {"two across", 0, 5, 300, 104, {156, 104}},
        {"tall", 0, 3, 52, 300, {52, 156}},
        {"no room for a second line", 0, 3, 52, 52, {52, 52}},
        {"no icons", 0, 0, 300, 52, {0, 0}},
        // Less than a unit across: a single line instead of a division by 0.
        {"short side under a unit", 0, 4, 300, 0.5f, {4, 1}},
        {"short side zero", 0, 2, 0, 300, {1, 2}},
    };
    // Five icons in a height of 104 stack two to a column, which takes three columns and gives 156
    // by 104. Three icons in 52 by 52 are held to the maximum. Under one unit the cell is raised
    // to 1, so four icons measure 4 by 1 and the result may then exceed the maximum given.
    for (const Measure &m : measures) {
        const FrameSize size = GmEffectMeasure(m.style, m.icons, GM_EFFECT_ICON_SIZE_DEFAULT, m.w, m.h);
        EXPECT_FLOAT_EQ(size.w, m.size.w) << m.what;
        EXPECT_FLOAT_EQ(size.h, m.size.h) << m.what;
    }
}

TEST_F(GmEffectTest, IconsSortIntoTheirGroupsAndFlyIn) {
    // Set before the display exists, so the counter icon must come from the rebuild on setting the
    // agent and not from a notification.
    CharCliAgentSetNumber(ME, 3);
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    EXPECT_EQ(IconCodes(d), (IconList{GM_EFFECT_CODE_COUNTER}));
    // The arrival order is deliberately not the sort order, so the list below can only match if
    // each new icon is moved into its group.
    CharCliBuffTargetAdd(ME, CASTER, SK_STANCE, 5, 101);
    CharCliBuffTargetAdd(ME, CASTER, SK_BAD, 5, 102);
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 5, 103);
    CharCliBuffTargetAdd(ME, CASTER, SK_ODD, 5, 104);
    CharCliBuffTargetAdd(ME, CASTER, SK_HEX, 5, 105);
    CharCliMoraleSet(ME, 110);
    // This skill must give the mission icon and no skill icon, and it must come first although it
    // arrives last.
    CharCliBuffTargetAdd(ME, CASTER, GM_EFFECT_SKILL_MISSION, 0, 106);
    EXPECT_EQ(IconCodes(d), (IconList{GM_EFFECT_CODE_MISSION, GM_EFFECT_CODE_MORALE, GM_EFFECT_CODE_COUNTER,
                                   SkillCode(SK_HEX), SkillCode(SK_SPELL), SkillCode(SK_STANCE), SkillCode(SK_ODD),
                                   SkillCode(SK_BAD)}));
    // A type without a group is logged and sorted last.
    bool logged = false;
    for (const std::string &line : world->TakeLog())
        logged |= line.find("Skill type 40 could not be assigned") != std::string::npos;
    EXPECT_TRUE(logged);

    // The new icon flies in over its hidden image, then shows it again.
    const FrameId icon = Icon(d, SkillCode(SK_HEX));
    ASSERT_TRUE(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_FLOATER));
    EXPECT_FALSE(FrameIsShown(SkillImage(d, SK_HEX)));
    // Together 0.6 s of frame time, by which the floater must be gone.
    Tick(0.3f);
    Tick(0.3f);
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_SKILL_CHILD_FLOATER));
    EXPECT_TRUE(FrameIsShown(SkillImage(d, SK_HEX)));

    // Laid out in child order in 52-unit cells from the bottom-left corner
    // of the (top-left) display's placement: left to right.
    Update();
    const FrameRect first = FrameGetFrameRect(Icon(d, GM_EFFECT_CODE_MISSION));
    const FrameRect second = FrameGetFrameRect(Icon(d, GM_EFFECT_CODE_MORALE));
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 52);
    // Only the distance between neighbours is checked here; the direction of growth has its own
    // test.
    EXPECT_FLOAT_EQ(std::abs(second.x0 - first.x0), 52);

    // Retargeting rebuilds the icons from the other agent's buffs.
    CharCliBuffTargetAdd(OTHER, CASTER, SK_SPELL, 5, 201);
    FrameSendMsg(d, GM_EFFECT_MSG_SET_AGENT, FrameMsgFromValue(int32_t(OTHER)), nullptr);
    // The mission, morale and counter icons belonged to ME, so they must vanish along with its
    // skill icons.
    EXPECT_EQ(IconCodes(d), (IconList{SkillCode(SK_SPELL)}));
}

TEST_F(GmEffectTest, ADisplayInTheTopRightStartsInItsCornerAndGrowsLeftwards) {
    const FrameSize root = FrameGetRootSize();
    // The root's y axis points up, so root.h is the top edge and this rectangle is 300 by 52 in
    // the top-right corner.
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS, ME, {root.w - 300, root.h - 52, root.w, root.h});
    // Buffs 1 to 7 use skills 21, 22, 23, 24, 25, 20 and again 21. The seventh joins the icon of
    // the first, which leaves six icons.
    for (uint32_t buff = 1; buff <= 7; ++buff)
        CharCliBuffTargetAdd(ME, CASTER, SK_HEX + buff % 6, 1, buff);
    Update();
    const FrameRect display = FrameGetFrameRect(d);
    std::vector<FrameRect> cells;
    for (FrameId c = FrameGetRelation(d, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(d, FRAME_RELATION_NEXT_CHILD, c))
        cells.push_back(FrameGetFrameRect(c));
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_FLOAT_EQ(cells[0].x1, display.x1);
    EXPECT_FLOAT_EQ(cells[0].y1, display.y1);
    // One icon high: the line runs on past the left edge, never wrapping.
    for (size_t i = 1; i < cells.size(); ++i) {
        // Growing leftwards means that each cell's right edge meets the left edge of the one
        // before.
        EXPECT_FLOAT_EQ(cells[i].x1, cells[i - 1].x0) << i;
        EXPECT_FLOAT_EQ(cells[i].y1, display.y1) << i;
    }
    // Six cells take 312 units in a width of 300, so the last starts 12 units outside the display.
    EXPECT_LT(cells.back().x0, display.x0);

    // Smaller icons: every cell shrinks, the first stays in the corner.
    const float size = 26;
    // The message takes a pointer to the float, not the value itself.
    FrameSendMsg(d, GM_EFFECT_MSG_SET_ICON_SIZE, &size, nullptr);
    Update();
    const FrameRect first = FrameGetFrameRect(FrameGetRelation(d, FRAME_RELATION_FIRST_CHILD, 0));
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 26);
    EXPECT_FLOAT_EQ(first.x1, display.x1);
    EXPECT_FLOAT_EQ(first.y1, display.y1);
}

TEST_F(GmEffectTest, TheMissionStateIconShowsTheCountersProgressAndReports) {
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    CharCliBuffTargetAdd(ME, CASTER, GM_EFFECT_SKILL_MISSION, 0, 1);
    CharCliBuffTargetAdd(ME, CASTER, GM_EFFECT_SKILL_MISSION, 0, 2);  // one icon, no skill icon
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 0, 3);
    EXPECT_EQ(IconCodes(d), (IconList{GM_EFFECT_CODE_MISSION, SkillCode(SK_SPELL)}));
    const FrameId icon = Icon(d, GM_EFFECT_CODE_MISSION);
    const FrameId label = FrameGetChild(icon, GM_EFFECT_MISSION_CHILD_LABEL);
    const FrameId bar = FrameGetChild(icon, GM_EFFECT_ICON_CHILD_PROGRESS);
    EXPECT_FALSE(FrameIsShown(label));
    EXPECT_FALSE(FrameIsShown(bar));
    // No mission that can be completed: the closed image.
    uint32_t index = CTLIMAGELIST_NONE;
    CtlImageListGetImage(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE), nullptr, &index);
    EXPECT_EQ(index, 1u);

    // The context and the notice carry the same two numbers, so the test holds whichever of them
    // the icon reads.
    CharCliContextGet()->rankValue = 3;
    CharCliContextGet()->rankValue2 = 2;
    const uint32_t counts[2] = {3, 2};
    FrameBroadcastMsg(UI_MSG_RANK_VALUES, counts, nullptr);
    EXPECT_TRUE(FrameIsShown(label));
    EXPECT_TRUE(FrameIsShown(bar));
    uint32_t current = 0, maximum = 0;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
    EXPECT_EQ(current, 3u);
    // The maximum is the sum of both counts, 3 + 2 = 5, and the first count is the progress within
    // it.
    EXPECT_EQ(maximum, 5u);

    // Everything done: the icon flies in again and the count goes.
    Tick(1);
    // The fly-in from the icon's creation must be over first, or the floater found below would not
    // prove that a new one started.
    ASSERT_FALSE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_FLOATER));
    CharCliContextGet()->rankValue = 5;
    CharCliContextGet()->rankValue2 = 0;
    const uint32_t done[2] = {5, 0};
    FrameBroadcastMsg(UI_MSG_RANK_VALUES, done, nullptr);
    EXPECT_FALSE(FrameIsShown(label));
    EXPECT_TRUE(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_FLOATER));

    CharTestWire wire;
    GmTestSetReportKey(true);
    Click(icon);
    GmTestSetReportKey(false);
    const std::vector<CharTestWire::Message> sent = wire.Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 38u);
    CharTestWords words(sent[0].record.size() / 4);
    std::memcpy(words.data(), sent[0].record.data(), words.size() * 4);
    // The words are the message id 38, the action 4 and the agent that reports.
    EXPECT_EQ(words, (CharTestWords{38, 4, ME}));
}

// Skill icons are keyed by skill, so a second buff of the skill joins the first icon, and the icon
// may go only with its last buff.
TEST_F(GmEffectTest, TwoCastersOfOneSkillShareAnIconUntilBothBuffsEnd) {
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 8, 301);
    CharCliBuffTargetAdd(ME, OTHER, SK_SPELL, 12, 302);
    EXPECT_EQ(IconCodes(d), (IconList{SkillCode(SK_SPELL)}));
    // Takes away the stronger buff of the two; the weaker one must be enough to keep the icon.
    CharCliBuffTargetRemove(ME, 302);
    EXPECT_EQ(IconCodes(d), (IconList{SkillCode(SK_SPELL)}));
    CharCliBuffTargetRemove(ME, 999);  // no such buff: nothing
    EXPECT_EQ(IconCodes(d), (IconList{SkillCode(SK_SPELL)}));
    CharCliBuffTargetRemove(ME, 301);
    EXPECT_EQ(IconCodes(d), IconList{});
}

TEST_F(GmEffectTest, OutOfRangeIdsAndASecondIconForACodeAreLoggedAndMakeNoIcon) {
    const FrameId effects = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    const FrameId upkeep = Display(GM_EFFECT_STYLE_HUD_UPKEEP);
    // This id is the first one refused: with the offset of 4 it would become 0x1000004, the first
    // upkeep code.
    CharCliBuffTargetAdd(ME, CASTER, GM_EFFECT_ID_TERM, 1, 401);
    // With the offset this would wrap round to 3, the code of the morale icon, so the id has to be
    // checked before the addition.
    CharCliBuffTargetAdd(ME, CASTER, 0xFFFFFFFF, 1, 402);
    // As a buff id the same limit would give 0x2000004, which is already past the codes that count
    // as icons.
    CharCliBuffSourceAdd(OTHER, ME, SK_SPELL, 1, GM_EFFECT_ID_TERM);
    EXPECT_EQ(IconCodes(effects), IconList{});
    EXPECT_EQ(IconCodes(upkeep), IconList{});
    // The same maintained buff announced twice.
    const CharCliBuffSource buff{SK_SPELL, 1, 403, OTHER};
    const struct {
        uint32_t agent;
        const CharCliBuffSource *record;
    } notice{ME, &buff};
    // Broadcast by hand with the agent and a pointer to the record, so the display receives the
    // same announcement twice whatever the character client would do with a repeat.
    FrameBroadcastMsg(UI_MSG_UPKEEP_ADDED, &notice, nullptr);
    FrameBroadcastMsg(UI_MSG_UPKEEP_ADDED, &notice, nullptr);
    EXPECT_EQ(IconCodes(upkeep), (IconList{UpkeepCode(403)}));
    uint32_t refused = 0;
    for (const std::string &line : world->TakeLog())
        refused += line.find("out of range") != std::string::npos || line.find("second icon") != std::string::npos;
    // Three ids out of range and one second icon.
    EXPECT_EQ(refused, 4u);
}

// Both displays watch the same agent, so one change reaches both and only the mode decides which
// of them reacts.
TEST_F(GmEffectTest, EachModeFollowsOnlyItsOwnNotifications) {
    const FrameId effects = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    const FrameId upkeep = Display(GM_EFFECT_STYLE_HUD_UPKEEP);
    CharCliBuffSourceAdd(OTHER, ME, SK_SPELL, 1, 501);
    // The maintaining agent here is CASTER, so the upkeep display of ME must ignore it.
    CharCliBuffSourceAdd(OTHER, CASTER, SK_HEX, 1, 502);  // another agent's upkeep
    CharCliBuffTargetAdd(ME, CASTER, SK_STANCE, 1, 503);
    CharCliMoraleSet(ME, 90);
    CharCliAgentSetNumber(ME, 2);
    EXPECT_EQ(IconCodes(upkeep), (IconList{UpkeepCode(501)}));
    EXPECT_EQ(IconCodes(effects), (IconList{GM_EFFECT_CODE_MORALE, GM_EFFECT_CODE_COUNTER, SkillCode(SK_STANCE)}));
    CharCliBuffSourceRemove(ME, 501);
    EXPECT_EQ(IconCodes(upkeep), IconList{});
}

TEST_F(GmEffectTest, MoraleShowsItsDifferenceFromNeutralWithTheBoostOrPenaltyImage) {
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    struct Case {
        int32_t morale;
        const char16_t *text;  // null: no icon
        uint32_t image;
    } const cases[] = {
        {110, u"+10%", GM_EFFECT_MORALE_IMAGE_BOOST},
        {85, u"-15%", GM_EFFECT_MORALE_IMAGE_PENALTY},
        {100, nullptr, 0},
        {40, u"-60%", GM_EFFECT_MORALE_IMAGE_PENALTY},
    };
    // The cases share one display and build on each other: 85 changes the icon that 110 made, 100
    // removes it, and 40 has to make a new one.
    for (const Case &c : cases) {
        CharCliMoraleSet(ME, c.morale);
        const FrameId icon = Icon(d, GM_EFFECT_CODE_MORALE);
        // The text is the morale less 100, so 85 gives "-15%". The label on the icon must show the
        // same string as the plain function.
        char16_t text[8];
        GmEffectMoraleText(c.morale, text);
        if (!c.text) {
            EXPECT_FALSE(icon) << c.morale;
            EXPECT_EQ(std::u16string(text), u"") << c.morale;
            continue;
        }
        ASSERT_TRUE(icon) << c.morale;
        EXPECT_EQ(std::u16string(text), c.text);
        EXPECT_EQ(CtlTestReadText(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_LABEL), CtlTextGetDecodedText), c.text);
        uint32_t index = CTLIMAGELIST_NONE;
        CtlImageListGetImage(FrameGetChild(icon, GM_EFFECT_ICON_CHILD_IMAGE), nullptr, &index);
        EXPECT_EQ(index, c.image) << c.morale;
    }
    // The first morale icon flew in with its class art.
    CharCliMoraleSet(ME, 100);
    // The neutral value just before removed the icon left by the last case, so this makes a new
    // icon and not merely a new text.
    CharCliMoraleSet(ME, 120);
    EXPECT_TRUE(FrameGetChild(Icon(d, GM_EFFECT_CODE_MORALE), GM_EFFECT_ICON_CHILD_FLOATER));
}

TEST_F(GmEffectTest, BlinkingStartsByTheDurationAndEndsDimmed) {
    // Lead: 2 s up to 10 s, 20 % up to 20 s, 4 s above; the first interval
    // is an eighth of the lead within 0.0625..0.333 s.
    struct Case {
        float seconds, lead, interval;
    } const cases[] = {
        {1, 2, 0.125f}, {5, 2, 0.25f}, {10, 2, 0.25f}, {15, 3, 0.333f}, {20, 4, 0.333f}, {30, 4, 0.333f},
    };
    uint32_t buff = 600;
    for (const Case &c : cases) {
        // The lead depends on the whole duration and may be longer than it: an effect of 1 s has a
        // lead of 2 s.
        EXPECT_FLOAT_EQ(GmEffectBlinkLead(c.seconds), c.lead) << c.seconds;
        const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
        CharCliBuffTargetAddTimed(ME, SK_SPELL, 1, ++buff, c.seconds);
        // An effect shorter than its lead blinks from the start. For 15 s the lead is 3 s, so
        // blinking begins at 12 s. For 1 s only that second is left, hence its interval of 1 / 8 =
        // 0.125 s.
        const float blinkAt = std::max(0.0f, c.seconds - c.lead);
        float now = 0;
        // Turns times counted from the start of the effect into steps, since a tick carries only
        // the time passed.
        auto tickTo = [&now](float t) {
            Tick(t - now);
            now = t;
        };
        // When blinking begins at once there is no earlier moment to check.
        if (blinkAt > 0) {
            tickTo(blinkAt - 0.05f);
            EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 1) << c.seconds;
        }
        // Blinking opens with the dim phase. The 0.05 s lies inside even the shortest first
        // interval here, 0.125 s.
        tickTo(blinkAt + 0.05f);
        EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f) << c.seconds;
        tickTo(blinkAt + c.interval - 0.03f);
        EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f) << c.seconds;
        // Just past the first interval the image is bright again. The margin of 0.03 s is less
        // than the lower bound of 0.0625 s, so the next change cannot have come yet.
        tickTo(blinkAt + c.interval + 0.03f);
        EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 1) << c.seconds;
        // Run out: dimmed, and it stays so until the buff is removed.
        tickTo(c.seconds + 0.1f);
        EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f) << c.seconds;
        tickTo(c.seconds + 5);
        EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f) << c.seconds;
        EXPECT_TRUE(Icon(d, SkillCode(SK_SPELL)));
        // Removing the buff gives the next case a new icon with its own countdown; otherwise the
        // old buff would still belong to ME.
        CharCliBuffTargetRemove(ME, buff);
        EXPECT_FALSE(Icon(d, SkillCode(SK_SPELL)));
        FrameDestroy(d);
    }
}

TEST_F(GmEffectTest, AShorterEffectLeavesTheCountdownAndALongerOneRestartsIt) {
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    CharCliBuffTargetAddTimed(ME, SK_SPELL, 1, 701, 10);
    Tick(2);
    // Keeps the context clock in step with the 2 s ticked, so that the time left is 8 s by either
    // clock.
    TimeAdvanceContext(2000);
    CharCliBuffTargetAddTimed(ME, SK_SPELL, 1, 702, 5);  // 8 s remain: untouched
    // Now at 7.9 s. Had the 5 s effect taken over, it would have run out at 7 s and the image
    // would be dimmed.
    Tick(5.9f);
    EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 1);  // blinks from 8 s, not from 3
    // At 10.1 s the first countdown is over, so the image must be dimmed and stay that way.
    Tick(2.2f);
    EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f);
    // Extended to 30 s: the countdown restarts and is full again.
    CharCliBuffTargetExtendTimed(ME, 3, 701, 30);
    // Full opacity must return with the extension itself, before any tick.
    EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 1);
    // A duration of 30 s has a lead of 4 s, so blinking would start at 26 s and 25.9 s is still
    // full. The next step reaches 30.1 s, past the end.
    Tick(25.9f);
    EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 1);
    Tick(4.2f);
    EXPECT_FLOAT_EQ(Opacity(d, SK_SPELL), 0.25f);
}

TEST_F(GmEffectTest, ClicksWithTheReportKeyReportEachIcon) {
    CharCliAgentSetNumber(ME, 4);
    CharCliMoraleSet(ME, 120);
    const FrameId effects = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    const FrameId upkeep = Display(GM_EFFECT_STYLE_HUD_UPKEEP);
    // Setup gave icon files only to its own six skills, so this one is given its file here.
    world->Skill(GM_EFFECT_SKILL_ACTION_8).iconFileId = ICON_FILE;
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 1, 801);
    CharCliBuffTargetAdd(ME, CASTER, GM_EFFECT_SKILL_ACTION_8, 1, 802);
    CharCliBuffSourceAdd(OTHER, ME, SK_HEX, 1, 803);
    CharTestWire wire;
    size_t seen = 0;
    // Returns only what was sent since the last call. The wire hands back everything received so
    // far, and seen remembers how much of it was already checked.
    auto sent = [&wire, &seen] {
        const std::vector<CharTestWire::Message> all = wire.Received();
        std::vector<CharTestWords> out;
        for (; seen < all.size(); ++seen) {
            CharTestWords words(all[seen].record.size() / 4);
            std::memcpy(words.data(), all[seen].record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    };

    // The first word is the message id. Skill icons send 37 with agent and skill, the special
    // skill, counter and morale send 38 with an action number and the agent, and upkeep icons send
    // 36 with agent and buff id.
    struct Case {
        FrameId display;
        uint32_t code;
        CharTestWords sent;
    } const cases[] = {
        {effects, SkillCode(SK_SPELL), {37, ME, SK_SPELL}},
        {effects, SkillCode(GM_EFFECT_SKILL_ACTION_8), {38, 8, ME}},
        {effects, GM_EFFECT_CODE_COUNTER, {38, 6, ME}},
        {effects, GM_EFFECT_CODE_MORALE, {38, 7, ME}},
        {upkeep, UpkeepCode(803), {36, ME, 803}},
    };
    for (const Case &c : cases) {
        const FrameId icon = Icon(c.display, c.code);
        ASSERT_TRUE(icon) << c.code;
        Click(icon);  // the key is up: nothing is reported
        EXPECT_EQ(sent(), std::vector<CharTestWords>{}) << c.code;
        GmTestSetReportKey(true);
        Click(icon);
        GmTestSetReportKey(false);
        // The whole list is compared, so a second message from the same click would fail as well.
        EXPECT_EQ(sent(), std::vector<CharTestWords>{c.sent}) << c.code;
    }
    // A double click on a maintained effect drops it.
    Click(Icon(upkeep, UpkeepCode(803)), 1);
    // Dropping needs no report key, and the message carries only the buff id.
    EXPECT_EQ(sent(), (std::vector<CharTestWords>{{48, 803}}));
}

TEST_F(GmEffectTest, AClickSelectsTheStrongestCasterStillThereAndAnUpkeptEffectsTarget) {
    world->SetMakesViews(true);  // the selection asks the agents' views
    // The casters must be real agents here, because a click passes over a caster that is not
    // there.
    world->Enter(CASTER, CHAR_CLASS_MONSTER_BASE + 4);
    world->Enter(OTHER, CHAR_CLASS_MONSTER_BASE + 4);
    const FrameId effects = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    const FrameId upkeep = Display(GM_EFFECT_STYLE_HUD_UPKEEP);
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 5, 1);
    // Agent 99 is never entered. Its level of 9 beats the 5 of CASTER, so the click must fall back
    // to the weaker caster.
    CharCliBuffTargetAdd(ME, 99, SK_SPELL, 9, 2);  // the strongest caster is gone
    CharCliBuffSourceAdd(OTHER, ME, SK_HEX, 1, 3);
    // Records the selection broadcasts of both clicks on the skill icon, which differ only in the
    // double-click flag.
    FrameTestRecorder selects({GM_UI_MSG_SELECT_AGENT});
    Click(Icon(effects, SkillCode(SK_SPELL)));
    Click(Icon(effects, SkillCode(SK_SPELL)), 1);
    ASSERT_EQ(selects.notices.size(), 2u);
    const uint32_t flags[2] = {GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT,
                               GM_SELECT_DUE_TO_CLICK | GM_SELECT_NO_INTERACT | GM_SELECT_DBL_CLICK};
    for (size_t i = 0; i < 2; ++i) {
        UiMsgGameSelect select{};
        std::memcpy(&select, selects.notices[i].bytes.data(), sizeof(select));
        EXPECT_EQ(select.selectFlags, flags[i]);
        EXPECT_EQ(select.id, CASTER);
    }
    Click(Icon(upkeep, UpkeepCode(3)));
    // On an upkeep icon the agent selected is the one that bears the effect, not the one
    // maintaining it.
    EXPECT_EQ(AvSelectGetManualTarget(), OTHER);
}

TEST_F(GmEffectTest, TheTooltipOptionTakesTheTipsAwayAndBringsThemBackAtOnce) {
    CharCliMoraleSet(ME, 120);
    // The morale icon comes from this rebuild and the skill icon from a later notification, so
    // both ways of making an icon are covered.
    const FrameId d = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    CharCliBuffTargetAdd(ME, CASTER, SK_SPELL, 1, 901);
    const uint32_t codes[] = {GM_EFFECT_CODE_MORALE, SkillCode(SK_SPELL)};
    // The same icons live through both changes, so the tips must come and go without the icons
    // being made anew.
    for (uint32_t value : {1u, 0u}) {
        // Stored before the notice goes out, so the stored option and the notice agree when the
        // icons react.
        PrefSetFlag(PREF_TIP_OFF, value);
        const uint32_t notice[2] = {PREF_TIP_OFF, value};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG, notice, nullptr);
        for (uint32_t code : codes)
            EXPECT_EQ(FrameHasTooltip(Icon(d, code)) != 0, value == 0) << code;
    }
}

}  // namespace

// Over loopback: the test game server puts buffs on the player and takes
// them off; the player's displays follow, and report clicks reach it.
class GmEffectRoadTest : public GmEffectTest {
protected:
    static constexpr uint32_t PLAYER = 3, TEAM = 0x51;
    // Runs after the base setup, which already made ME the controlled agent locally. The server
    // then sends the team, the player and the agent's entry in turn, and the wait on the last
    // record ensures that the ones before it have been handled.
    void SetUp() override {
        GmEffectTest::SetUp();
        CharCliSetSendProc(nullptr);  // sends go on the game connection
        server = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(server->Connect());
        // The own player id is set before the server's records that name this player arrive.
        MissionCliContextGet()->playerId = PLAYER;
        server->Send(CharTestRecv(243, {TEAM}));
        server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        AgentTestEnter me;
        me.agent = ME;
        me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        me.teamToken = TEAM;
        server->Send(AgentTestEnterRecord(me));
        ASSERT_TRUE(server->SendAndWait(AgentTestMessage(35, {ME, 1})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);
    }
    // Displays go before the server and its connection; the base teardown then finds no children
    // left and ends the world.
    void TearDown() override {
        FrameDestroyChildren(parent);
        server.reset();
        GmEffectTest::TearDown();
    }
    // Flushes the client's outgoing messages before waiting, so that a click made just now can
    // reach the server. Returns false and leaves words alone when no message with the id comes.
    bool Arrived(uint32_t id, CharTestWords *words) {
        MsgConnFlush(server->Client().Conn());
        MsgTestPeer::Message m;
        if (!server->Peer().WaitForMessage(id, &m))
            return false;
        words->resize(m.record.size() / 4);
        std::memcpy(words->data(), m.record.data(), words->size() * 4);
        return true;
    }
    // The countdown is a child of the skill image and exists only for timed effects, so its
    // presence tells the two kinds apart.
    static bool HasCountdown(FrameId display, uint32_t skill) {
        return FrameGetChild(SkillImage(display, skill), GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN) != 0;
    }

    std::unique_ptr<CharCliTestServer> server;
};

TEST_F(GmEffectRoadTest, BuffsOnThePlayerComeAndGoAsSortedIconsAndClicksAreReported) {
    const FrameId effects = Display(GM_EFFECT_STYLE_HUD_EFFECTS);
    const FrameId upkeep = Display(GM_EFFECT_STYLE_HUD_UPKEEP);
    // Record 65 names a caster and has no duration, while 66 carries a duration as its last word
    // in place of the caster. Record 63 adds a buff that ME maintains on OTHER.
    server->Send(CharTestRecv(65, {ME, CASTER, SK_STANCE, 4, 11}));
    server->Send(CharTestRecv(66, {ME, SK_SPELL, 6, 12, CharTestBits(12)}));
    server->Send(CharTestRecv(63, {OTHER, ME, SK_HEX, 2, 13}));
    // Only the last record is waited for; the earlier ones went ahead of it on the same
    // connection. It arrives last yet must be sorted first.
    ASSERT_TRUE(server->SendAndWait(CharTestRecv(66, {ME, SK_HEX, 9, 14, CharTestBits(3)})));
    EXPECT_EQ(IconCodes(effects), (IconList{SkillCode(SK_HEX), SkillCode(SK_SPELL), SkillCode(SK_STANCE)}));
    EXPECT_EQ(IconCodes(upkeep), (IconList{UpkeepCode(13)}));
    // Timed effects count down; a maintained one does not.
    EXPECT_TRUE(HasCountdown(effects, SK_SPELL));
    EXPECT_TRUE(HasCountdown(effects, SK_HEX));
    EXPECT_FALSE(HasCountdown(effects, SK_STANCE));

    GmTestSetReportKey(true);
    Click(Icon(effects, SkillCode(SK_SPELL)));
    Click(Icon(upkeep, UpkeepCode(13)));
    GmTestSetReportKey(false);
    CharTestWords words;
    ASSERT_TRUE(Arrived(37, &words));
    EXPECT_EQ(words, (CharTestWords{37, ME, SK_SPELL}));
    ASSERT_TRUE(Arrived(36, &words));
    EXPECT_EQ(words, (CharTestWords{36, ME, 13}));

    // Record 68 takes a buff off the player and 64 ends one the player maintains; both name the
    // agent and the buff id.
    server->Send(CharTestRecv(68, {ME, 12}));
    ASSERT_TRUE(server->SendAndWait(CharTestRecv(64, {ME, 13})));
    EXPECT_EQ(IconCodes(effects), (IconList{SkillCode(SK_HEX), SkillCode(SK_STANCE)}));
    EXPECT_EQ(IconCodes(upkeep), IconList{});
}
