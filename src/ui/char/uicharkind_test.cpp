/*
 * Drives the character-kind page from outside, with a real page frame on a D3D9 device whose
 * clocks are fixed. Each test gets a fresh page from SetUp. Button clicks and carousel choices are
 * faked as child notifications, and the results are read from the notices the page sends its
 * parent, or from the carousel object itself. SetUp opens the test archive before the base fixture
 * and the device, and TearDown closes it last.
 */
#include "ui/char/uicharkind.h"

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "ui/uicardselect.h"

namespace {

class CharKindTest : public CtlTest {
protected:
    void SetUp() override {
        files.Open("kscharkind");
        CtlTest::SetUp();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        GrDeviceSetClock([] { return uint64_t(1); });
        GrPerfSetClock([] { return uint32_t(1); });
        TimeSetContext(1, 1);
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(device, nullptr);
        page = Make(UiCtlInstanceProc<CCharCreatePvpPvm>, FRAME_STYLE_FILL_PARENT, {0, 0, 800, 600}, 0, 2);
        ASSERT_TRUE(page);
        Update();
        // Notices from the page's creation are dropped here, so each test compares just what its
        // own actions cause.
        TakeNotices();
    }
    void TearDown() override {
        // The page goes while the device and the archive still exist; a test may already have
        // destroyed it.
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        CtlTest::TearDown();
        ExeFileTaskDrain();
        GrDeviceDestroy(device);
        GrDeviceSetClock(nullptr);
        GrPerfSetClock(nullptr);
        files.Close();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    CUiCardSelect *Cards() const {
        Frame *frame = FrameFind(Child(CHAR_KIND_CHILD_CARDS));
        for (uint32_t i = 0; frame && i < frame->msg.m_classes.Count(); ++i) {
            const FrameClassSlot &slot = frame->msg.m_classes[i];
            // The slot's param holds a CUiCtlInstance pointer, so the cast passes through that
            // base before going down to CUiCardSelect. Without a matching class the result is
            // null.
            if (slot.proc == UiCardSelectProc && slot.param)
                return static_cast<CUiCardSelect *>(reinterpret_cast<CUiCtlInstance *>(slot.param));
        }
        return nullptr;
    }
    void Click(int32_t code) { FrameNotifyParent(Child(code), CTLBTN_NOTIFY_CLICK, 0, 0); }
    // The carousel's choice: value 1 for a double click.
    void Chosen(uint32_t index, intptr_t value) {
        // The selection is set before the parent is notified, so a later Next finds the new card
        // already selected.
        FrameSendMsg(Child(CHAR_KIND_CHILD_CARDS), CARD_SELECT_MSG_SET_SELECTED, FrameMsgFromValue(int32_t(index)),
                     nullptr);
        FrameNotifyParent(Child(CHAR_KIND_CHILD_CARDS), CARD_SELECT_NOTIFY_SELECT, value, intptr_t(index));
    }

    HGrDevice device = nullptr;
    CRtlTestArchive files;
    FrameId page = 0;
};

TEST_F(CharKindTest, PageHoldsTitleButtonsAndTwoEnabledCardsWithTheFirstSelected) {
    EXPECT_TRUE(Child(CHAR_KIND_CHILD_TITLE));
    EXPECT_TRUE(Child(CHAR_KIND_CHILD_BACK));
    EXPECT_TRUE(Child(CHAR_KIND_CHILD_NEXT));
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->m_cards.Count(), CHAR_KIND_COUNT);
    for (uint32_t i = 0; i < CHAR_KIND_COUNT; ++i)
        EXPECT_TRUE(cards->m_cards[i]->flags & CARD_FLAG_ENABLED) << i;
    EXPECT_EQ(cards->m_selected, 0);
    EXPECT_EQ(cards->m_params.visibleCards, 4u);
}

TEST_F(CharKindTest, NextWithoutTouchingTheCardsConfirmsKindZero) {
    Click(CHAR_KIND_CHILD_NEXT);
    EXPECT_EQ(TakeNotices(), (Notices{{CHAR_KIND_NOTIFY_CHOSEN, 0}}));
}

TEST_F(CharKindTest, SingleClickSelectsAndDoubleClickConfirms) {
    Chosen(CHAR_KIND_PVP, 0);
    EXPECT_TRUE(TakeNotices().empty());
    Click(CHAR_KIND_CHILD_NEXT);
    EXPECT_EQ(TakeNotices(), (Notices{{CHAR_KIND_NOTIFY_CHOSEN, 1}}));
    Chosen(CHAR_KIND_PVM, 1);
    EXPECT_EQ(TakeNotices(), (Notices{{CHAR_KIND_NOTIFY_CHOSEN, 0}}));
}

TEST_F(CharKindTest, BackLeavesThePageDisabled) {
    Click(CHAR_KIND_CHILD_BACK);
    EXPECT_EQ(TakeNotices(), (Notices{{CHAR_KIND_NOTIFY_BACK, 0}}));
    EXPECT_FALSE(FrameIsEnabled(page));
}

TEST_F(CharKindTest, ShowingThePageAgainReplaysTheFadeIn) {
    CUiCardSelect *cards = Cards();
    ASSERT_TRUE(cards);
    // 200 steps of 0.05 advance the carousel by 10 in all, which takes the second card's fade
    // above 0.9. Without this the zeros checked below could come from a fade that had not run.
    for (int i = 0; i < 200; ++i)
        cards->CardSelectUpdate(0.05f);
    ASSERT_GT(cards->m_fadeIn[1].current, 0.9f);
    FrameShow(page, 0);
    FrameShow(page, 1);
    EXPECT_EQ(cards->m_fadeIn[0].current, 0);
    EXPECT_EQ(cards->m_fadeIn[1].current, 0);
    EXPECT_EQ(cards->m_fadeIn[1].target, 1);
}

}  // namespace
