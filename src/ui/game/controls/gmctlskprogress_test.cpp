/*
 * Drives the skill progress control and its flash frame with messages and checks rectangles, bar
 * counts, opacity and the notifications that reach the parent. The fixture supplies a one-skill
 * table and holds the skill image cache while a test runs. Expected positions are built from the
 * bar's measured preferred height, and time moves only when a test advances the content or timer
 * clock. Layout results are read after an update, since the control merely marks its layout as
 * stale.
 */
#include "ui/game/controls/gmctlskprogress.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/controls/gmctlskimage.h"

namespace {

constexpr uint32_t SKILL = 21;

class GmCtlSkillProgressTest : public CtlTest {
protected:
    // The skill must be in the table with a name and an icon file before a test sets it, as the
    // control looks up its name for the label.
    void SetUp() override {
        CtlTest::SetUp();
        table = std::make_unique<CTestSkillTable>();
        ConstSkill &s = table->Add(SKILL, 1);
        s.nameId = 6000;
        s.iconFileId = 265559;
        GmCtlSkillImageCacheAcquire();
    }
    // Takes things down in reverse: the frames go first, while the image cache and the skill table
    // they draw on still exist.
    void TearDown() override {
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        GmCtlSkillImageCacheRelease();
        table.reset();
        CtlTest::TearDown();
    }
    // Passes the value in the pointer itself, so it fits SET_SKILL and the start and end messages
    // but not RUN, which reads a float through the pointer.
    static void Msg(FrameId f, uint32_t msgId, uintptr_t value = 0) {
        FrameSendMsg(f, msgId, reinterpret_cast<const void *>(value), nullptr);
    }
    static FrameRect Rect(FrameId f, int32_t code) { return FrameGetFrameRect(FrameGetChild(f, code)); }
    // Turns screen coordinates into ones relative to the control's client area. A bar stacked
    // under the icon then has a negative y0.
    static FrameRect Local(FrameId f, int32_t code) {
        const FrameRect r = Rect(f, code), c = FrameGetClientRect(f);
        return {r.x0 - c.x0, r.y0 - c.y0, r.x1 - c.x0, r.y1 - c.y0};
    }
    std::unique_ptr<CTestSkillTable> table;
};

void ExpectRect(const FrameRect &got, const FrameRect &want, const std::string &what) {
    EXPECT_NEAR(got.x0, want.x0, 0.01f) << what;
    EXPECT_NEAR(got.y0, want.y0, 0.01f) << what;
    EXPECT_NEAR(got.x1, want.x1, 0.01f) << what;
    EXPECT_NEAR(got.y1, want.y1, 0.01f) << what;
}

// Covers both sides of the width ratio, both halves of the screen and the style without an icon.
TEST_F(GmCtlSkillProgressTest, WideControlsPutTheBarBesideTheIconOthersStackItUnderOrOver) {
    // A throwaway control measures the bar's preferred height, so the expected rectangles don't
    // depend on a fixed skin size. It must be above zero, or the stacked bars would be empty.
    const FrameId probe = Make(GmCtlSkillProgressProc, 0, {0, 0, 10, 10});
    const float ph = FrameGetPreferredSize(FrameGetChild(probe, GM_CTL_SKILL_PROGRESS_CHILD_BAR), 0, 0).h;
    FrameDestroy(probe);
    ASSERT_GT(ph, 0);
    struct Case {
        FrameRect rect;  // in the 800 x 600 parent; y up
        uint32_t styles;
        FrameRect icon, bar;  // relative to the control's client
    };
    // Worked through for the first case: the icon side is min(100, 50) = 50, so the bar runs from
    // x = 50 to 100 around y = 25. In the second, 60 / 50 is not above 1.2, so the bar is as wide
    // as the icon, 50 and not 60. In the third, the middle at y = 120 is below 300, half the
    // screen height.
    const Case cases[] = {
        // 2:1, upper half: the bar right of the icon, centred.
        {{0, 400, 100, 450}, 0, {0, 0, 50, 50}, {50, 25 - std::min(ph, 50.0f) / 2, 100, 25 + std::min(ph, 50.0f) / 2}},
        // Exactly 1.2 times as wide: stacked, the bar under the icon.
        {{0, 400, 60, 450}, 0, {0, 0, 50, 50}, {0, -ph, 50, 0}},
        // Stacked in the lower half of the screen: the bar over it.
        {{0, 100, 40, 140}, 0, {0, 0, 40, 40}, {0, 40, 40, 40 + ph}},
        // No icon: the bar takes the row.
        {{0, 400, 100, 420}, GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON, {0, 0, 0, 0},
         {0, 10 - std::min(ph, 20.0f) / 2, 100, 10 + std::min(ph, 20.0f) / 2}},
    };
    for (const Case &c : cases) {
        // The index of the case, taken from its address, names it in failure messages.
        const std::string what = std::to_string(&c - cases);
        const FrameId f = Make(GmCtlSkillProgressProc, c.styles, c.rect);
        Update();
        Update();  // the lower-half flag learnt on the first move lays out again
        EXPECT_EQ(FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON) != 0,
                  !(c.styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON))
            << what;
        if (!(c.styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON))
            ExpectRect(Local(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON), c.icon, what + " icon");
        ExpectRect(Local(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR), c.bar, what + " bar");
        FrameDestroy(f);
    }
    // The screen position decides, not the place in the parent: just under
    // the middle of the screen inside a panel that starts below it.
    const FrameId panel = Make(g_frameTestProcs[1], 0, {0, 250, 200, 350});
    // Local 10 to 40 in a panel starting at 250 is 260 to 290 on the screen; the middle, 275, is
    // below 300, so the bar sits over the 30 x 30 icon.
    const FrameId f = Make(GmCtlSkillProgressProc, 0, {0, 10, 30, 40}, 0, 0, panel);
    Update();
    Update();
    ExpectRect(Local(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR), {0, 30, 30, 30 + ph}, "in a panel");
}

