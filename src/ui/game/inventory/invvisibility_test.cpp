#include "ui/game/inventory/invvisibility.h"

#include <gtest/gtest.h>

#include "char/cli/charclistat.h"
#include "engine/frame/frapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

TEST(InvVisibilityStateTest, FlagsGiveTheStateOfTheFirstMatchingOption) {
    struct Case {
        uint32_t index, flags, state;
    };
    const Case cases[] = {
        {0, 0x2, 5}, {0, 0x0, 6}, {0, 0x3, 0}, {0, 0x1, 2},
        {0, 0xFC, 6},  // other controls' bits do not count
        {1, 0x8, 4}, {1, 0x0, 3}, {2, 0x30, 1}, {3, 0x40, 2}, {3, 0x80, 4},
        {4, 0x3, INV_VIS_STATE_NONE},  // no such control
    };
    for (const Case &c : cases)
        EXPECT_EQ(InvVisibilityStateOf(c.index, c.flags), c.state) << c.index << " " << c.flags;
}

TEST(InvVisibilityStateTest, MenuIconsByState) {
    const uint32_t icons[] = {0, 0, 2, 6, 4, 4, 6, 0};
    for (uint32_t state = 0; state < 8; ++state)
        EXPECT_EQ(InvVisibilityIconOf(state), icons[state]) << state;
}

class InvVisibilityTest : public GmTestVendor {
protected:
    FrameId Make(uint32_t index) {
        const FrameId control = FrameCreate(parent, 0, int32_t(17 + index), InvVisibilityProc, index, nullptr);
        EXPECT_TRUE(control);
        return control;
    }
    // The server changes the display flags (character message 240).
    void Flags(uint32_t bits, uint32_t mask) { ServerChar(240, {bits, mask}); }
};

TEST_F(InvVisibilityTest, OnlyChangesOfItsOwnBitsReachAControl) {
    Flags(0x2, 0xFF);
    const FrameId cape = Make(0), helm = Make(1);
    EXPECT_EQ(InvVisibilityGetState(cape), 5u);
    EXPECT_EQ(InvVisibilityGetState(helm), 3u);
    // A helm-only notice leaves the cape's state as it was, even though the
    // word now also holds other cape bits the notice does not announce.
    const uint32_t helmOnly[2] = {0xC, 0x3 | 0x8};
    Send(cape, 0x1000006b, helmOnly);
    Send(helm, 0x1000006b, helmOnly);
    EXPECT_EQ(InvVisibilityGetState(cape), 5u);
    EXPECT_EQ(InvVisibilityGetState(helm), 4u);
    Flags(0x3, 0x3);
    EXPECT_EQ(InvVisibilityGetState(cape), 0u);
}

TEST_F(InvVisibilityTest, PickingAnotherOptionAsksForItsBits) {
    Flags(0x0, 0xFF);
    const FrameId costume = Make(2);
    Sent();
    for (uint32_t state : {3u, 4u, 9u}) {  // the current one, another, none of its options
        const FrameMsgNotify n{FrameGetChild(costume, INV_VIS_CHILD_MENU), INV_VIS_CHILD_MENU,
                               UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(state), 0};
        Send(costume, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // The character client's request: value and mask of the costume's bits.
    EXPECT_EQ(Sent(), (std::vector<Words>{{CHAR_MSG_SET_DISPLAY_FLAGS, 0x20, 0x30}}));
}

}  // namespace
