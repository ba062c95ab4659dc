/*
 * Exercises the group header through messages, with a small form written and loaded before each
 * test so that the children have known places. Clicks are simulated by sending the header the
 * notice a pressed name would raise, and the open state is read back through the header's own
 * query. The cases cover layout, clicks on the name with the notices they cause, and the fixed
 * style.
 */
#include "ui/controls/uictlgroupheader.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"

namespace {

class UiCtlGroupHeaderTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        const std::u16string path = FrameTestFormPath("groupheader");
        ASSERT_TRUE(DataFormWrite(path, {{UI_CTL_GROUP_HEADER_FORM,
                                          u"200,20",
                                          {DataFormControlMake(u"CheckOpen", 2, 2, 16, 16, u"LT"),
                                           DataFormControlMake(u"TxtName", 22, 0, 170, 20, u"LRT")}}}));
        // The form has to be loaded before a header is made, because the header applies it during
        // creation.
        FrameLoadFormFile(path.c_str());
    }
    FrameId Header(uint32_t styles) { return Make(UiCtlGroupHeaderProc, styles, {0, 0, 300, 20}); }
    static bool IsOpen(FrameId header) {
        // Starting at -1 makes an unanswered query read as open, so a test expecting a closed
        // header fails instead of passing by accident.
        int32_t open = -1;
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
        return open != 0;
    }
    void ClickName(FrameId header) {
        // The click notice the frame system gives a pressed frame's parent.
        const FrameId name = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME);
        const FrameMsgNotify click{name, UI_CTL_GROUP_HEADER_CHILD_NAME, FRAME_NOTIFY_CLICK, 0, 0};
        // Goes straight to the header, so the name's own enabled state does not stop it.
        Send(header, FRAME_MSG_CHILD_NOTIFY, &click);
    }
};

TEST_F(UiCtlGroupHeaderTest, ChildrenTakeTheirPlacesFromTheForm) {
    const FrameId header = Header(0);
    Update();
    const FrameRect check = FrameGetFrameRect(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_CHECK));
    const FrameRect name = FrameGetFrameRect(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME));
    EXPECT_FLOAT_EQ(check.x1 - check.x0, 16);
    EXPECT_FLOAT_EQ(check.y1 - check.y0, 16);
    // The form puts the name at 22 and the arrow at 2, which leaves 20 between their left edges.
    EXPECT_FLOAT_EQ(name.x0 - check.x0, 20);
    // In the 200 wide form the name ends at 192, 8 short of the right edge; in a 300 wide header
    // it runs from 22 to 292, which is 270.
    EXPECT_FLOAT_EQ(name.x1 - name.x0, 270);  // stretched with the header
}

TEST_F(UiCtlGroupHeaderTest, ClickingTheNameOpensAndClosesTheGroup) {
    const FrameId header = Header(0);
    EXPECT_FALSE(IsOpen(header));
    ClickName(header);
    EXPECT_TRUE(IsOpen(header));
    ClickName(header);
    EXPECT_FALSE(IsOpen(header));
    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
    EXPECT_TRUE(IsOpen(header));
    Notices heard;
    // Keeps only the open notifications, so other notices do not disturb the comparison.
    for (const auto &n : TakeNotices())
        if (n.first == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            heard.push_back(n);
    EXPECT_EQ(heard, (Notices{{6, 1}, {6, 0}}));  // the program's change is not reported
}

TEST_F(UiCtlGroupHeaderTest, AFixedHeaderCannotBeOpenedByThePlayer) {
    const FrameId header = Header(UI_CTL_GROUP_HEADER_STYLE_FIXED);
    const FrameId check = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_CHECK);
    EXPECT_FALSE(FrameIsShown(check));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME)));
    // The notice does reach the header, which ignores it because the expand button is hidden.
    ClickName(header);
    EXPECT_FALSE(IsOpen(header));
    // The program still can.
    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
    EXPECT_TRUE(IsOpen(header));
}

}  // namespace
