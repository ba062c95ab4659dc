/*
 * Drives an icon toggle class and an icon menu owner through the control fixture and checks what
 * their callbacks heard. The image function, the owner's record and the owner's procedure all
 * append to one log, so the tests can compare both the calls and their order. Reading the log
 * empties it, which limits each comparison to what happened since the last read.
 */
#include "ui/controls/uictliconmenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictldropmenuentry.h"

namespace {

// What the owner's record heard, in order.
std::vector<std::string> s_heard;
// Filled by the class init of IconProc; the first test looks here to see that the lists were made.
HFrameImageList s_lists[UI_CTL_ICON_LISTS];

// Box: background 1; value: icon 2n; hover: the highlight; the open box draws
// nothing.
bool Image(int32_t part, uint32_t icon, bool enabled, uint32_t *list, uint32_t *image) {
    // Logged before the part is looked at, so questions that end in no image are recorded too.
    s_heard.push_back("image " + std::to_string(part) + " " + std::to_string(icon) + (enabled ? "" : " disabled"));
    switch (part) {
    case UI_CTL_TOGGLE_PART_BOX:
        *list = UI_CTL_ICON_LIST_BACKGROUND, *image = 1;
        return true;
    case UI_CTL_TOGGLE_PART_VALUE:
        *list = UI_CTL_ICON_LIST_ICONS, *image = icon * 2;
        return true;
    case UI_CTL_TOGGLE_PART_HOVER:
        *list = UI_CTL_ICON_LIST_HIGHLIGHT, *image = 0;
        return true;
    default:
        return false;
    }
}

// The counts fit the art: 24-wide cells go twice into 64 x 32, and five across by two down into
// 128 x 64, which makes ten.
constexpr UiCtlIconToggleClass ICON_CLASS{{1, {64, 32}, 2}, {2, {128, 64}, 10}, 3, Image, s_lists};

int32_t IconProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlIconToggleProc(ICON_CLASS, hdr, msg, out);
}

struct Record {
    FrameId frameId;
    // Looks the menu up instead of only noting the call, which proves that Created runs after the
    // menu child exists.
    void Created() const { s_heard.push_back(UiCtlIconMenuGet(frameId) ? "created with menu" : "created"); }
    void Fill(FrameId menu) const {
        s_heard.push_back(menu == UiCtlIconMenuGet(frameId) ? "fill" : "fill elsewhere");
        // The 41 is the entry's data and must come back in Chosen when the entry is picked.
        const UiCtlDropMenuEntryCreate entry{41, IconProc, 0, nullptr};
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &entry, nullptr);
    }
    void Chosen(uint32_t data) const { s_heard.push_back("chosen " + std::to_string(data)); }
};

int32_t OwnerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    static const UiCtlDropMenuCreate s_button{IconProc, 0};
    if (int32_t result; UiCtlIconMenuTake<Record>(hdr, msg, s_button, &result))
        return result;
    // Reached only by notices that UiCtlIconMenuTake declined, so this entry in the log means the
    // record did not get the message.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
        s_heard.push_back("owner's notice");
    return FrameDefProc(hdr, msg, out);
}

class UiCtlIconMenuTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The log is global and would otherwise carry entries over from an earlier test.
        s_heard.clear();
    }
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        heard.swap(s_heard);
        return heard;
    }
};

TEST_F(UiCtlIconMenuTest, IconToggleDrawsThePartsItsImageFunctionNames) {
    const uint32_t icon = 3;
    const FrameId toggle = Make(IconProc, 0, {0, 0, 24, 24}, reinterpret_cast<uintptr_t>(&icon));
    for (uint32_t i = 0; i < UI_CTL_ICON_LISTS; ++i)
        EXPECT_TRUE(s_lists[i]) << i;
    const FrameSize size = FrameGetPreferredSize(toggle, 100, 100);
    EXPECT_FLOAT_EQ(size.w, UI_CTL_ICON_SIDE);
    EXPECT_FLOAT_EQ(size.h, UI_CTL_ICON_SIDE);
    // Drops whatever was logged while the toggle was made and measured.
    Heard();
    Update();
    // The toggle asks for its frame (part 0), box and value.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"image 0 0", "image 2 0", "image 5 3"}));
    // Three questions lead to two quads, because the image function returns false for part 0.
    EXPECT_EQ(Quads(toggle, 0).size(), 1u);
    EXPECT_EQ(Quads(toggle, 1).size(), 1u);
    // Disabling redraws the parts in the disabled state.
    FrameEnable(toggle, 0);
    // Nothing here invalidates the toggle; the redraw comes from the class's own handling of the
    // enable message.
    Update();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"image 0 0 disabled", "image 2 0 disabled", "image 5 3 disabled"}));
}

TEST_F(UiCtlIconMenuTest, OwnerRecordFillsTheOpenedMenuAndTakesTheChoice) {
    const FrameId owner = Make(OwnerProc, 0, {0, 0, 24, 24});
    const FrameId menu = UiCtlIconMenuGet(owner);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"created with menu"}));
    // The owner measures as its menu does.
    const FrameSize size = FrameGetPreferredSize(owner, 100, 100);
    EXPECT_FLOAT_EQ(size.w, UI_CTL_ICON_SIDE);
    EXPECT_FLOAT_EQ(size.h, UI_CTL_ICON_SIDE);

    FrameId button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    // Pressing the button opens the menu, and the opening is what makes the record fill it. The
    // entry looked up next doesn't exist before that.
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, button);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"fill"}));
    const FrameId entry = CtlFrameListGetItemFrameId(FrameGetChild(menu, CTL_LIST_ENTRIES), 0);
    ASSERT_TRUE(entry);
    Mouse(entry, FRAME_MSG_MOUSE_UP, 0, {2, 2}, 1);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"chosen 41"}));

    // Another child's notice stays the owner's.
    const FrameMsgNotify other{owner, 5, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 42, 0};
    // The code matches a menu choice but the child is 5, not UI_CTL_ICON_MENU_CHILD, so Chosen
    // must not hear the 42.
    Send(owner, FRAME_MSG_CHILD_NOTIFY, &other);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"owner's notice"}));
}

}  // namespace
