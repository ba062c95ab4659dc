// The template windows on the OpenGL back-end with the packed art: the load
// dialog lays its list out with the folder row's icon showing, and the
// storage menu's button shows its icon (one colour per icon cell in the
// test art) over its background.
#include <gtest/gtest.h>

#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/templates/templateslist.h"
#include "ui/game/templates/templatesstorage.h"
#include "ui/game/templates/templateswindows.h"

namespace {

class TemplatesWindowsPixelTest : public UiPixelTestBase {
protected:
    InTestRoot m_root;
};

TEST_F(TemplatesWindowsPixelTest, LoadDialogListRowAndStorageButtonShowTheirArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dialog = 0, menu = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        AccountTemplateDataSkill data{};
        data.profPrimary = 1;
        uint32_t error = 0;
        ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Top\\build", data, &error));
        static const TemplatesLoadParam s_load{ACCOUNT_TEMPLATE_TYPE_SKILL, 7};
        dialog = FrameCreate(FrameGetRoot(), 0, 1, TemplatesLoadProc, reinterpret_cast<uintptr_t>(&s_load), nullptr);
        m_made.push_back(dialog);
        FrameSetRect(dialog, {100, 100}, {500, 400});
        menu = FrameCreate(FrameGetRoot(), 0, 2, TemplatesStorageMenuProc, 0, nullptr);
        m_made.push_back(menu);
        FrameSetRect(menu, {700, 100}, {23, 23});
        FrameSendMsg(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, FrameMsgFromValue(0), nullptr);
    });
    ASSERT_TRUE(dialog && menu);
    Render();

    const FrameId list = FrameGetChild(dialog, 4);
    ASSERT_TRUE(list);
    const FrameRect listRect = FrameGetFrameRect(list);
    // The list fills the dialog's left half above the row of buttons.
    EXPECT_FLOAT_EQ(listRect.x0, 100);
    EXPECT_GT(listRect.y0, 100 + 24);
    const FrameId page = CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW));
    const FrameId row = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0);
    ASSERT_TRUE(row);
    const FrameRect r = FrameGetFrameRect(row);
    FrameId button = 0;
    FrameSendMsg(FrameGetChild(menu, 0), 73, nullptr, &button);
    ASSERT_TRUE(button);
    const FrameRect b = FrameGetFrameRect(button);
    DlgPixelCheck({
        DlgPixelAt("folder icon", row, 1 + TEMPLATES_ITEM_ICON / 2, (r.y1 - r.y0) / 2,
                   DATA_SHELL_TEMPLATES_ICON_COLOURS[TEMPLATES_ICON_FOLDER]),
        DlgPixelAt("storage icon", button, (b.x1 - b.x0) / 2, (b.y1 - b.y0) / 2,
                   DataShellTpWinColour(DATA_SHELL_TPWIN_ART_ICONS, 0)),
    });
}

}  // namespace
