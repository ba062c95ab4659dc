#include "ui/game/dialogs/gmdialogue.h"

#include <memory>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclitext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "ui/uiframequeue.h"

namespace {

constexpr uint32_t SPEAKER = 31;

// The queue and the context clock; timers and the clock move together.
// Texts wait for their strings until a test decodes them.
class GmDialogueTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 1000);
        played = std::make_unique<CSndTestPlays>();
        queue = FrameCreate(FrameGetRoot(), 0, 92, GmDialogueQueueProc, 0, u"NpcDialogue1");
        ASSERT_TRUE(queue);
    }
    void TearDown() override {
        FrameDestroy(queue);
        played.reset();
        TimeSetModeSystem();
        CtlTest::TearDown();
    }
    // A line of the given time, or of `chars` characters.
    FrameId Queue(int32_t code, uint32_t displayMs, size_t chars = 0) {
        const std::u16string header = TextEncodeId(300);
        const std::u16string line = TextEncodeId(301);
        const GmDialogueLine create{SPEAKER, header.c_str(), line.c_str(), displayMs};
        const FrameId item = UiFrameQueueAdd(queue, 0, code, GmDialogueProc, reinterpret_cast<uintptr_t>(&create));
        if (item && chars)
            Decoded(FrameGetChild(item, GM_DIALOGUE_CHILD_LINE), 0, std::u16string(chars, u'a').c_str());
        return item;
    }
    static void Advance(float seconds) {
        TimeAdvanceContext(uint32_t(seconds * 1000 + 0.5f));
        FrameTimersAdvance(seconds);
        FrameContentUpdate(seconds);
    }
    // The item keeps its turn until `seconds` from now, and gives it up then.
    static void ExpectShownFor(FrameId item, float seconds) {
        Advance(seconds - 0.05f);
        EXPECT_EQ(UiFrameQueueGetActive(), item);
        Advance(0.1f);
        EXPECT_NE(UiFrameQueueGetActive(), item);
    }
    // Plays of the line sound since the test began.
    size_t Sounds() {
        for (const uint32_t file : played->Take())
            sounds += file == 175322;
        return sounds;
    }

    FrameId queue = 0;
    std::unique_ptr<CSndTestPlays> played;
    size_t sounds = 0;
};

TEST_F(GmDialogueTest, ALineShowsByItsLengthOrFourSecondsWhileTheQueueIsBusy) {
    const struct {
        size_t chars;
        bool busy;
        float seconds;
    } cases[] = {
        {60, false, 6.5f},  // 1 + 0.075 * 60, then a second more
        {60, true, 4.0f},
        {20, false, 3.5f},
        {20, true, 3.5f},  // the busy limit only cuts longer lines
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.chars << (c.busy ? " busy" : ""));
        // A short line shows first so that the next one waits behind it.
        const FrameId first = Queue(1, 500);
        const FrameId item = Queue(2, 0, c.chars);
        ASSERT_TRUE(item);
        EXPECT_EQ(FrameGetOpacity(item), 0.0f);
        if (c.busy)
            Queue(3, 500);
        ExpectShownFor(first, 1.5f);
        ASSERT_EQ(UiFrameQueueGetActive(), item);
        ExpectShownFor(item, c.seconds);
        EXPECT_LT(FrameGetOpacity(item), 1.0f);  // fading out over the next second
        EXPECT_GT(FrameGetOpacity(item), 0.0f);
        Advance(GM_DIALOGUE_FADE_SECONDS);
        EXPECT_FALSE(FrameGetChild(queue, 2));  // gone once faded
        FrameDestroyChildren(queue);
    }
}

TEST_F(GmDialogueTest, ShowingPlaysTheSoundAndRaisesTheSpokenLineOnce) {
    FrameTestRecorder spoken({GM_DIALOGUE_MSG_SPOKEN}, sizeof(UiChatTextAgent));
    const FrameId item = Queue(1, 2000);
    ASSERT_TRUE(item);
    EXPECT_EQ(Sounds(), 1u);
    ASSERT_EQ(spoken.notices.size(), 1u);
    UiChatTextAgent said;
    memcpy(&said, spoken.notices[0].bytes.data(), sizeof said);
    EXPECT_EQ(said.value, GM_DIALOGUE_SPOKEN_CHANNEL);
    EXPECT_EQ(said.agent, SPEAKER);
    EXPECT_EQ(said.zero, 1u);  // the view skips its own
    Advance(GM_DIALOGUE_FADE_SECONDS);
    EXPECT_EQ(FrameGetOpacity(item), 1.0f);
    // A speaker without a composite: the panel has no portrait.
    EXPECT_FALSE(FrameGetChild(item, GM_DIALOGUE_CHILD_PORTRAIT));
    ExpectShownFor(item, 2.0f);  // the given 2 s plus a second, one of them gone
}

// A later line asks the shown one to make way: after 4 s it ends at once;
// before, it ends 4 s after it started.
TEST_F(GmDialogueTest, ALaterLineShortensTheShownOne) {
    for (const float at : {1.0f, 5.0f}) {
        SCOPED_TRACE(at);
        const FrameId item = Queue(1, 10000);
        ASSERT_EQ(UiFrameQueueGetActive(), item);
        Advance(at);
        const FrameId behind = Queue(2, 1000);
        if (at >= GM_DIALOGUE_BUSY_SECONDS)
            EXPECT_EQ(UiFrameQueueGetActive(), behind);
        else
            ExpectShownFor(item, GM_DIALOGUE_BUSY_SECONDS - at);
        EXPECT_EQ(UiFrameQueueGetActive(), behind);
        FrameDestroy(item);
        FrameDestroy(behind);
    }
}

TEST_F(GmDialogueTest, LaysOutThePortraitSideAndTheTextsBelowEachOther) {
    const FrameId item = Queue(1, 2000, 80);
    ASSERT_TRUE(item);
    const FrameId head = FrameGetChild(item, GM_DIALOGUE_CHILD_HEADER);
    const FrameId text = FrameGetChild(item, GM_DIALOGUE_CHILD_LINE);
    Decoded(head, 0, u"Guard");
    FrameSetRect(item, {0, 0}, {300, 200});
    Update();
    const FrameRect h = FrameGetFrameRect(head), l = FrameGetFrameRect(text);
    EXPECT_GT(h.y0, l.y0);  // the header on top
    EXPECT_EQ(h.x0, l.x0);
    const FrameSize want = FrameGetPreferredSize(item, 300, 1000);
    EXPECT_GT(want.h, 0);
}

}  // namespace
