// The attributes window's pages on the OpenGL back-end with the packed test
// art: the attribute list's lower and raise buttons show the state images
// of their sheet, the factions page the icon of its one shown faction, and
// the titles page the check box of a displayable title and the account
// page its statistic's value box, each where the layout put it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlstat.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/testsupport/gmtestpixelworld.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// ME is the controlled agent's id and PLAYER the player's id. They differ, so mixing them up would
// show in the results.
constexpr uint32_t ME = 7, PLAYER = 3;

// Probes the centre of a frame. Subtracting the rectangle's origin gives an offset within the
// frame, so a 32 by 32 icon is probed at (16, 16) wherever the layout put it.
DlgPixelProbe Middle(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    return DlgPixelAt(what, frame, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, argb);
}

class AttribPixelTest : public GmWorldPixelTestBase {
protected:
    // The character client with ME controlled, in the test's context.
    void World() {
        // Takes the current property context, so World has to run inside InContext. It must also
        // come before a page is made, since the pages read the character client while they are
        // created.
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        m_world->EnterControlled(ME, PLAYER);
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        MissionCliContextGet()->playerId = PLAYER;
    }
    FrameId Make(FrameProc proc, FramePoint at, FrameSize size) {
        // The child code is one more than the number of frames made so far, which keeps the codes
        // under the root distinct: 1 for the first, 2 for the second.
        const FrameId f = FrameCreate(FrameGetRoot(), 0, int32_t(m_made.size() + 1), proc, 0, nullptr);
        m_made.push_back(f);
        FrameSetRect(f, at, size);
        return f;
    }
};

// One page with what it shows: the state `prepare` gives the character
// client, the page's procedure, what `show` tells the page once made, and the
// probes of what it painted.
struct PageCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    FrameProc proc;
    // These are plain function pointers, so the lambdas in the table cannot capture. What they
    // need comes from the constants or the page argument.
    void (*prepare)();
    void (*show)(FrameId page);
    // Called after rendering, when the frames have their final rectangles and the pixels are there
    // to compare.
    std::vector<DlgPixelProbe> (*probes)(FrameId page);
};

