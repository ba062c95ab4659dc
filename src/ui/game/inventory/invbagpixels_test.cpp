// The bag view on the OpenGL back-end with the packed art: a bag of 12
// positions lays its empty slots out in 5 columns at x = 4 + 41 x column,
// rows 50 apart from the 4-unit top margin; each slot shows its item's
// icon and the 2-unit gaps between slots the bag's own background, which
// ends at the view's edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "item/cli/itclimsg.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ksdata/datashell.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invslot.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr float LEFT = 200, TOP = 600;
constexpr uint32_t POSITIONS = 12;

class InvBagPixelTest : public UiPixelTestBase {};

void Record(std::initializer_list<uint32_t> words) {
    const std::vector<uint32_t> record(words);
    ItemCliMsgDispatch(record.data(), nullptr);
}

TEST_F(InvBagPixelTest, SlotsSitOnTheGrid) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId bag = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        Record({327, 3, 0});
        Record({322, 3, 1, 0, 60, POSITIONS, 0});
        // An item in every position; any archive file serves as its icon.
        for (uint32_t p = 0; p < POSITIONS; ++p) {
            Record({354, 100 + p, GM_CTL_ITEM_ART_PLATE, 11, 0, 0, 0, 0, 0, 1});
            Record({321, 3, 100 + p, 60, p});
        }
        bag = FrameCreate(FrameGetRoot(), INV_BAG_STYLE_NO_FRAME, 1, InvBagProc, 0, nullptr);
        m_made.push_back(bag);
        const InvBagGrid g = InvBagMeasureGrid(0, 0, POSITIONS, 0);
        FrameSetRect(bag, {LEFT, TOP - g.height}, {g.width, g.height});
    });
    ASSERT_TRUE(bag);
    Render();
    const InvBagGrid g = InvBagMeasureGrid(0, 0, POSITIONS, 0);
    ASSERT_EQ(g.rows, 3u);
    const FramePoint first = InvBagSlotOrigin(g, 0);
    const uint32_t ground =
        At(int(LEFT + first.x + INV_BAG_SLOT_W) + 1, H - 1 - int(TOP - first.y - INV_BAG_SLOT_H / 2));
    EXPECT_NE(ground, DLG_PIXEL_SCREEN);
    for (uint32_t p = 0; p < POSITIONS; ++p) {
        const FramePoint o = InvBagSlotOrigin(g, p);
        // Screen rows run down from the top; the slot's middle and the gap
        // right of it, at the slot's middle height.
        const int y = H - 1 - int(TOP - o.y - INV_BAG_SLOT_H / 2);
        const int mid = int(LEFT + o.x + INV_BAG_SLOT_W / 2);
        const int gap = int(LEFT + o.x + INV_BAG_SLOT_W) + 1;
        EXPECT_NE(At(mid, y), DLG_PIXEL_SCREEN) << "slot " << p;
        EXPECT_EQ(At(gap, y), ground) << "gap after slot " << p;
    }
    // Below the last row the background; right of the view nothing.
    EXPECT_EQ(At(int(LEFT + 4 + 41 * 2 + 20), H - 1 - int(TOP - 4 - 50 * 2 - 48 - 2)), ground);
    EXPECT_EQ(At(int(LEFT + g.width) + 3, H - 1 - int(TOP - g.height / 2)), DLG_PIXEL_SCREEN);
}

TEST_F(InvBagPixelTest, AnEmptyBagButtonShowsItsBackground) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    constexpr uint32_t KIND = 10;
    FrameId slot = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        slot = FrameCreate(FrameGetRoot(), 0, 2, InvSlotProc, 0, nullptr);
        m_made.push_back(slot);
        FrameSetRect(slot, {LEFT, 300}, {INV_BAG_SLOT_W, INV_BAG_SLOT_H});
        FrameSendMsg(slot, INV_SLOT_MSG_BACKGROUND, FrameMsgFromValue(int32_t(KIND)), nullptr);
    });
    ASSERT_TRUE(slot);
    Render();
    DlgPixelCheck({DlgPixelAt("background", slot, INV_BAG_SLOT_W / 2, INV_BAG_SLOT_H / 2,
                              DataShellInvSlotColour(DATA_SHELL_INV_SLOT_ART, KIND))});
}

}  // namespace
