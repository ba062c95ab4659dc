/*
 * Tests the edit skin from two sides: a table checks the indicator function directly, and a
 * fixture test creates a skinned edit and asks it for its insets and helper procedures. The
 * fixture clears the input-method words of the event layer after each test, before the base
 * teardown.
 */
#include "ui/controls/uictleditbox.h"

#include <gtest/gtest.h>

#include "base/os/ime/imeinput.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/event/evtos.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"

namespace {

// The table sits on the limits: 0xffff is the last plain state and 0x10000 the first high one; for
// CHS, 0x80000 gives 8 + 15 = 23, the last image, and 0x90000 gives 24, which is refused.
TEST(UiCtlEditBox, IndicatorImageComesFromLanguageOrConversionState) {
    struct Case {
        uint32_t language, state;
        int32_t image;
    } cases[] = {
        {IME_LANG_NONE, 1, -1},
        {5, 1, -1},                 // a language without indicator
        {IME_LANG_KOR, 0, 0},       // state 0: image 0
        {IME_LANG_KOR, 1, 1},       // a plain state: the language's image
        {IME_LANG_JPN, 0xffff, 4},
        {IME_LANG_CHT, 0x30000, 7}, // high half + 4
        {IME_LANG_CHS, 0x30000, 18},// high half + 15
        {IME_LANG_CHS, 0x80000, 23},
        // Images the list of 24 does not hold draw nothing.
        {IME_LANG_CHS, 0x90000, -1},
        {IME_LANG_CHT, 0xffff0000, -1},
        {30, 1, -1},
        // A high state for a language that has none.
        {IME_LANG_KOR, 0x10000, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlEditIndicatorImage(c.language, c.state), c.image) << c.language << " " << std::hex << c.state;
}

class UiCtlEditBoxTest : public CtlTest {
protected:
    void TearDown() override {
        EventSetImeWords(0, 0);
        CtlTest::TearDown();
    }
};

TEST_F(UiCtlEditBoxTest, TheSkinnedEditReportsTheFieldInsetsAndTheInputMethodWindows) {
    const FrameId edit = Make(UiCtlEditProc, 0, {0, 0, 120, 24});
    const FrameRect insets = FrameGetInsets(edit);
    EXPECT_EQ((std::vector<float>{insets.x0, insets.y0, insets.x1, insets.y1}), (std::vector<float>{6, 3, 6, 3}));
    CtlEditChildProcs procs{};
    FrameSendMsg(edit, CTL_EDIT_MSG_GET_CHILD_PROCS, nullptr, &procs);
    // Only the scroll procedure is compared by identity; the other two just have to be present.
    EXPECT_EQ(procs.scroll, UiCtlScrollProc);
    EXPECT_NE(procs.candidate, nullptr);
    EXPECT_NE(procs.reading, nullptr);
}

}  // namespace