const PageCase s_pages[] = {
    {"ListButtonsShowTheirStateImages", AttribListProc,
     [] {
         CharCliAttribCreate(ME, 1, 10);
         CharCliProfessionSet(ME, 5, 0, 0);
         CharCliAttribSetOne(ME, 1, 11, 11);  // 1 point left of the 20 needed: the raise is disabled
         // A second attribute at a middle rank checks that the lower button's image does not
         // depend on the row.
         CharCliAttribSetOne(ME, 2, 3, 3);
     },
     [](FrameId list) { FrameSendMsg(list, ATTRIB_LIST_MSG_AGENT, FrameMsgFromValue(int32_t(ME)), nullptr); },
     [](FrameId list) {
         // Walks from the list's rows to the item whose code is the attribute, then to the holder,
         // then to the button inside it.
         const auto button = [&](uint32_t attrib, int32_t holder) {
             return FrameGetChild(
                 FrameGetChild(CtlFrameListGetItemFrameId(AttribListGetRows(list), int32_t(attrib)), holder),
                 ATTRIB_BTN_CHILD_BUTTON);
         };
         const uint32_t art = DATA_SHELL_ATTR_BUTTON_ART;
         // Images 0 and 7 are the sheet's enabled lower button and disabled raise button, the same
         // indexes AttribBtnImageIndex gives for those states.
         return std::vector<DlgPixelProbe>{
             Middle("lower, rank 11", button(1, ATTRIB_ROW_CHILD_DEC), DataShellAttrArtColour(art, 0)),
             Middle("raise, too few points", button(1, ATTRIB_ROW_CHILD_INC), DataShellAttrArtColour(art, 7)),
             Middle("lower, rank 3", button(2, ATTRIB_ROW_CHILD_DEC), DataShellAttrArtColour(art, 0)),
         };
     }},
    {"FactionsPageShowsTheIconOfItsShownFaction", AttribFactionsPageProc, [] {}, [](FrameId) {},
     [](FrameId page) {
         const FrameId row = CtlFrameListGetItemFrameId(AttribPageGetRows(page), 2);
         const FrameId icon = FrameGetChild(row, ATTRIB_FACTION_CHILD_ICON);
         // The size is checked first, so a stretched icon fails here even if its centre still has
         // the right colour.
         const FrameRect r = FrameGetFrameRect(icon);
         EXPECT_FLOAT_EQ(r.x1 - r.x0, 32);
         EXPECT_FLOAT_EQ(r.y1 - r.y0, 32);
         return std::vector<DlgPixelProbe>{
             Middle("faction 2's icon", icon, DataShellAttrArtColour(DATA_SHELL_ATTR_FACTION_ART[2], 0))};
     }},
    {"TitlesPageShowsTheCheckBoxOfADisplayableTitle", AttribTitlesPageProc,
     [] {
         // The box is checked when the player's displayed tier equals the title's tier. Both are 1
         // here, and the title's display tier is 0, so the box is also shown and enabled.
         CharCliPlayerSetTitleTier(PLAYER, 1);
         const CharTestRecord tier = CharTestRecv(244, {1u, 0u, 100u, TextEncodeId(27709)});
         CharCliMsgDispatch(tier.data(), nullptr);
         // In order: title 4, flags 0, 150 points, tier 1 starting at 100, next tier 2 at 200, an
         // unused word, display tier 0, then the bar and tooltip templates.
         const CharTestRecord title = CharTestRecv(247, {4u, 0u, 150u, 1u, 100u, 2u, 200u, 0u, 0u, TextEncodeId(1),
                                                         TextEncodeId(2)});
         CharCliMsgDispatch(title.data(), nullptr);
     },
     [](FrameId) {},
     [](FrameId page) {
         const FrameId check =
             FrameGetChild(CtlFrameListGetItemFrameId(AttribPageGetRows(page), 4), ATTRIB_TITLE_CHILD_CHECK);
         return std::vector<DlgPixelProbe>{DlgPixelBox("displayed title", check, true)};
     }},
    {"AccountPageShowsItsStatisticsValueBox", AttribAccountPageProc, [] {}, [](FrameId) {},
     [](FrameId page) {
         // The value box lies several levels down: section, list, the item for this statistic, its
         // child 0, then the value part.
         const FrameId section = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_SECTION);
         const FrameId list = FrameGetChild(section, ATTRIB_SECTION_CHILD_LIST);
         const FrameId stat = FrameGetChild(CtlFrameListGetItemFrameId(list, ATTRIB_ACCOUNT_STAT_KIND), 0);
         const FrameId value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
         // Probes 2 pixels in from the corner, where the panel's corner art is expected, and not
         // the centre as the other probes do.
         return std::vector<DlgPixelProbe>{DlgPixelAt("account statistic's value box", value, 2, 2,
                                                      UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_CORNER))};
     }},
};

class AttribPagePixelTest : public AttribPixelTest, public testing::WithParamInterface<PageCase> {};

// The order matters: the client's state is prepared before the page is created, the page is told
// what to show once it exists, and the probes are built after Render because they use the laid out
// rectangles.
TEST_P(AttribPagePixelTest, Shows) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const PageCase &c = GetParam();
    FrameId page = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        World();
        c.prepare();
        page = Make(c.proc, {100, 200}, {300, 300});
        c.show(page);
    });
    ASSERT_TRUE(page);
    Render();
    DlgPixelCheck(c.probes(page));
}

INSTANTIATE_TEST_SUITE_P(Pages, AttribPagePixelTest, testing::ValuesIn(s_pages),
                         [](const testing::TestParamInfo<PageCase> &info) { return info.param.name; });

}  // namespace
