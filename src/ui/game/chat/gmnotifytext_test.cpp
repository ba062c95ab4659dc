#include "ui/game/chat/gmnotifytext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/text/textapi.h"
#include "ui/uiframequeue.h"

namespace {

constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"

// The queue on the frame clock; texts wait for their strings until a test
// decodes them.
class GmNotifyTextTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        queue = FrameCreate(FrameGetRoot(), 0, 96, GmNotifyTextQueueProc, 0, u"NotifyText");
        ASSERT_TRUE(queue);
    }
    void TearDown() override {
        FrameDestroy(queue);
        CtlTest::TearDown();
    }
    // A notice of `chars` characters, decoded at once when given (else when
    // the text system answers, or a test calls Decode).
    FrameId Queue(int32_t code, size_t chars) {
        const std::u16string plain(chars, u'a');
        const std::u16string coded = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR1, plain.c_str(), TEXT_PARAM_NONE);
        const char16_t *record = coded.c_str();
        const FrameId item = UiFrameQueueAdd(queue, 0, code, GmNotifyTextProc, reinterpret_cast<uintptr_t>(&record));
        if (item && chars)
            Decode(item, chars);
        return item;
    }
    static void Decode(FrameId item, size_t chars) {
        Decoded(FrameGetChild(item, GM_NOTIFY_TEXT_CHILD_TEXT), 0, std::u16string(chars, u'a').c_str());
    }
    // The frame clock in steps of 10 ms: timers, then fades (a faded frame
    // goes on the step after its fade ends).
    static void Advance(float seconds) {
        for (float left = seconds; left > 1e-6f; left -= 0.01f) {
            const float dt = left < 0.01f ? left : 0.01f;
            FrameTimersAdvance(dt);
            FrameContentUpdate(dt);
        }
        FrameContentUpdate(0);
    }
    // The item keeps its turn until `seconds` from now, and gives it up then.
    static void ExpectShownFor(FrameId item, float seconds) {
        Advance(seconds - 0.05f);
        EXPECT_EQ(UiFrameQueueGetActive(), item);
        Advance(0.1f);
        EXPECT_NE(UiFrameQueueGetActive(), item);
    }

    FrameId queue = 0;
};

TEST_F(GmNotifyTextTest, ANoticeShowsForItsReadingTimePlusTheFadeInAndAtLeastFourSeconds) {
    const struct {
        size_t chars;
        float seconds;
    } cases[] = {
        {20, 4.0f},  // 1 + 1.5 + 1 = 3.5, raised to 4
        {60, 6.5f},  // 1 + 4.5 + 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chars);
        const FrameId item = Queue(1, c.chars);
        ASSERT_TRUE(item);
        EXPECT_EQ(FrameGetOpacity(item), 0.0f);
        EXPECT_EQ(FrameSetMouseFlags(item, 0, 0), 0u);  // no mouse input
        ASSERT_EQ(UiFrameQueueGetActive(), item);
        ExpectShownFor(item, c.seconds);
        EXPECT_GT(FrameGetOpacity(item), 0.0f);  // fading out over the next second
        Advance(GM_NOTIFY_TEXT_FADE_SECONDS);
        EXPECT_FALSE(FrameGetChild(queue, 1));
    }
}

TEST_F(GmNotifyTextTest, ALaterNoticeWaitsForTheShownOne) {
    const FrameId first = Queue(1, 20), second = Queue(2, 20);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(UiFrameQueueGetActive(), first);
    EXPECT_EQ(FrameGetOpacity(second), 0.0f);
    ExpectShownFor(first, 4.0f);
    EXPECT_EQ(UiFrameQueueGetActive(), second);
    ExpectShownFor(second, 3.95f);  // it started as the first ended
}

TEST_F(GmNotifyTextTest, ARepeatedStartLengthensTheTimeByAnotherSecond) {
    const FrameId item = Queue(1, 60);
    ASSERT_EQ(UiFrameQueueGetActive(), item);
    Advance(2);
    FrameSendMsg(item, UI_QUEUED_MSG_ACTIVATED, nullptr, nullptr);
    ExpectShownFor(item, 7.5f);  // 6.5 + 1 from the second start
}

TEST_F(GmNotifyTextTest, TheQueueTakingItDownFadesItOutAtOnce) {
    const FrameId item = Queue(1, 20);
    Advance(1);
    int32_t hide = 1;
    FrameSendMsg(item, UI_QUEUED_MSG_REMOVING, nullptr, &hide);
    EXPECT_EQ(hide, 0);
    Advance(GM_NOTIFY_TEXT_FADE_SECONDS + 0.01f);
    EXPECT_FALSE(FrameGetChild(queue, 1));
}

TEST_F(GmNotifyTextTest, ANoticeWithoutTextIsDroppedAndLogged) {
    const HLogQueue log = LogQueueCreate(0);
    const char16_t *empty = u"";
    for (const void *record : {static_cast<const void *>(&empty), static_cast<const void *>(nullptr)}) {
        const FrameId item =
            UiFrameQueueAdd(queue, 0, 5, GmNotifyTextProc, reinterpret_cast<uintptr_t>(record));
        Advance(0.01f);
        EXPECT_FALSE(item && FrameIsValid(item) && FrameGetChild(queue, 5));
    }
    const std::vector<std::string> lines = RtlTestLogTake(log);
    EXPECT_EQ(lines.size(), 2u);
    LogQueueDestroy(log);
    // The queue still shows the next notice.
    const FrameId next = Queue(1, 20);
    EXPECT_EQ(UiFrameQueueGetActive(), next);
}

}  // namespace
