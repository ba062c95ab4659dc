/*
 * Tests the state bits of frames, the messages that showing and enabling send, and how visibility
 * and input depend on ancestors. A hook on test class 0 collects the values of those two messages
 * in a list. The tests see whether the render cache was told of a change by counting how often its
 * draw list is built, always against a count taken beforehand.
 */
#include "engine/frame/frapi.h"

#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

class FrameStateTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            if (hdr->msgId == FRAME_MSG_SHOW || hdr->msgId == FRAME_MSG_ENABLE)
                values.push_back(FrameMsgValue(msg));
            return FRAME_TEST_PASS;
        };
    }
    FrameId Make(FrameId parent, uint32_t styles = 0) {
        return FrameCreate(parent, styles, 0, g_frameTestProcs[0], 0, nullptr);
    }
    // Times the render cache has built its draw list, building it now when
    // a change emptied it.
    static uint32_t DrawListBuilds() {
        uint32_t count;
        // Called for its effect of building an emptied list; the count it fills in is not used.
        FrCacheGetDrawList(&count);
        return FrCacheGetBuildCount();
    }
    std::vector<int32_t> values;  // FRAME_MSG_SHOW and FRAME_MSG_ENABLE values
};

TEST_F(FrameStateTest, ShowAndEnableSendOnlyOnChangeWithTheCallersValue) {
    const FrameId f = Make(0);
    EXPECT_EQ(FrameGetState(f), FRAME_STATE_UI_HIDEABLE | FRAME_STATE_CREATED);
    FrameShow(f, 0);
    // The frame is already hidden, so this sends nothing, and neither does enabling an enabled
    // frame below. That leaves 0, 7 and 0.
    FrameShow(f, 0);
    FrameShow(f, 7);  // passed on unchanged
    FrameEnable(f, 1);
    FrameEnable(f, 0);
    EXPECT_EQ(values, (std::vector<int32_t>{0, 7, 0}));
    EXPECT_FALSE(FrameIsEnabled(f));

    values.clear();
    const FrameId hidden = Make(0, FRAME_STYLE_HIDDEN | FRAME_STYLE_DISABLED);
    EXPECT_TRUE(values.empty());  // created hidden: no message
    EXPECT_FALSE(FrameIsShown(hidden));
    EXPECT_FALSE(FrameIsEnabled(hidden));
    FrameShow(hidden, 1);
    EXPECT_EQ(values, (std::vector<int32_t>{1}));
}

TEST_F(FrameStateTest, VisibilityAndInputFollowAncestors) {
    const FrameId parent = Make(0);
    const FrameId child = Make(parent);
    // Has the hidden and disabled parent above it, yet takes input on its own, as the climb for
    // input ends at a popup.
    const FrameId popup = Make(parent, FRAME_STYLE_POPUP);
    const FrameId inPopup = Make(popup);
    FrameShow(parent, 0);
    // The child's own bit is untouched; just the answer that includes its ancestors changes.
    EXPECT_TRUE(FrameIsShown(child));
    EXPECT_FALSE(FrameIsVisible(child));
    FrameEnable(parent, 0);
    EXPECT_FALSE(FrameIsInputEnabled(child));
    EXPECT_TRUE(FrameIsEnabled(child));
    EXPECT_TRUE(FrameIsInputEnabled(popup));
    EXPECT_TRUE(FrameIsInputEnabled(inPopup));
    FrameEnable(popup, 0);
    EXPECT_FALSE(FrameIsInputEnabled(inPopup));
}

TEST_F(FrameStateTest, ListenersHearVisibilityChanges) {
    const FrameId f = Make(0);
    // Taken after the frame was made, so that its creation is not counted as a rebuild.
    const uint32_t builds = DrawListBuilds();
    FrameShow(f, 0);
    EXPECT_EQ(DrawListBuilds(), builds + 1);
    // Changes a state bit but leaves the draw list as it is, so the count stays where hiding the
    // frame put it.
    FrameSuppressRender(f, 1);  // not a visibility change
    EXPECT_EQ(DrawListBuilds(), builds + 1);
    EXPECT_EQ(FrameGetState(f),
              FRAME_STATE_UI_HIDEABLE | FRAME_STATE_NO_RENDER | FRAME_STATE_HIDDEN | FRAME_STATE_CREATED);
    FrameSuppressRender(f, 0);
    FrameSetOwnOpacity(f, 1);
    FrameSetUiHideable(f, 0);
    // The hidden bit survives because each setter touches just its own bit.
    EXPECT_EQ(FrameGetState(f), FRAME_STATE_CREATED | FRAME_STATE_HIDDEN | FRAME_STATE_OWN_OPACITY);
}

TEST_F(FrameStateTest, UiShowCount) {
    // The counter runs through -1, -2, -1 and 0, and the list is rebuilt at the first and last
    // step alone.
    const uint32_t builds = DrawListBuilds();
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_FALSE(FrameShowUi(0));
    EXPECT_EQ(DrawListBuilds(), builds + 1);  // hidden at -1
    EXPECT_FALSE(FrameShowUi(0));
    EXPECT_FALSE(FrameShowUi(1));
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_EQ(DrawListBuilds(), builds + 1);
    EXPECT_TRUE(FrameShowUi(1));
    EXPECT_EQ(DrawListBuilds(), builds + 2);  // shown again at 0
}

TEST_F(FrameStateTest, StylesAndUserData) {
    // Holds the bits 0x1000 and 0x40, so the mask 0x1000 gives itself back and 0x20 gives 0.
    const FrameId f = Make(0, 0x1040);
    EXPECT_EQ(FrameTestStyles(f, 0x1000), 0x1000u);
    EXPECT_EQ(FrameTestStyles(f, 0x20), 0u);
    EXPECT_EQ(FrameGetUserData(f), 0);
    // A negative value shows that the sign is kept.
    FrameSetUserData(f, -3);
    EXPECT_EQ(FrameGetUserData(f), -3);
    EXPECT_FALSE(FrameIsDestroying(f));
    EXPECT_FALSE(FrameHasFocus(f));
    EXPECT_FALSE(FrameIsMouseOver(f));
}

}  // namespace
