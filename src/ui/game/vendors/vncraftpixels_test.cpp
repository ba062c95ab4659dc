// The crafter page on the OpenGL back-end with the packed test art: the
// detail row's material images (hide, element 38, shows image 40), its
// skill point icon and gold icon, and the buttons, each where the layout
// put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/testsupport/gmtestpixelworld.h"
#include "ui/game/vendors/vncraft.h"
#include "ui/game/vendors/vnelement.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t ITEM = 100, IRON = 3, HIDE = 38, FORMULA = 7;

DlgPixelProbe Middle(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    return DlgPixelAt(what, frame, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, argb);
}

class VnCraftPixelTest : public GmWorldPixelTestBase {
protected:
    void ReleaseServices() override { ConstItemUseFormulas(nullptr); }
};

TEST_F(VnCraftPixelTest, MaterialImagesSkillPointsGoldAndButtonsShowTheirArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const ConstItemFormulaElement s_elements[2] = {{IRON, 2, 0, 0}, {HIDE, 1, 0, 0}};
    static std::vector<ConstItemFormula> s_formulas(ITEM_FORMULAS, ConstItemFormula{1.0f, 0, 0, 0, nullptr});
    s_formulas[FORMULA] = {1.0f, 100, 5, 2, s_elements};
    ConstItemUseFormulas(s_formulas.data());
    static const uint32_t s_items[1] = {ITEM};
    FrameId page = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        ItemCliMsgRegister();
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{ITEM, 1000, 2, 0, 0, FORMULA + 1, 1, 0x80000, 1}));
        ASSERT_TRUE(ItemCliOnDetail(ITEM, 0, 1, TextEncodeId(9100), nullptr, 0));
        VnTabDesc desc{CHAR_TRANSACTION_CRAFT, 21, 0, 0, {}};
        desc.word[1] = 1;
        desc.word[2] = reinterpret_cast<uintptr_t>(s_items);
        page = FrameCreate(FrameGetRoot(), 0, 1, VnCraftProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {200, 100}, {460, 480});
    });
    ASSERT_TRUE(page);
    Render();

    const FrameId detail = FrameGetChild(page, VN_CRAFT_CHILD_DETAIL);
    ASSERT_TRUE(FrameIsShown(detail));
    const FrameId formula = FrameGetChild(detail, VN_CRAFT_ROW_CHILD_FORMULA);
    auto image = [&](int32_t slot) { return FrameGetChild(FrameGetChild(formula, slot), VN_CRAFT_SLOT_CHILD_IMAGE); };
    const FrameId skill = FrameGetChild(detail, VN_CRAFT_ROW_CHILD_SKILL);
    const FrameId gold = FrameGetChild(detail, VN_CRAFT_ROW_CHILD_GOLD);
    DlgPixelCheck({
        Middle("iron image", image(0), DataShellCraftElementColour(IRON)),
        Middle("hide image (image 40)", image(1), DataShellCraftElementColour(40)),
        Middle("skill point icon", FrameGetChild(skill, VN_CRAFT_SKILL_CHILD_ICON),
               DATA_SHELL_CRAFT_SKILL_POINT_COLOUR),
        Middle("gold icon", FrameGetChild(gold, GM_GOLD_CHILD_ICON_GOLD), DATA_SHELL_GOLD_ICON_COLOURS[1]),
        DlgPixelButton("craft button (nothing held)", FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)),
        DlgPixelButton("exit button", FrameGetChild(page, VN_CRAFT_CHILD_EXIT)),
    });
    // The materials stand right to left: the first at the right.
    EXPECT_GT(FrameGetFrameRect(image(0)).x0, FrameGetFrameRect(image(1)).x1);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT)));
}

}  // namespace
