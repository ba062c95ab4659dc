/*
 * Runs blurbs through a real frame queue and checks when they show, wait, leave or are refused.
 * The fixture builds the queue, the skill image cache and a character world; Unlock adds a blurb,
 * Describe delivers its decoded text and Advance moves the frame clock by hand, so no test waits
 * for real time. Times are checked from both sides by ExpectShownFor.
 */
#include "ui/game/chat/gmunlockblurb.h"

#include "ui/uimissionimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "comm/commcli.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "const/constskill.h"
#include "const/testsupport/constskilltable.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "main/testsupport/nbrecord.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/uiframequeue.h"

namespace {

constexpr uint32_t HERO = 2;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"

class GmUnlockBlurbTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        PrefInitialize();
        GmCtlSkillImageCacheAcquire();
        NbRecordsClear();
        queue = FrameCreate(FrameGetRoot(), 0, 97, UiFrameQueueProc, 1, u"UnlockBlurb");
        ASSERT_TRUE(queue);
    }
    // The queue goes first, so blurbs still in it are torn down while the image cache and the
    // world exist.
    void TearDown() override {
        FrameDestroy(queue);
        GmCtlSkillImageCacheRelease();
        world.reset();
        CtlTest::TearDown();
    }
    // param lives only for this call. That is enough, because the blurb reads it while it is being
    // created.
    FrameId Unlock(int32_t code, uint32_t kind, const void *data) {
        const GmUnlockBlurbParam param{kind, data};
        return UiFrameQueueAdd(queue, 0, code, GmUnlockBlurbProc, reinterpret_cast<uintptr_t>(&param));
    }
    // Coded text that decodes to the given number of characters, so a test can choose the reading
    // time.
    static std::u16string Literal(size_t chars) {
        const std::u16string plain(chars, u'd');
        return TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, plain.c_str(), TEXT_PARAM_NONE);
    }
    // Delivers the decoded description by hand. If the blurb already has its text, its reading
    // time is set and it ignores this one, so the call does no harm either way.
    static void Describe(FrameId blurb, size_t chars) {
        Decoded(FrameGetChild(blurb, GM_UNLOCK_CHILD_DESCRIPTION), 0, std::u16string(chars, u'd').c_str());
    }
    // The frame clock in steps of 10 ms: timers, then fades (a faded frame
    // goes on the step after its fade ends).
    static void Advance(float seconds) {
        // The last step is cut to what is left: 0.025 runs as 0.01, 0.01 and 0.005. The small
        // bound keeps a rounding remainder from adding a step.
        for (float left = seconds; left > 1e-6f; left -= 0.01f) {
            const float dt = left < 0.01f ? left : 0.01f;
            FrameTimersAdvance(dt);
            FrameContentUpdate(dt);
        }
        // Gives a fade that ended in the last step the further step it needs to remove its frame.
        FrameContentUpdate(0);
    }
    // The blurb keeps its turn until `seconds` from now, and gives it up then.
    static void ExpectShownFor(FrameId blurb, float seconds) {
        // For 7 seconds the blurb must still be active at 6.95 and no longer at 7.05. The margin
        // absorbs the 10 ms steps and their rounding.
        Advance(seconds - 0.05f);
        EXPECT_EQ(UiFrameQueueGetActive(), blurb);
        Advance(0.1f);
        EXPECT_NE(UiFrameQueueGetActive(), blurb);
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId queue = 0;
    const std::u16string name = TextEncodeId(300);
};

TEST_F(GmUnlockBlurbTest, ABlurbShowsForItsReadingTimeAndAtLeastSixSeconds) {
    const struct {
        size_t chars;
        float seconds;
    } cases[] = {
        {40, 6.0f + 1},  // 1 + 3 = 4, raised to 6, after the second of fade-in
        {60, 6.0f + 1},  // 1 + 4.5, raised to 6
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chars);
        // Decoded now or later, the description has c.chars characters.
        const std::u16string text = Literal(c.chars);
        const GmUnlockItem item{0, name.c_str(), text.c_str(), 0};
        const FrameId blurb = Unlock(1, GM_UNLOCK_ITEM, &item);
        ASSERT_TRUE(blurb);
        EXPECT_EQ(FrameGetUserData(FrameGetChild(blurb, GM_UNLOCK_CHILD_NAME)), int32_t(GM_UNLOCK_ITEM));
        // Holds even if the blurb has already started, since a fade moves only when the clock is
        // advanced.
        EXPECT_EQ(FrameGetOpacity(blurb), 0.0f);
        Describe(blurb, c.chars);
        ASSERT_EQ(UiFrameQueueGetActive(), blurb);
        ExpectShownFor(blurb, c.seconds);
        // The fade-out follows the turn and then destroys the frame. It must be gone before the
        // next case, which uses the same child code 1.
        Advance(GM_UNLOCK_FADE_SECONDS);
        EXPECT_FALSE(FrameIsValid(blurb));
    }
}

TEST_F(GmUnlockBlurbTest, AnItemWithoutDescriptionShowsSixSecondsWithoutWaitingForText) {
    const std::u16string name = TextEncodeId(300);
    // Null and empty both mean that there is no description.
    for (const char16_t *description : {static_cast<const char16_t *>(nullptr), u""}) {
        const GmUnlockItem item{0, name.c_str(), description, 0};
        const FrameId blurb = Unlock(2, GM_UNLOCK_ITEM, &item);
        ASSERT_TRUE(blurb);
        EXPECT_FALSE(FrameGetChild(blurb, GM_UNLOCK_CHILD_DESCRIPTION));
        // Picture file 0 loads nothing, but the empty image frame is made all the same.
        EXPECT_TRUE(FrameGetChild(blurb, GM_UNLOCK_CHILD_IMAGE));
        ASSERT_EQ(UiFrameQueueGetActive(), blurb);
        // No Describe before this: the 6 seconds were set while the blurb was built.
        ExpectShownFor(blurb, 6.0f + 1);
        Advance(GM_UNLOCK_FADE_SECONDS);
    }
}

