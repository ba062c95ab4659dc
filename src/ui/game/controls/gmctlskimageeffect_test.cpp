/*
 * Exercises the overlays that lie on a skill image, first through their lookup functions and then
 * as live frames. The table tests call plain functions and need no frame. The fixture tests create
 * one control, send it messages, advance time by hand with Tick, and read back its quads, its
 * child's value or its notifications. Geometry is checked only after Update, which has to follow
 * the message that changed the control.
 */
#include "ui/game/controls/gmctlskimageeffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "ui/game/controls/gmctlskimage.h"

namespace {

constexpr uint32_t NONE = GM_CTL_SKILL_IMAGE_NONE;

// The cases pin both ends of each digit range: 49 gives image 0 and 57 gives 8, while 48, the
// zero, gives 9. The second range does the same with 96, 104 and 95. Codes just outside, such as
// 58 and 105, must give no image.
TEST(GmCtlSkillImageEffectTables, HotKeyGlyphsByKeyCode) {
    struct Case {
        uint32_t key, image;
    };
    const Case cases[] = {
        {48, 9}, {57, 8}, {95, 9}, {104, 8}, {32, 10}, {43, 21}, {44, NONE},  // 44 draws no label
        {49, 0}, {96, 0}, {100, 4}, {31, NONE}, {58, NONE}, {105, NONE}, {117, NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmCtlSkillHotKeyImage(c.key), c.image) << c.key;
}

TEST(GmCtlSkillImageEffectTables, RequirementIconsByValue) {
    const uint32_t provided[] = {3, 0, 1, 2, 4, 5, NONE};
    for (uint32_t v = 0; v <= 6; ++v)
        EXPECT_EQ(GmCtlSkillProvidedComboImage(v), provided[v]) << v;
    // The loop stops at 4 because 5 trips an assertion here, although the provided table accepts
    // it; 6 is the value for no requirement.
    const uint32_t required[] = {3, 0, 1, 2, 4};
    for (uint32_t v = 0; v < 5; ++v)
        EXPECT_EQ(GmCtlSkillRequiredComboImage(v), required[v]) << v;
    EXPECT_EQ(GmCtlSkillRequiredComboImage(6), NONE);
    const uint32_t weapons[] = {3, 0, 4, 2, 5, 7, 8, 6, 1, NONE};
    for (uint32_t v = 0; v <= 9; ++v)
        EXPECT_EQ(GmCtlSkillRequiredWeaponImage(v), weapons[v]) << v;
    // 9 is the largest legal value and means no weapon, so 10 is the first that must die.
    EXPECT_DEATH(GmCtlSkillRequiredWeaponImage(10), "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
    EXPECT_DEATH(GmCtlSkillRequiredComboImage(5), "requiredCombo");
}

// A 25-second flash blinks first at 4 seconds left, every 1/3 second while
// an eighth of the time left is longer, then ever faster down to 1/16.
TEST(GmCtlSkillImageEffectTables, FlashIntervalsShrinkAsTheTimerRunsOut) {
    float timer = std::min(25.0f, 4.0f);
    std::vector<float> intervals;
    // Ends only if each threshold lies below the timer it was computed from.
    while (timer > 0) {
        const float next = GmCtlSkillAdrenalineNextThreshold(timer);
        intervals.push_back(timer - next);
        timer = next;
    }
    // Also keeps the size() - 2 index below in range.
    ASSERT_GT(intervals.size(), 10u);
    // At 4 seconds an eighth is 0.5, longer than 1/3, so the first step is 1/3.
    EXPECT_NEAR(intervals.front(), 1.0f / 3, 1e-5f);
    for (size_t i = 1; i < intervals.size(); ++i)
        EXPECT_LE(intervals[i], intervals[i - 1] + 1e-6f) << i;
    // The last step may be cut short by reaching zero, so the floor is checked on the one before
    // it.
    EXPECT_NEAR(intervals[intervals.size() - 2], 1.0f / 16, 1e-5f);
    EXPECT_NEAR(GmCtlSkillAdrenalineNextThreshold(2), 2 - 0.25f, 1e-6f);  // timer / 8 below 1/3
}

class GmCtlSkillImageEffectTest : public CtlTest {
protected:
    static void Tick(float seconds) {
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    // The pair lives on the stack, so the receiver has to read it during the send.
    static void Floats(FrameId f, uint32_t msgId, float a, float b) {
        const float v[2] = {a, b};
        FrameSendMsg(f, msgId, v, nullptr);
    }
};

// The control is 64 high, so a fraction of 0.5 puts the split at y = 32. The y axis points up: the
// first quad is the part above the fill.
TEST_F(GmCtlSkillImageEffectTest, TheFillSplitsAtItsFractionAndAFlashOfZeroEmptiesItAtOnce) {
    const FrameId fill = Make(GmCtlSkillAdrenalineProc, 0, {0, 0, 64, 64});
    const float half = 0.5f;
    FrameSendMsg(fill, GM_CTL_SKILL_ADRENALINE_MSG_FRACTION, &half, nullptr);
    Update();
    std::vector<FrameRect> quads = Quads(fill, 0);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[0].y0, 32, 0.01f);  // above the fill, its first row stretched
    EXPECT_NEAR(quads[1].y1, 32, 0.01f);
    const float zero = 0;
    FrameSendMsg(fill, GM_CTL_SKILL_ADRENALINE_MSG_FLASH, &zero, nullptr);
    // The empty fill is checked after a tick has followed the flash message.
    Tick(0.01f);
    Update();
    quads = Quads(fill, 0);
    ASSERT_EQ(quads.size(), 1u);  // no fill left
    EXPECT_NEAR(quads[0].y0, 0, 0.01f);
    EXPECT_NEAR(quads[0].y1, 64, 0.01f);
}

TEST_F(GmCtlSkillImageEffectTest, TheCountdownStaysFullOnInfinityAndEmptyWithoutAMaximum) {
    const FrameId bar = Make(GmCtlSkillCountdownProc, 0, {0, 0, 64, 64});
    const FrameId inner = FrameGetChild(bar, 0);
    ASSERT_TRUE(inner);
    auto current = [inner] {
        uint32_t value = 0;
        FrameSendMsg(inner, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
        return value;
    };
    EXPECT_EQ(CtlProgressGetMax(inner), GM_CTL_SKILL_COUNTDOWN_RANGE);
    Floats(bar, GM_CTL_SKILL_COUNTDOWN_MSG_VALUE, std::numeric_limits<float>::infinity(), 10);
    EXPECT_EQ(current(), GM_CTL_SKILL_COUNTDOWN_RANGE);
    // Infinity less one second is still infinity, so the bar must not move.
    Tick(1);
    EXPECT_EQ(current(), GM_CTL_SKILL_COUNTDOWN_RANGE);  // and still
    Floats(bar, GM_CTL_SKILL_COUNTDOWN_MSG_VALUE, 5, 0);
    EXPECT_EQ(current(), 0u);
    for (const float maximum : {-4.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        Floats(bar, GM_CTL_SKILL_COUNTDOWN_MSG_VALUE, 5, maximum);  // bad times from the server: empty
        EXPECT_EQ(current(), 0u) << maximum;
    }
    // 2.5 of 10 is a quarter, and 2500 is a quarter of a range of 10000.
    Floats(bar, GM_CTL_SKILL_COUNTDOWN_MSG_VALUE, 2.5f, 10);
    EXPECT_EQ(current(), 2500u);
    Update();
    const FrameRect r = FrameGetFrameRect(inner);
    // 0.85 of 64 is 54.4, which leaves 4.8 on each side, or 0.075 of the width.
    EXPECT_NEAR(r.x1 - r.x0, 64 * 0.85f, 0.01f);  // centred, 0.85 of the width
    EXPECT_NEAR(r.x0, 64 * 0.075f, 0.01f);
}

// Each case brackets the end of the sweep: with 1 of 4 left it still runs at 0.9 seconds and has
// ended by 1.1.
TEST_F(GmCtlSkillImageEffectTest, TheSweepRunsForTheTimeLeftAndToleratesBadTimes) {
    struct Case {
        float left, total;
        float before, after;  // still running after `before` seconds, ended after `after` more
    };
    const Case cases[] = {
        {4, 4, 3.9f, 0.2f},  // left equal to the total: from elapsed 0
        {1, 4, 0.9f, 0.2f},
        {5, 2, 1.9f, 0.2f},  // more left than the total: from 0 over the total
        {1, -1, 0, 0.01f},   // a negative total ends at the first tick
        {1, std::nanf(""), 0, 0.01f},
    };
    for (const Case &c : cases) {
        const FrameId sweep = Make(GmCtlSkillRechargeProc, 0, {0, 0, 64, 64});
        Floats(sweep, GM_CTL_SKILL_RECHARGE_MSG_START, c.left, c.total);
        // Drops the codes sent so far, so that what is read below comes from the ticks.
        TakeCodes();
        // With before at 0 no tick is sent, which shows that a bad total does not end the sweep on
        // the start message itself.
        if (c.before > 0)
            Tick(c.before);
        EXPECT_TRUE(TakeCodes().empty()) << c.left << "/" << c.total;
        Tick(c.after);
        EXPECT_EQ(TakeCodes(), std::vector<int32_t>{FRAME_NOTIFY_EX}) << c.left << "/" << c.total;
        FrameDestroy(sweep);
    }
}

TEST_F(GmCtlSkillImageEffectTest, RequirementsAnswerTheirFailureAndDrawTheirIcons) {
    const FrameId req = Make(GmCtlSkillRequirementsProc, 0, {0, 0, 56, 56});
    // Starts at 7 so that an unanswered message would show.
    uint32_t failed = 7;
    FrameSendMsg(req, GM_CTL_SKILL_REQUIREMENTS_MSG_GET_FAILED, nullptr, &failed);
    EXPECT_EQ(failed, 1u);  // as created
    // The fields are provided combo, required combo, weapon and failed, in that order.
    const GmCtlSkillRequirements all{2, 1, 3, 1};
    uint32_t changed = 0;
    FrameSendMsg(req, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &all, &changed);
    EXPECT_EQ(changed, 1u);
    // Sending an equal record must report no change.
    FrameSendMsg(req, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &all, &changed);
    EXPECT_EQ(changed, 0u);
    Update();
    EXPECT_EQ(Quads(req, 0).size(), 1u);  // the failed mark
    const std::vector<FrameRect> icons = Quads(req, GM_CTL_SKILL_REQUIREMENTS_LAYER_ICONS);
    ASSERT_EQ(icons.size(), 3u);
    // 4/7 of 56 is 32, so the icon starts at 24.
    EXPECT_NEAR(icons[0].x0, 56 - 32, 0.01f);  // provided: top right, 4/7
    EXPECT_NEAR(icons[1].x1, 21, 0.01f);       // weapon: left edge, 3/8 wide
    // 8/7 of 56 is 64, so the icon hangs 8 below the control's bottom edge.
    EXPECT_NEAR(icons[1].y0, 56 - 64, 0.01f);  // 8/7 tall from the top
    EXPECT_NEAR(icons[2].x1, 32, 0.01f);       // required: top left, 4/7
    // 6 and 9 are the values for no combo and no weapon, and with nothing failed both layers must
    // be empty.
    const GmCtlSkillRequirements none{6, 6, 9, 0};
    FrameSendMsg(req, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &none, &changed);
    Update();
    EXPECT_TRUE(Quads(req, 0).empty());
    EXPECT_TRUE(Quads(req, GM_CTL_SKILL_REQUIREMENTS_LAYER_ICONS).empty());
    const GmCtlSkillRequirements bad{6, 6, 10, 0};
    EXPECT_DEATH(FrameSendMsg(req, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &bad, &changed), "requiredWeaponType");
}

}  // namespace