// Follows one control through a run, a full start and a skill change, reading the results back
// from its children.
TEST_F(GmCtlSkillProgressTest, RunSetsTheBarToThousandthsAndTheSkillLabelsBarAndIcon) {
    const FrameId f = Make(GmCtlSkillProgressProc, 0, {0, 400, 100, 450});
    const FrameId bar = FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    // 0.25 s times 1000 units a second gives the maximum of 250.
    const float quarter = 0.25f;
    FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_RUN, &quarter, nullptr);
    EXPECT_EQ(CtlProgressGetMax(bar), 250u);
    // Starts at a value the bar should not report, so an unanswered message can't pass for the
    // expected 0.
    uint32_t current = 99;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 0u);
    const float odd = 1.0001f;  // rounds up
    FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_RUN, &odd, nullptr);
    EXPECT_EQ(CtlProgressGetMax(bar), 1001u);

    // Replaces the 1001 left by the last run with a count of 1 of 1.
    Msg(f, GM_CTL_SKILL_PROGRESS_MSG_START_FULL);
    EXPECT_EQ(CtlProgressGetMax(bar), 1u);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 1u);

    const FrameId icon = FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    // No skill has been set yet, so there is nothing for a tooltip to show.
    EXPECT_FALSE(FrameHasTooltip(icon));
    Msg(f, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, SKILL);
    uint32_t skill = 0;
    FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    EXPECT_EQ(skill, SKILL);
    EXPECT_TRUE(FrameHasTooltip(icon));
    Update();
    EXPECT_FALSE(Quads(icon, GM_CTL_SKILL_IMAGE_LAYER_ICON).empty());
    // The expected text is the assertion's message: a null out pointer stops the program instead
    // of being ignored.
    EXPECT_DEATH(FrameSendMsg(f, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, nullptr), "skillId");
}

TEST_F(GmCtlSkillProgressTest, FlashesCoverIconOrBarOnTheirLayersAndReplaceTheirPredecessors) {
    const FrameId f = Make(GmCtlSkillProgressProc, 0, {0, 400, 100, 450});
    Update();
    // Child codes 1, 2 and 3 are the flashes on the icon, on the bar and the glow; none exists
    // before the first start.
    for (int32_t code : {1, 2, 3})
        EXPECT_FALSE(FrameGetChild(f, code)) << code;
    Msg(f, GM_CTL_SKILL_PROGRESS_MSG_START);
    const FrameId first = FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_ICON);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_BAR));
    // END adds flashes 2 and 3 and leaves 1 alone. The second START then replaces 1, which makes
    // the id saved in first invalid.
    Msg(f, GM_CTL_SKILL_PROGRESS_MSG_END);
    Msg(f, GM_CTL_SKILL_PROGRESS_MSG_START);
    EXPECT_FALSE(FrameIsValid(first));
    // The new flashes have no rectangles until this update runs the layout. The icon flash and the
    // glow cover the icon, the other covers the bar.
    Update();
    const FrameRect icon = Rect(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON), bar = Rect(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    ExpectRect(Rect(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_ICON), icon, "flash 1");
    ExpectRect(Rect(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_BAR), bar, "flash 2");
    ExpectRect(Rect(f, GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW), icon, "flash 3");
    FrameContentUpdate(0.2f);  // under way: drawn
    Update();
    for (int32_t code : {1, 2, 3}) {
        const FrameId flash = FrameGetChild(f, code);
        EXPECT_FALSE(Quads(flash, GM_CTL_SKILL_PROGRESS_FLASH_LAYER).empty()) << code;
        // Passing 0 for both arguments changes no flag and returns the current ones; 0 shows that
        // a flash takes no mouse input from the icon or bar beneath it.
        EXPECT_EQ(FrameSetMouseFlags(flash, 0, 0), 0u) << code;
    }

    // Start and end together would create all three flashes on a control with an icon.
    const FrameId bare = Make(GmCtlSkillProgressProc, GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON, {0, 400, 100, 420});
    Msg(bare, GM_CTL_SKILL_PROGRESS_MSG_START);
    Msg(bare, GM_CTL_SKILL_PROGRESS_MSG_END);
    for (int32_t code : {1, 2, 3})
        EXPECT_FALSE(FrameGetChild(bare, code)) << code;
}