TEST_F(GmUnlockBlurbTest, TheSecondUnlockWaitsAndTheChatLineComesWhenEachShows) {
    FrameTestRecorder chat({UI_MSG_CHAT_POST});
    const std::u16string one = Literal(10), two = Literal(10);
    const GmUnlockItem a{0, name.c_str(), one.c_str(), 0}, b{0, name.c_str(), two.c_str(), 0};
    const FrameId first = Unlock(1, GM_UNLOCK_ITEM, &a);
    ASSERT_TRUE(first);
    Describe(first, 10);  // in case its text waits
    ASSERT_EQ(UiFrameQueueGetActive(), first);
    EXPECT_EQ(chat.notices.size(), 1u);
    const FrameId second = Unlock(2, GM_UNLOCK_ITEM, &b);
    ASSERT_TRUE(second);
    // The second blurb now knows its reading time but has no turn, so it may neither fade in nor
    // post.
    Describe(second, 10);
    EXPECT_EQ(chat.notices.size(), 1u);  // queued, not started
    EXPECT_EQ(FrameGetOpacity(second), 0.0f);
    ExpectShownFor(first, 7.0f);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
    // The second line comes with the activation, which finds the reading time already set.
    EXPECT_EQ(chat.notices.size(), 2u);
}

TEST_F(GmUnlockBlurbTest, SkillsAndMissionsShowTheirPictures) {
    CTestSkillTable skills;
    const uint32_t skillId = 12;
    skills.Add(skillId, 1).nameId = 310;
    // The table covers all MISSIONS entries, as any id below that passes the range check. The
    // untouched entries have name 0 and count as unknown.
    std::vector<ConstMission> missions(MISSIONS, ConstMission{});
    const uint32_t mission = 30;
    missions[mission].nameId = 311;
    ConstMissionUseTable(missions.data());
    const FrameId skill = Unlock(1, GM_UNLOCK_SKILL, &skillId);
    const FrameId map = Unlock(2, GM_UNLOCK_MISSION, &mission);
    ASSERT_TRUE(skill && map);
    EXPECT_TRUE(FrameGetChild(skill, GM_UNLOCK_CHILD_SKILL));
    EXPECT_EQ(FrameGetUserData(FrameGetChild(skill, GM_UNLOCK_CHILD_NAME)), int32_t(GM_UNLOCK_SKILL));
    // The mission's picture, without a caption.
    const FrameId thumb = FrameGetChild(map, GM_UNLOCK_CHILD_MISSION);
    ASSERT_TRUE(thumb);
    EXPECT_TRUE(FrameHasClass(thumb, UiMapThumbProc));
    EXPECT_TRUE(FrameGetChild(thumb, UI_MISSION_IMAGE_CHILD_IMAGE));
    EXPECT_FALSE(FrameGetChild(thumb, UI_MISSION_IMAGE_CHILD_CAPTION));
    // The frames go before the tables they were built from. The mission table is a local vector,
    // so it is also unhooked before it dies.
    FrameDestroy(skill);
    FrameDestroy(map);
    ConstMissionUseTable(nullptr);
}

TEST_F(GmUnlockBlurbTest, AClickDismissesItAndTheNextOneShows) {
    // The model files need not exist for this test, because the doll frame is made before the
    // model is loaded.
    const GmUnlockHero record{HERO, 0, 5, 6};
    const std::u16string text = Literal(10);
    const GmUnlockItem item{0, name.c_str(), text.c_str(), 0};
    const FrameId first = Unlock(1, GM_UNLOCK_HERO, &record);
    ASSERT_TRUE(first);
    EXPECT_TRUE(FrameGetChild(first, GM_UNLOCK_CHILD_DOLL));
    Describe(first, 10);
    ASSERT_EQ(UiFrameQueueGetActive(), first);
    const FrameId second = Unlock(2, GM_UNLOCK_ITEM, &item);
    Describe(second, 10);
    // The frame must be gone right after the click, with no clock step in between: a click skips
    // the fade.
    Mouse(first, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, first, 0, 1);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(UiFrameQueueGetActive(), second);
}

TEST_F(GmUnlockBlurbTest, UnlocksNamingNothingKnownAreDropped) {
    // MISSIONS itself is the first id past the end, the tightest case for the range check.
    const uint32_t badSkill = 0xFFFF, badMission = MISSIONS;
    const GmUnlockHero badHero{1000, 0, 0, 0};
    const GmUnlockItem noName{0, nullptr, nullptr, 0};
    Unlock(1, GM_UNLOCK_SKILL, &badSkill);
    Unlock(2, GM_UNLOCK_MISSION, &badMission);
    Unlock(3, GM_UNLOCK_HERO, &badHero);
    Unlock(4, GM_UNLOCK_ITEM, &noName);
    // Kind 9 is refused before the data is looked at, whatever the data holds.
    Unlock(5, 9, &badSkill);
    // A dropped blurb leaves through a fade of length 0, so it takes a clock step to disappear.
    Advance(0.01f);
    for (int32_t code = 1; code <= 5; ++code)
        EXPECT_FALSE(FrameGetChild(queue, code)) << code;
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

}  // namespace
