#include "ui/controls/uictllinkbullet.h"

#include "engine/controls/ctltextbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbullet.h"

namespace {

using UiCtlLinkBulletTest = CtlTest;

// Pushed on a new text button (as the login page does), the class makes
// room left of the text and puts the bullet there.
TEST_F(UiCtlLinkBulletTest, TheBulletSitsLeftOfTheText) {
    const FrameId plainButton = Make(CtlTextBtnProc, 0, {0, 100, 200, 124});
    const FrameId button = Make(CtlTextBtnProc, 0, {0, 0, 200, 24});
    FramePushClass(button, UiLinkBulletProc, 0);
    Update();
    const FrameRect plain = FrameGetClientRect(plainButton);
    const FrameId bullet = FrameGetChild(button, UI_CTL_LINK_BULLET_CHILD);
    ASSERT_TRUE(bullet);
    EXPECT_TRUE(FrameHasClass(bullet, UiCtlBulletProc));
    const FrameRect client = FrameGetClientRect(button);
    EXPECT_FLOAT_EQ(client.x0 - plain.x0, UI_CTL_LINK_BULLET_SIZE);
    const FrameRect b = FrameGetFrameRect(bullet);
    EXPECT_FLOAT_EQ(b.x1 - b.x0, UI_CTL_LINK_BULLET_SIZE);
    EXPECT_LE(b.x1, client.x0 + 0.01f);
    EXPECT_GE(b.x0, FrameGetFrameRect(button).x0 - 0.01f);
    FrameDestroy(button);
    FrameDestroy(plainButton);
}

}  // namespace
