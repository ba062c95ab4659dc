// The item-colour page on the OpenGL device, laid out by its forms: the head
// slot with its item's icon in its frame and the eight creation colours, the
// chosen one in a white rim, and the torso slot without an item. The colour
// pick stand-in's picture is computed by its own function; the item image
// draws the packed frame art round an item the item client does not know,
// whose icon is plain white.
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/critemcolor.h"
#include "ksdata/datashell.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/neighbours/uinbitemctl.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t HELM = 21;
// The page's place (from the top left) and the forms' head row: a label of
// 20 over the slot; in a slot the colours start 72 across, 31 wide each
// (248 / 8), on the head slot's top row.
constexpr int LEFT = 32, TOP = 32, LABEL = 20, SWATCH = 31;

bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class CrItemColorPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { context.reset(); }
    std::unique_ptr<CrContext> context;
};

TEST_F(CrItemColorPixelTest, TheHeadSlotShowsItsItemAndTheCreationColoursWithTheChosenOneRimmed) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        context = std::make_unique<CrContext>(FrameId(0));
        context->SetRoleplay();
        const FrameId page = FrameCreate(FrameGetRoot(), 0, 5, CrItemColorPageProc,
                                         reinterpret_cast<uintptr_t>(context.get()), u"ItemColor");
        m_made.push_back(page);
        FrameSetRect(page, {float(LEFT), float(H - TOP - 440)}, {320, 440});
        FrameSendMsg(FrameGetChild(page, 0), CR_ITEM_COLOR_MSG_SET_ITEM, FrameMsgFromValue(int32_t(HELM)), nullptr);
    });
    Run(1000);
    Render();

    // Where the icons lie: the frame art's cell spans 0.734375 of 10/9 of
    // the control's height, its rim 3 of the cell's 52 texels, the icon
    // under it a little more.
    FrameRect head{}, torso{};
    ASSERT_EQ(m_made.size(), 2u);  // the reader, then the page
    InContext([&] {
        head = FrameGetClientRect(FrameGetChild(FrameGetChild(m_made[1], 0), CR_ITEM_COLOR_CHILD_ICON));
        torso = FrameGetClientRect(FrameGetChild(FrameGetChild(m_made[1], 1), CR_ITEM_COLOR_CHILD_ICON));
    });
    const auto rim = [](const FrameRect &r) { return int(r.x0) + 1; };
    const auto inside = [](const FrameRect &r) { return int(r.x0 + 0.734375f * (r.y1 - r.y0) * 10 / 9 / 2); };
    const auto middle = [](const FrameRect &r) { return H - 1 - int((r.y0 + r.y1) / 2); };
    ASSERT_GT(head.y1 - head.y0, 16.0f);

    uint32_t count = 0;
    const uint32_t *list = CrItemColorDyeList(&count);
    ASSERT_EQ(count, 8u);
    uint32_t chosen = 0;
    while (chosen < count && list[chosen] != context->SlotGetColor(0))
        ++chosen;
    ASSERT_LT(chosen, count);
    const struct Probe {
        std::string what;
        int x, y;
        uint32_t want;
    } fixed[] = {
        {"head icon", inside(head), middle(head), 0xFFFFFFFF},
        {"head icon's frame", rim(head), middle(head), DataShellGameItemFrameColour(0)},
        // The slot's tip skin borders (7 at the left) move its swatches in.
        {"chosen colour's rim", LEFT + 7 + 72 + SWATCH * int(chosen) + 1, TOP + LABEL + 15, 0xFFFFFFFF},
        {"beside the page", LEFT + 400, TOP + 100, 0xFF000000},
    };
    std::vector<Probe> probes(std::begin(fixed), std::end(fixed));
    for (uint32_t i = 0; i < count; ++i)
        probes.push_back({"head colour " + std::to_string(i), LEFT + 72 + SWATCH * int(i) + 15, TOP + LABEL + 15,
                          GmCtlColorPickSwatchArgb(list[i])});
    for (const Probe &p : probes)
        EXPECT_TRUE(Near(At(p.x, p.y), p.want))
            << p.what << " at (" << p.x << ", " << p.y << "): " << std::hex << At(p.x, p.y) << ", expected " << p.want;
    // The torso slot holds no item: inside its frame (drawn dimmed with the
    // slot) the slot's own skin shows, as it does beside the icon's place.
    const int torsoY = middle(torso);
    EXPECT_TRUE(Near(At(inside(torso), torsoY), At(LEFT + 70, torsoY), 8))
        << std::hex << At(inside(torso), torsoY) << " vs " << At(LEFT + 70, torsoY);
    EXPECT_FALSE(Near(At(inside(torso), torsoY), 0xFFFFFFFF));
    EXPECT_FALSE(Near(At(rim(torso), torsoY), At(inside(torso), torsoY), 8));
}

}  // namespace
