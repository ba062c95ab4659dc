// The PvP item creation window on the OpenGL back-end with the packed test
// art: before the equipment table arrives the Create button shows its
// disabled face and the equip box its checked mark, where the layout put them.
#include <gtest/gtest.h>

#include <memory>

#include "base/rtl/rtlprop.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclictx.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/pvpitem/pvpitemcreate.h"
#include "ui/game/testsupport/gmtestpixelworld.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3;

class PvpItemCreatePixelTest : public GmWorldPixelTestBase {};

TEST_F(PvpItemCreatePixelTest, CreateShowsItsDisabledFaceAndTheEquipBoxItsCheckedMark) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId window = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        m_world->EnterControlled(ME, PLAYER);
        CharCliPlayerGrow(PLAYER)->data[CHAR_DATA_FLAGS] |= CHAR_PLAYER_FLAG_11;
        window = FrameCreate(FrameGetRoot(), 0, 1, PvpItemCreateProc, 0, nullptr);
        m_made.push_back(window);
        FrameSetRect(window, {100, 100}, {640, 480});
    });
    ASSERT_TRUE(window);
    Render();
    FrameId create = 0, equip = 0;
    bool createEnabled = true;
    InContext([&] {
        create = FrameGetChild(window, PVP_CREATE_CHILD_CREATE);
        equip = FrameGetChild(window, PVP_CREATE_CHILD_EQUIP);
        createEnabled = create && FrameIsEnabled(create);
    });
    ASSERT_TRUE(create);
    ASSERT_TRUE(equip);
    EXPECT_FALSE(createEnabled);
    InContext([&] { DlgPixelCheck({DlgPixelButton("Create", create), DlgPixelBox("equip box", equip, true)}); });
}

}  // namespace
