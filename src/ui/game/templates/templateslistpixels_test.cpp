// The template list on the OpenGL back-end with the packed art: one folder
// down, the rows of the parent folder, a folder and a template each show
// their icon (one colour per icon in the test art) at the row's left.
#include <gtest/gtest.h>

#include <filesystem>

#include "account/cli/acctclitemplate.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/templates/templateslist.h"

namespace fs = std::filesystem;

namespace {

class TemplatesListPixelTest : public UiPixelTestBase {
protected:
    InTestRoot m_root;
};

TEST_F(TemplatesListPixelTest, RowsShowTheirIcons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId list = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        AccountTemplateDataSkill data{};
        data.profPrimary = 1;
        uint32_t error = 0;
        ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Top\\Inner\\deep", data, &error));
        ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Top\\build", data, &error));
        list = FrameCreate(FrameGetRoot(), 0, 1, TemplatesListProc, 0, nullptr);
        m_made.push_back(list);
        FrameSetRect(list, {200, 100}, {300, 400});
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SET_TYPE, FrameMsgFromValue(0), nullptr);
        FrameLayoutUpdate();  // rows are made for the entries in view
        const FrameId page = CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW));
        const FrameId top = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0);
        ASSERT_TRUE(top);
        int32_t code = 0;
        FrameSendMsg(top, TEMPLATES_ITEM_MSG_GET_CODE, nullptr, &code);
        const TemplatesListSelection s{uint32_t(code) / 2, 0};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &s, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
        // Nothing selected: the rows show no highlight over their icons.
        const TemplatesListSelection none{0, 1};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, &none, nullptr);
    });
    ASSERT_TRUE(list);
    Render();

    const FrameId page = CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW));
    std::vector<FrameId> rows;
    for (FrameId item = FrameGetRelation(page, FRAME_RELATION_FIRST_CHILD, 0); item;
         item = FrameGetRelation(page, FRAME_RELATION_NEXT_CHILD, item))
        rows.push_back(item);
    ASSERT_EQ(rows.size(), 3u);  // "..", the folder, the template
    auto icon = [](const char *what, FrameId row, uint32_t colour) {
        const FrameRect r = FrameGetFrameRect(row);
        // The icon is 16 x 16 at the left of the client area (left inset 1), centred in height.
        return DlgPixelAt(what, row, 1 + TEMPLATES_ITEM_ICON / 2, (r.y1 - r.y0) / 2, colour);
    };
    DlgPixelCheck({
        icon("parent folder icon", rows[0], DATA_SHELL_TEMPLATES_ICON_COLOURS[TEMPLATES_ICON_PARENT]),
        icon("folder icon", rows[1], DATA_SHELL_TEMPLATES_ICON_COLOURS[TEMPLATES_ICON_FOLDER]),
        icon("template icon", rows[2], DATA_SHELL_TEMPLATES_ICON_COLOURS[TEMPLATES_ICON_TEMPLATE]),
    });
    // The rows stand one under the other from the top.
    EXPECT_GT(FrameGetFrameRect(rows[0]).y0, FrameGetFrameRect(rows[1]).y0);
    EXPECT_GT(FrameGetFrameRect(rows[1]).y0, FrameGetFrameRect(rows[2]).y0);
}

}  // namespace