// Walks one flash along its timeline with a fade-in of 0.5 s and a peak of 0.5, once with a finite
// fade-out and once with an endless one.
TEST_F(GmCtlSkillProgressTest, FlashFadesInToItsPeakThenOutUnlessItsFadeOutIsEndless) {
    struct Case {
        float fadeOut;
        float after;  // opacity long after
    };
    const Case cases[] = {{1.0f, 0}, {std::numeric_limits<float>::infinity(), 0.5f}};
    for (const Case &c : cases) {
        const GmCtlSkProgressFlashCreate create{GM_CTL_SKILL_PROGRESS_ART_FLASH_ICON, 16, 16, {8, 4, 8, 4}, 0.5f,
                                                0.5f, c.fadeOut};
        const FrameId flash = Make(GmCtlSkProgressFlashProc, 0, {0, 0, 40, 40}, reinterpret_cast<uintptr_t>(&create));
        EXPECT_FLOAT_EQ(FrameGetOpacity(flash), 0) << c.fadeOut;
        // Halfway through the fade-in the opacity is half the peak, 0.25.
        FrameContentUpdate(0.25f);
        EXPECT_NEAR(FrameGetOpacity(flash), 0.25f, 0.01f) << c.fadeOut;
        FrameContentUpdate(0.25f);
        // Fires the timer set for the end of the fade-in. This clock is separate from the content
        // clock, so the fade-out has begun but the opacity still reads 0.5.
        FrameTimersAdvance(0.5f);
        EXPECT_NEAR(FrameGetOpacity(flash), 0.5f, 0.01f) << c.fadeOut;
        // Two halves make up the 1 s fade-out. With the infinite value no timer was set, so the
        // opacity stays at 0.5.
        FrameContentUpdate(0.5f);
        FrameContentUpdate(0.5f);
        EXPECT_NEAR(FrameGetOpacity(flash), c.after, 0.01f) << c.fadeOut;
        // A finished flash remains a valid frame, even at zero opacity, and has to be destroyed by
        // its owner.
        EXPECT_TRUE(FrameIsValid(flash));
        FrameDestroy(flash);
    }
    // Art id 0 is refused at create, before a record is made.
    const GmCtlSkProgressFlashCreate noArt{0, 16, 16, {8, 4, 8, 4}, 0.5f, 0.5f, 1};
    EXPECT_DEATH(Make(GmCtlSkProgressFlashProc, 0, {0, 0, 40, 40}, reinterpret_cast<uintptr_t>(&noArt)),
                 "artworkStaticFilename");
}

TEST_F(GmCtlSkillProgressTest, TheBarsEndAndAChildsClickReachTheParentAs6And7) {
    const FrameId f = Make(GmCtlSkillProgressProc, 0, {0, 400, 100, 450});
    const FrameId bar = FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    // Sent in the bar's name, so the control sees the bar's child code along with the done code;
    // both are needed for the 6.
    FrameNotifyParent(bar, CTL_PROGRESS_NOTIFY_DONE, 0, 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].childId, f);
    EXPECT_EQ(notices[0].code, 6);
    const FrameId icon = FrameGetChild(f, GM_CTL_SKILL_PROGRESS_CHILD_ICON);
    // Built by hand to give the click parameters of its own, 11 and 12, which must arrive
    // unchanged under the new code.
    const FrameMsgNotify click{icon, GM_CTL_SKILL_PROGRESS_CHILD_ICON, FRAME_NOTIFY_CLICK, 11, 12};
    Send(f, FRAME_MSG_CHILD_NOTIFY, &click);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].code, 7);
    EXPECT_EQ(notices[1].param1, 11);
    EXPECT_EQ(notices[1].param2, 12);
    // The icon's own notifications of 6 and up stay with the control.
    FrameNotifyParent(icon, 6, 0, 0);
    // Still two notices: passed on as it is, the icon's 6 would look like the end of the bar to
    // the parent.
    EXPECT_EQ(notices.size(), 2u);
}

}  // namespace
