/*
 * Checks the image-list control through its messages and wrappers: first with no image, then with
 * one given at creation. The fixture makes a list of 24 by 16 images with two allocated indices,
 * and closes its own handle after each test.
 */
#include "engine/controls/ctlimagelist.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

class CtlImageListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {24, 16});
        first = FrameImageListAllocIndex(list);
        second = FrameImageListAllocIndex(list);
    }
    void TearDown() override {
        FrameImageListClose(list);
        CtlTest::TearDown();
    }
    HFrameImageList list = nullptr;
    uint32_t first = 0, second = 0;
};

TEST_F(CtlImageListTest, WithoutListOrIndexNothingIsDrawnOrMeasured) {
    const FrameId f = Make(CtlImageListProc, 0, {0, 0, 40, 40});
    Update();
    EXPECT_TRUE(Quads(f, 5).empty());
    const FrameSize size = FrameGetPreferredSize(f, 100, 100);
    EXPECT_EQ(size.w, 0);
    EXPECT_EQ(size.h, 0);
    // Both outputs start with values the control must overwrite, so the checks below cannot pass
    // by accident.
    HFrameImageList got = list;
    uint32_t index = 0;
    CtlImageListGetImage(f, &got, &index);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(index, CTLIMAGELIST_NONE);
    // Message 72 sets the index, which asserts while the control has no list.
    EXPECT_DEATH(CtlSendMsg72Arg(f, 1), "list");
    const CtlImageListImage none{nullptr, 0};
    EXPECT_DEATH(FrameSendMsg(f, CTLIMAGELIST_MSG_SET_IMAGE, &none, nullptr), "list");
}

TEST_F(CtlImageListTest, ShowsTheChosenImageOverTheFrameAndKeepsItsOwnListReference) {
    const CtlImageListImage create{list, first};
    const FrameId f = Make(CtlImageListProc, 0, {0, 0, 40, 40}, reinterpret_cast<uintptr_t>(&create));
    Update();
    const std::vector<FrameRect> quads = Quads(f, 5);
    ASSERT_EQ(quads.size(), 1u);
    // The quad spans the 40 wide frame, while the preferred size below stays the image's own 24 by
    // 16.
    EXPECT_FLOAT_EQ(quads[0].x1, 40);
    const FrameSize size = FrameGetPreferredSize(f, 100, 100);
    EXPECT_FLOAT_EQ(size.w, 24);
    EXPECT_FLOAT_EQ(size.h, 16);
    CtlSendMsg72Arg(f, second);
    EXPECT_EQ(CtlSendMsg71Get(f), second);
    HFrameImageList got = nullptr;
    CtlImageListGetImage(f, &got, nullptr);
    ASSERT_NE(got, nullptr);
    // This closes only the duplicate returned by the call above.
    FrameImageListClose(got);
    // The control's own reference outlives the caller's.
    Update();
    EXPECT_EQ(Quads(f, 5).size(), 1u);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, f, 1);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{7}));
}

}  // namespace
