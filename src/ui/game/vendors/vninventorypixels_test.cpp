// The player inventory picker on the OpenGL back-end with the test art of
// the bag buttons and gold icons: each bag button shows the picture of its
// slot and state (without an inventory only the equipped button is
// enabled, and checked) and the gold display its gold icon.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vninventory.h"

namespace {

class VnInventoryPixelTest : public UiPixelTestBase {};

int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

DlgPixelProbe Middle(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    return DlgPixelAt(what, frame, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, argb);
}

TEST_F(VnInventoryPixelTest, BagButtonsAndGoldShowTheirArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const VnPlayerInventoryCreate s_create{VN_BAG_SELECT_STYLE_EQUIPPED, nullptr, 0, RowProc};
    FrameId picker = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        picker = FrameCreate(FrameGetRoot(), 0, 1, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&s_create),
                             nullptr);
        m_made.push_back(picker);
        FrameSetRect(picker, {200, 200}, {300, 400});
    });
    ASSERT_TRUE(picker);
    Render();

    const FrameId bagSelect = FrameGetChild(picker, VN_INV_CHILD_BAG_SELECT);
    std::vector<DlgPixelProbe> probes;
    const struct {
        const char *what;
        uint32_t slot;
        bool enabled, checked;
    } buttons[] = {
        {"equipped button", VN_INV_GROUP_EQUIPPED, true, true},
        {"bag 0 button", 0, false, false},
        {"bag 1 button", 1, false, false},
        {"bag 3 button", 3, false, false},
    };
    for (const auto &b : buttons) {
        const uint32_t picture = VnBagButtonPicture(b.slot, b.enabled, false, b.checked);
        probes.push_back(Middle(b.what, FrameGetChild(bagSelect, int32_t(b.slot)), DataShellBagButtonColour(picture)));
    }
    const FrameId gold = FrameGetChild(picker, VN_INV_CHILD_GOLD);
    probes.push_back(Middle("gold icon", FrameGetChild(gold, GM_GOLD_CHILD_ICON_GOLD), DATA_SHELL_GOLD_ICON_COLOURS[1]));
    DlgPixelCheck(probes);
    // The buttons stand side by side from the bag select's left edge.
    const FrameRect first = FrameGetFrameRect(FrameGetChild(bagSelect, int32_t(VN_INV_GROUP_EQUIPPED)));
    const FrameRect second = FrameGetFrameRect(FrameGetChild(bagSelect, 0));
    EXPECT_FLOAT_EQ(first.x0, FrameGetFrameRect(bagSelect).x0);
    EXPECT_FLOAT_EQ(second.x0, first.x0 + float(VN_BAG_BUTTON_SIZE));
}

}  // namespace
