// The friends dialog drawn by the running frame system into the OpenGL
// device and read back: the add-friend edit's field where the group puts
// it, in the skin test art's known colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "friend/friendapi.h"
#include "ui/controls/uictleditbox.h"
#include "ui/game/dialogs/gmfriends.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t CLEAR = 0xFF000000;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    // Frame rects count y upward from the bottom while At takes its row from the top, so y is
    // flipped: y 0 reads row SCREEN_H - 1.
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    // Compares the three low bytes and leaves alpha out. A difference of up to 3 per channel
    // passes, which leaves room for rounding.
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

class GmFriendsPixelTest : public UiPixelTestBase {
protected:
    // The probe and the friend list outlive the test body, so both are cleared here; otherwise the
    // next test would start with them.
    void ReleaseServices() override {
        GmFriendsSetConnectedProbe(nullptr);
        FriendClear();
    }
};

TEST_F(GmFriendsPixelTest, TheAddFriendEditDrawsItsFieldInTheOnlineGroup) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dialog = 0;
    InContext([&] {
        FrameSetClearColor(CLEAR);
        FriendClear();
        GmFriendsSetConnectedProbe([] { return true; });
        GmFriendsSetExpanded(0x1F);
        dialog = FrameCreate(FrameGetRoot(), 0, 31, GmFriendsProc, 0, u"Friends");
        m_made.push_back(dialog);
        FrameSetRect(dialog, {200, 100}, {320, 500});
    });
    // Checked outside the lambda because a failed ASSERT returns from the function it stands in,
    // which inside would be just the lambda.
    ASSERT_TRUE(dialog);
    Render();
    FrameRect edit{}, group{};
    InContext([&] {
        const FrameId list = FrameGetChild(dialog, GM_FRIENDS_CHILD_LIST);
        const FrameId page = CtlViewGetPage(FrameGetChild(list, GM_FRIENDS_LIST_CHILD_VIEW));
        const FrameId online = CtlFrameListGetItemFrameId(page, GM_FRIENDS_PAGE_CHILD_GROUP);
        group = FrameGetFrameRect(online);
        edit = FrameGetFrameRect(FrameGetChild(online, GM_FRIENDS_GROUP_CHILD_ADD_FRIEND));
    });
    // Guards the sample points below: a width above 40 keeps x1 - 24 more than 16 inside the left
    // edge.
    ASSERT_GT(edit.x1 - edit.x0, 40.0f);
    ASSERT_GT(edit.y1 - edit.y0, 8.0f);
    // The edit spans the group below its header.
    EXPECT_NEAR(edit.x0, group.x0, 0.5f);
    EXPECT_LT(edit.y1, group.y1);
    const float midY = (edit.y0 + edit.y1) / 2;
    // 24 in from the right is clear of the art's edge piece, while 2 in lands on it, so the two
    // samples tell the pieces apart.
    ExpectPixel(edit.x1 - 24, midY, UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_MIDDLE), "the field's middle");
    ExpectPixel(edit.x1 - 2, midY, UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_EDGE), "the field's right edge");
}

}  // namespace
