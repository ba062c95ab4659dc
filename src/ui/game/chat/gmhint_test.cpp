/*
 * Drives the hint and its queue through the frame system, with time advanced and decoded texts fed
 * in by hand. GmHintTest opens hints under a parent that records their notify codes, while a
 * recorder frame collects the broadcast kinds in s_shown. FrameTimersAdvance moves the display
 * timers and FrameContentUpdate the fades, so a test must step both to follow a hint from showing
 * to destruction. The last test puts hints into GmHintQueueProc, which answers their question
 * about the turn.
 */
#include "ui/game/chat/gmhint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclirelay.h"
#include "char/cli/charcliskill.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "engine/text/textwriter.h"
#include "const/constskill.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/uiframequeue.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3, SKILL = 12;
const char16_t FORTY[] = u"0123456789012345678901234567890123456789";

// Kinds received by broadcast, in order. It outlives a single test, so SetUp clears it.
std::vector<uint32_t> s_shown;
int32_t ShownRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == GM_HINT_MSG_SHOWN)
        s_shown.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

class GmHintTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        GmCtlSkillImageCacheAcquire();
        m_log = LogQueueCreate(0);
        recorder = FrameCreate(0, 0, 0, ShownRecorderProc, 0, nullptr);
        FrameRegisterMsg(recorder, GM_HINT_MSG_SHOWN);
        s_shown.clear();
        coded = TextEncodeId(300);
    }
    // Undoes SetUp in reverse: the frames go before the log, the world and the image cache. A test
    // may have destroyed its hint already, hence the validity checks.
    void TearDown() override {
        if (hint && FrameIsValid(hint))
            FrameDestroy(hint);
        if (queue && FrameIsValid(queue))
            FrameDestroy(queue);
        FrameDestroy(recorder);
        LogQueueDestroy(m_log);
        world.reset();
        GmCtlSkillImageCacheRelease();
        CtlTest::TearDown();
    }
    // A hint in the recording parent, which never answers its "may I
    // show" question: the test shows it with the queue's message 70.
    void Open(uint32_t ms, uint32_t kind, uint32_t file = 0, FrameRect rect = {100, 100, 500, 200}) {
        // The record is a local, so the hint may read it only while it is being created; the coded
        // text lives on in the fixture.
        const UiHint record{0x10000000, coded.c_str(), file, ms, kind};
        hint = Make(GmHintProc, 0, rect, reinterpret_cast<uintptr_t>(&record));
        ASSERT_TRUE(hint);
    }
    // The player with the test's skill in one slot of the bar. The world
    // brings its own property context: texts no longer decode there.
    void SetBar(uint32_t slot) {
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        world->EnterControlled(ME, PLAYER);
        world->Skill(SKILL);
        // Only the chosen slot is filled. The zeros in the others are what the empty slot case
        // relies on.
        uint32_t skills[SKILL_BAR_SLOTS] = {}, copies[SKILL_BAR_SLOTS] = {};
        skills[slot] = SKILL;
        CharCliSkillbarSetBar(ME, SKILL_BAR_SLOTS, skills, SKILL_BAR_SLOTS, copies, 1);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(hint, code); }

    std::unique_ptr<CharCliTestWorld> world;
    HLogQueue m_log = nullptr;
    FrameId hint = 0, queue = 0, recorder = 0;
    std::u16string coded;
};

TEST_F(GmHintTest, AHintWithoutDisplayTimeStaysByItsTextAfterTheFadeIn) {
    // Without a text nor a time it never knows how long to stay: not shown.
    const UiHint bare{1, nullptr, 0, 0, GM_HINT_KIND_DEFAULT};
    hint = Make(GmHintProc, 0, {100, 100, 500, 200}, reinterpret_cast<uintptr_t>(&bare));
    Send(hint, GM_HINT_MSG_SHOW, nullptr);
    EXPECT_TRUE(s_shown.empty());
    EXPECT_FALSE(Child(GM_HINT_CHILD_TEXT));
    FrameDestroy(hint);

    // The decoded text sets the time and asks the queue for its turn.
    Open(0, GM_HINT_KIND_DEFAULT);
    EXPECT_TRUE(Codes().empty());
    Decoded(Child(GM_HINT_CHILD_TEXT), 0, FORTY);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_QUEUED_NOTIFY_IS_ACTIVE}));
    // The question went unanswered, so knowing the time starts neither the fade nor the broadcast.
    EXPECT_EQ(FrameGetOpacity(hint), 0.0f);
    EXPECT_TRUE(s_shown.empty());
    Send(hint, GM_HINT_MSG_SHOW, nullptr);
    EXPECT_EQ(s_shown, (std::vector<uint32_t>{GM_HINT_KIND_DEFAULT}));
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    EXPECT_EQ(FrameGetOpacity(hint), 1.0f);
    // 1 + 0.075 x 40 = 4 seconds after the 1-second fade-in.
    FrameTimersAdvance(4.9f);
    EXPECT_TRUE(Codes().empty());
    // Brings the total to 5.1 seconds, past the 5-second mark that the first step stopped short
    // of.
    FrameTimersAdvance(0.2f);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_QUEUED_NOTIFY_WITHDRAW}));
    // It fades out and goes.
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    // The fade has run its full length by now; the frame is expected to be gone only after this
    // extra update.
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(hint));
}

