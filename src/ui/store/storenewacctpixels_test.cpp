// The new payment account pages drawn by the running frame system into the
// OpenGL device and read back, with the data tool's texts and art packed
// into the default archive: the fields stand where the page placed them.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictleditbox.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storenewacct.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

class StoreNewAccountPixelTest : public UiPixelTestBase {
protected:
    // Each field's box a few pixels inside its top-left corner wears the
    // field art (lighter while it holds the focus).
    void CheckFields(FrameProc proc, std::initializer_list<int32_t> codes) {
        FrameId page = 0;
        InContext([&] {
            FrameSetClearColor(0xFF000000);
            page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 9, proc, 0, nullptr);
            m_made.push_back(page);
        });
        Render();
        const uint32_t field = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER);
        const uint32_t focus = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);
        float lastTop = -1;
        for (int32_t code : codes) {
            FrameRect r{};
            InContext([&] {
                r = FrameGetFrameRect(FrameGetChild(FrameGetChild(page, code), UI_CTL_LABELLED_EDIT_CHILD_EDIT));
            });
            ASSERT_GT(r.x1 - r.x0, 8) << code;
            // Rows go down the page in their order.
            EXPECT_GE(H - r.y1, lastTop) << code;
            lastTop = H - r.y1;
            const int x = int(std::ceil(r.x0)) + 3, y = H - int(std::ceil(r.y1)) + 3;
            const uint32_t got = At(x, y);
            EXPECT_TRUE(Near(got, field) || Near(got, focus))
                << "field " << code << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                << field;
        }
    }
};

TEST_F(StoreNewAccountPixelTest, TheDataPageDrawsItsFieldsInRows) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    CheckFields(StoreNewAccountPageProc,
                {STORE_NEW_NAME1, STORE_NEW_NAME2, STORE_NEW_ADDRESS1, STORE_NEW_ADDRESS2, STORE_NEW_ADDRESS3,
                 STORE_NEW_ADDRESS_CODE, STORE_NEW_PHONE_EDIT});
}

TEST_F(StoreNewAccountPixelTest, TheLoginPageDrawsItsFieldsInRows) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    CheckFields(StoreNewLoginPageProc, {STORE_LOGIN_NAME_EDIT, STORE_LOGIN_PASSWORD_EDIT, STORE_LOGIN_REPEAT_EDIT,
                                        STORE_LOGIN_TEXT5, STORE_LOGIN_TEXT6});
}

}  // namespace
