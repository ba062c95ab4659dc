// The item-colour page on the OpenGL device, laid out by its forms: the head
// slot with its item's icon in its frame and the eight creation colours in
// two rows, the chosen one grown to full size in its lit rim, and the torso
// slot without an item. The item image draws the packed frame art round an
// item the item client does not know, whose icon is plain white; the
// swatches are computed by tinting the colour pick's grey swatch art.
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "const/tool/constitemcolor.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/game/charcreate/critemcolor.h"
#include "ui/game/controls/gmctlcolorpick.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t HELM = 21;
// The page's place (from the top left).
constexpr int LEFT = 32, TOP = 32;

bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The swatch art's grey tinted to an item dye colour, as the pick tints it.
uint32_t Tinted(uint32_t color) {
    DataImage art;
    EXPECT_TRUE(DataShellArtImage(GM_CTL_COLOR_PICK_ART, &art));
    uint32_t pixel = art.pixels[16 * art.width + GM_CTL_COLOR_PICK_IMAGE_SWATCH * 32 + 16];
    ConstColorShift shift{};
    ConstItemColorUnpack(color, ITEM_FLAG_DYED, 0, &shift);
    ImgAdjustMatrix matrix;
    ImgAdjustMatrixInit(&matrix);
    if (shift.s[0] != 0.0f || shift.s[1] != 1.0f)
        ImgAdjustBrightnessContrast(shift.s[0], shift.s[1], &matrix);
    if (shift.s[2] != 0.0f || shift.s[3] != 1.0f || shift.s[4] != 1.0f)
        ImgAdjustHueSaturation(shift.s[2], shift.s[3], shift.s[4], &matrix);
    void *level = &pixel;
    ImgAdjustApply(&level, GR_FORMAT_ARGB8888, {1, 1}, 1, &matrix);
    return pixel;
}

// Screen position (from the top left) of a frame's centre.
std::pair<int, int> Centre(FrameId frame) {
    const FrameRect r = FrameGetFrameRect(frame);
    return {int((r.x0 + r.x1) / 2), H - int((r.y0 + r.y1) / 2)};
}

class CrItemColorPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { context.reset(); }
    std::unique_ptr<CrContext> context;
};

TEST_F(CrItemColorPixelTest, TheHeadSlotShowsItsItemAndTheCreationColoursWithTheChosenOneRinged) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        context = std::make_unique<CrContext>(FrameId(0));
        context->SetRoleplay();
        page = FrameCreate(FrameGetRoot(), 0, 5, CrItemColorPageProc,
                                         reinterpret_cast<uintptr_t>(context.get()), u"ItemColor");
        m_made.push_back(page);
        FrameSetRect(page, {float(LEFT), float(H - TOP - 440)}, {320, 440});
        FrameSendMsg(FrameGetChild(page, 0), CR_ITEM_COLOR_MSG_SET_ITEM, FrameMsgFromValue(int32_t(HELM)), nullptr);
    });
    Run(1000);
    Render();

    uint32_t count = 0;
    const uint32_t *list = CrItemColorDyeList(&count);
    ASSERT_EQ(count, 8u);
    uint32_t chosen = 0;
    while (chosen < count && list[chosen] != context->SlotGetColor(0))
        ++chosen;
    ASSERT_LT(chosen, count);
    const FrameId colors = FrameGetChild(FrameGetChild(page, 0), CR_ITEM_COLOR_CHILD_COLORS);
    ASSERT_TRUE(colors);
    // Where the icons lie: the frame art's cell spans 0.734375 of 10/9 of
    // the control's height, its rim 3 of the cell's 52 texels, the icon
    // under it a little more.
    const FrameRect head = FrameGetClientRect(FrameGetChild(FrameGetChild(page, 0), CR_ITEM_COLOR_CHILD_ICON));
    const FrameRect torso = FrameGetClientRect(FrameGetChild(FrameGetChild(page, 1), CR_ITEM_COLOR_CHILD_ICON));
    const auto rim = [](const FrameRect &r) { return int(r.x0) + 1; };
    const auto inside = [](const FrameRect &r) { return int(r.x0 + 0.734375f * (r.y1 - r.y0) * 10 / 9 / 2); };
    const auto middle = [](const FrameRect &r) { return H - 1 - int((r.y0 + r.y1) / 2); };
    ASSERT_GT(head.y1 - head.y0, 16.0f);
    const struct Probe {
        std::string what;
        int x, y;
        uint32_t want;
        int tolerance;
    } fixed[] = {
        {"head icon", inside(head), middle(head), 0xFFFFFFFF, 3},
        {"head icon's frame", rim(head), middle(head), DataShellGameItemFrameColour(0), 3},
        {"beside the page", LEFT + 400, TOP + 100, 0xFF000000, 3},
    };
    std::vector<Probe> probes(std::begin(fixed), std::end(fixed));
    // Compressed swatches keep their colour to within a few steps.
    // The chosen one wears the selection ring over it (below).
    for (uint32_t i = 0; i < count; ++i) {
        if (i == chosen)
            continue;
        const auto [x, y] = Centre(FrameGetChild(colors, int32_t(i)));
        probes.push_back({"head colour " + std::to_string(i), x, y, Tinted(list[i]), 12});
    }
    // Four colours a row: the second row lies under the first.
    EXPECT_GT(Centre(FrameGetChild(colors, 4)).second, Centre(FrameGetChild(colors, 0)).second);
    EXPECT_EQ(Centre(FrameGetChild(colors, 4)).first, Centre(FrameGetChild(colors, 0)).first);
    // The chosen cell has grown to fill its square and wears the selection
    // ring along its edge; a resting one leaves its edge to what lies under
    // it.
    const FrameId chosenCell = FrameGetChild(colors, int32_t(chosen));
    const FrameId restingCell = FrameGetChild(colors, int32_t(chosen == 0 ? 1 : 0));
    EXPECT_NEAR(GmCtlColorPickCellGetScale(chosenCell), GM_CTL_COLOR_PICK_SCALE_FULL, 0.001f);
    EXPECT_NEAR(GmCtlColorPickCellGetScale(restingCell), GM_CTL_COLOR_PICK_SCALE_REST, 0.001f);
    const int chosenEdge = int(FrameGetFrameRect(chosenCell).x0);
    const int restingEdge = int(FrameGetFrameRect(restingCell).x0);
    EXPECT_FALSE(Near(At(chosenEdge, Centre(chosenCell).second), At(restingEdge, Centre(restingCell).second), 8))
        << std::hex << At(chosenEdge, Centre(chosenCell).second);
    for (const Probe &p : probes)
        EXPECT_TRUE(Near(At(p.x, p.y), p.want, p.tolerance))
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