TEST_F(GmHintTest, AGivenDisplayTimeWinsAndHidingCancelsTheTimer) {
    Open(2500, GM_HINT_KIND_DEFAULT);
    Decoded(Child(GM_HINT_CHILD_TEXT), 0, FORTY);
    TakeCodes();
    Send(hint, GM_HINT_MSG_SHOW, nullptr);
    // The given 2.5 seconds and the 1-second fade-in make 3.5, which lies between 3.4 and 3.6. By
    // its 40 characters the hint would have stayed until 5.
    FrameTimersAdvance(3.4f);
    EXPECT_TRUE(Codes().empty());
    FrameTimersAdvance(0.2f);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_QUEUED_NOTIFY_WITHDRAW}));

    // Lets go of the first hint, whose fade-out is still running, before Open stores the second.
    hint = 0;
    Open(2500, GM_HINT_KIND_DEFAULT);
    Send(hint, GM_HINT_MSG_SHOW, nullptr);
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    // Starts at 1, so the 0 checked below must have been written by the hide message.
    int32_t hide = 1;
    Send(hint, GM_HINT_MSG_HIDE, nullptr, &hide);
    EXPECT_EQ(hide, 0);  // it hides itself by fading
    // Far past the 3.5 seconds at which a timer left running would have sent its withdraw code.
    FrameTimersAdvance(10);
    EXPECT_TRUE(Codes().empty());
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(hint));
}

