/*
 * Steps the frame timers by hand and checks the texts the countdown box is given, its notice to
 * the parent and its closing. The box runs under a recording test class that logs each text
 * message, and the expected texts are built with the same encoding the box uses. That class is
 * shared state, so it is set up before and reset after each test.
 */
#include "ui/loading/uitimeoutbox.h"

#include <string>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/textapi.h"

namespace {

constexpr float STEP = 1.0f / 64;  // a frame's time, exact in binary

class UiTimeoutBoxTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // A recording class over the box sees every text it is given.
        FrameTestGetClass(3).base = UiTimeoutBoxProc;
        FrameTestGetClass(3).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == DLG_MSG_MSG_SET_TEXT)
                texts.push_back(TextWords(static_cast<const char16_t *>(msg)));
            // Passing the message on lets the box handle it as well as having it logged.
            return FRAME_TEST_PASS;
        };
    }
    void TearDown() override {
        FrameTestGetClass(3) = FrameTestClass{};
        CtlTest::TearDown();
    }
    FrameId Box(uint32_t seconds) {
        // Held in the fixture because the box is created from its address and Left encodes the
        // same text again.
        kept = TextWords(TextEncodeId(4321));
        const FrameId f = Make(g_frameTestProcs[3], 0, {100, 100, 500, 300}, reinterpret_cast<uintptr_t>(kept.data()));
        UiTimeoutBoxStart(f, seconds);
        return f;
    }
    std::vector<char16_t> Left(uint32_t seconds) const {
        return TextWords(
            TextEncode(UI_TIMEOUT_BOX_TEXT, TEXT_PARAM_CODED1, kept.data(), TEXT_PARAM_NUM1, seconds, TEXT_PARAM_NONE));
    }
    static void Run(float seconds) {
        // STEP adds up without rounding error, so the number of steps is exact: Run(10 - STEP)
        // makes 639.
        for (float done = 0; done < seconds; done += STEP)
            FrameTimersAdvance(STEP);
    }

    std::vector<std::vector<char16_t>> texts;
    std::vector<char16_t> kept;
};

TEST_F(UiTimeoutBoxTest, CountsDownFromTenAndClosesAfterTenSeconds) {
    const FrameId f = Box(10);
    EXPECT_TRUE(FrameTestStyles(f, UI_TIMEOUT_BOX_STYLES) == UI_TIMEOUT_BOX_STYLES);
    EXPECT_TRUE(FrameGetChild(f, DLG_MSG_CODE_BTN_4));
    EXPECT_TRUE(FrameGetChild(f, DLG_MSG_CODE_BTN_6));
    // Drops the plain text shown on creation, leaving just the countdown's texts to compare.
    texts.clear();
    // This step shows 10 at once. The 639 that follow complete ten seconds and bring 9 down to 1;
    // the next tick falls one step later and shows 0.
    FrameTimersAdvance(STEP);
    Run(10 - STEP);
    std::vector<std::vector<char16_t>> counted;
    for (uint32_t s = 10; s >= 1; --s)
        counted.push_back(Left(s));
    EXPECT_EQ(texts, counted);
    EXPECT_TRUE(Codes().empty());
    ASSERT_TRUE(FrameIsValid(f));
    FrameTimersAdvance(STEP);
    EXPECT_EQ(texts.back(), Left(0));
    EXPECT_EQ(Codes(), std::vector<int32_t>{UI_TIMEOUT_BOX_NOTIFY_DONE});
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(UiTimeoutBoxTest, ASlowFrameCountsDownByItsSeconds) {
    const FrameId f = Box(10);
    FrameTimersAdvance(STEP);
    texts.clear();
    // A single tick takes off all three seconds, 10 - 3 = 7, so 9 and 8 are not shown.
    FrameTimersAdvance(3);
    EXPECT_EQ(texts, std::vector<std::vector<char16_t>>{Left(7)});
    // A frame longer than what is left ends the count at once.
    FrameTimersAdvance(60);
    EXPECT_EQ(texts.back(), Left(0));
    EXPECT_EQ(Codes(), std::vector<int32_t>{UI_TIMEOUT_BOX_NOTIFY_DONE});
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(UiTimeoutBoxTest, AParentThatClosesTheBoxOnTheNoticeIsNoFault) {
    // The parent destroys the box from inside the notice, so OnTimer has to find the frame gone
    // and skip its own FrameDestroy.
    FrameTestGetClass(0).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && notify->notifyCode == UI_TIMEOUT_BOX_NOTIFY_DONE)
            FrameDestroy(notify->childId);
        return FRAME_TEST_PASS;
    };
    // With 0 seconds the first tick already finds nothing left and sends the notice.
    const FrameId f = Box(0);
    FrameTimersAdvance(STEP);
    EXPECT_FALSE(FrameIsValid(f));
    // The fixture's own TearDown code resets class 3, so the hook on class 0 is taken off here.
    FrameTestGetClass(0).hook = nullptr;
}

}  // namespace