TEST_F(GmHintTest, PicturesByKindAndAPictureThatCannotBeMadeLeavesTheText) {
    SetBar(2);
    struct Case {
        const char *what;
        uint32_t kind, file;
        int32_t picture;  // the child shown, -1 none
        float side;
    };
    // Kinds 8 and 9 name slots 2 and 3, of which SetBar filled only the first.
    const Case cases[] = {
        {"skill in slot 2", GM_HINT_KIND_SKILL_FIRST + 2, 0, GM_HINT_CHILD_SKILL, GM_HINT_SKILL_SIDE},
        {"empty slot", GM_HINT_KIND_SKILL_FIRST + 3, 0, -1, 0},
        {"skill kind ignores the file", GM_HINT_KIND_SKILL_FIRST + 3, 5, -1, 0},
        {"picture file", GM_HINT_KIND_DEFAULT, 5, GM_HINT_CHILD_PICTURE, GM_HINT_PICTURE_SIDE},
        {"file out of range", GM_HINT_KIND_DEFAULT, FILE_ID_MAX + 1, -1, 0},
        {"no file", GM_HINT_KIND_DEFAULT, 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open(1000, c.kind, c.file);
        Update();
        Update();
        // Checks both codes, so a picture of the wrong kind fails just as a missing one does.
        for (int32_t code : {GM_HINT_CHILD_PICTURE, GM_HINT_CHILD_SKILL})
            EXPECT_EQ(Child(code) != 0, code == c.picture);
        ASSERT_TRUE(Child(GM_HINT_CHILD_TEXT));
        const FrameRect text = FrameGetFrameRect(Child(GM_HINT_CHILD_TEXT));
        const FrameRect frame = FrameGetClientRect(hint);
        if (c.picture >= 0) {
            const FrameRect pic = FrameGetFrameRect(Child(c.picture));
            EXPECT_EQ(pic.x1 - pic.x0, c.side);
            EXPECT_EQ(pic.y1 - pic.y0, c.side);
            EXPECT_EQ(pic.x0, frame.x0);
            // The text starts 96 + 4 = 100 from the frame's edge beside a file picture and 64 + 4
            // = 68 beside a skill.
            EXPECT_EQ(text.x0, frame.x0 + c.side + GM_HINT_GAP);
        } else {
            EXPECT_EQ(text.x0, frame.x0);
        }
        FrameDestroy(hint);
    }
    // Only the file out of range may log here: the empty slot and file 0 end without a message.
    size_t logged = 0;
    for (const std::string &line : RtlTestLogTake(m_log))
        logged += line.find("Hint: picture file") != std::string::npos;
    EXPECT_EQ(logged, 1u);  // the file out of range
    hint = 0;
}

TEST_F(GmHintTest, AHintRightOfTheScreensMiddleShowsItsPictureOnTheRight) {
    SetBar(0);
    const float middle = FrameGetRootSize().w / 2;
    struct Case {
        float x;
        bool left;
    };
    // With a width of 300 the centres lie at middle - 150, middle + 50 and middle + 160. The
    // second case shows that the centre decides and not the left edge.
    for (const Case c : {Case{middle - 300, true}, Case{middle - 100, false}, Case{middle + 10, false}}) {
        Open(1000, GM_HINT_KIND_SKILL_FIRST, 0, {c.x, 100, c.x + 300, 200});
        Update();
        // The first update can flip the side through OnPlacementChange; the second lays the frame
        // out again with the new side.
        Update();
        const FrameRect pic = FrameGetFrameRect(Child(GM_HINT_CHILD_SKILL));
        const FrameRect text = FrameGetFrameRect(Child(GM_HINT_CHILD_TEXT));
        const FrameRect frame = FrameGetClientRect(hint);
        if (c.left) {
            EXPECT_EQ(pic.x0, frame.x0) << c.x;
            EXPECT_GT(text.x0, pic.x1) << c.x;
        } else {
            EXPECT_EQ(pic.x1, frame.x1) << c.x;
            EXPECT_LT(text.x1, pic.x0) << c.x;
        }
        // Both sides measure the same: picture, gap and text.
        const FrameSize size = FrameGetPreferredSize(hint, 400, 400);
        EXPECT_GE(size.w, GM_HINT_SKILL_SIDE + GM_HINT_GAP) << c.x;
        EXPECT_GE(size.h, GM_HINT_SKILL_SIDE) << c.x;
        FrameDestroy(hint);
    }
    hint = 0;
}

// In the game view's queue: a hint shows when its text is known and its
// turn has come; the next one follows when it withdraws.
TEST_F(GmHintTest, TheQueueShowsHintsOneAfterAnother) {
    queue = FrameCreate(parent, 0, 95, GmHintQueueProc, 0, u"Hint");
    ASSERT_TRUE(queue);
    const UiHint first{1, coded.c_str(), 0, 0, GM_HINT_KIND_DEFAULT};
    const UiHint second{2, coded.c_str(), 0, 1000, 15};
    for (const UiHint *h : {&first, &second}) {
        // The hint id doubles as the child code, by which the lookups and the remove message below
        // find each hint.
        const UiPlacementChildCreate item{0, int32_t(h->hintId), GmHintProc, reinterpret_cast<uintptr_t>(h)};
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &item, nullptr);
    }
    const FrameId a = FrameGetChild(queue, 1), b = FrameGetChild(queue, 2);
    ASSERT_TRUE(a && b);
    // Having the turn is not the same as being shown: the first hint is active as soon as it is
    // queued.
    EXPECT_EQ(UiFrameQueueGetActive(), a);
    EXPECT_TRUE(s_shown.empty());  // its time is not known yet
    // Ten characters give 1 + 0.075 x 10 = 1.75 seconds. Here the queue says yes, so the hint
    // shows from within its text notification.
    Decoded(FrameGetChild(a, GM_HINT_CHILD_TEXT), 0, u"0123456789");
    EXPECT_EQ(s_shown, (std::vector<uint32_t>{GM_HINT_KIND_DEFAULT}));
    // Fade-in and stay, plus a little to pass the timer. The withdraw hands the turn to the second
    // hint, whose 1000 ms are known from creation, so it shows without any decoded text.
    FrameTimersAdvance(GM_HINT_FADE_SECONDS + 1.75f + 0.01f);
    EXPECT_EQ(UiFrameQueueGetActive(), b);
    EXPECT_EQ(s_shown, (std::vector<uint32_t>{GM_HINT_KIND_DEFAULT, 15}));
    // Removing the shown hint through the queue fades it out.
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, FrameMsgFromValue(2), nullptr);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    FrameContentUpdate(GM_HINT_FADE_SECONDS);
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(b));
}

}  // namespace
