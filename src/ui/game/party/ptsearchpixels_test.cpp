// The party search window drawn by the running frame system into the OpenGL
// device and read back: a listing group with one entry whose listing asked
// to join the own listing wears the incoming-request icon of the packed
// test art, and the icon stands at the entry's left edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "const/constmission.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclisearch.h"
#include "ui/game/gmcontext.h"
#include "ui/game/party/ptsearch.h"
#include "ui/game/party/testsupport/ptsearchtest.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int SCREEN_H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t MISSION = 40;
constexpr uint32_t OWN_LISTING = 1, ASKING = 4, CATEGORY = 2;

void ExpectPixel(float x, float y, uint32_t argb, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), SCREEN_H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((argb >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << argb;
}

void AddListing(uint32_t searchId, uint32_t category) {
    PartySearchState &s = PartyCliContextGet()->search;
    if (s.entries.size() <= searchId)
        s.entries.resize(searchId + 1);
    auto e = std::make_unique<PartySearchEntry>();
    e->searchId = searchId;
    e->type = category;
    e->partySize = 1;
    e->name[0] = u'L';
    s.entries[searchId] = std::move(e);
}

class PtSearchPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        GmContextDestroy();
        ConstMissionUseTable(nullptr);
    }
    std::vector<ConstMission> missions;
};

TEST_F(PtSearchPixelTest, AnAskingListingShowsTheIncomingRequestIcon) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    missions.resize(MISSIONS);
    for (uint32_t m = 0; m < MISSIONS; ++m)
        missions[m] = ConstMissionGetClientData(m);
    missions[MISSION] = {};
    missions[MISSION].type = 1;
    missions[MISSION].maxPartySize = 8;
    missions[MISSION].secondPartyLimit = 8;
    ConstMissionUseTable(missions.data());
    FrameId window = 0;
    InContext([&] {
        GmContextCreate();
        MissionCliContextGet()->missionId = MISSION;
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        PartyCliContextGet()->flags |= PARTY_CLI_LEADER;
        AddListing(OWN_LISTING, 0);
        AddListing(ASKING, CATEGORY);
        PartyCliContextGet()->search.ownId = OWN_LISTING;
        PartyCliContextGet()->search.requestsIn.words = {1u << ASKING};
        window = FrameCreate(FrameGetRoot(), 0, 29, PtSearchProc, 0, u"PartySearch");
        m_made.push_back(window);
        FrameSetRect(window, {100, 100}, {800, 500});
        // Rows are made as the list lays out: here, while the listings the
        // test filed by hand are in the party client.
        FrameLayoutUpdate();
    });
    ASSERT_TRUE(window);
    Render();
    FrameRect icon{}, entry{};
    bool shown = false;
    InContext([&] {
        const FrameId page = CtlPageGetPageFrame(FrameGetChild(window, PT_SEARCH_CHILD_PAGES), int32_t(LIST_PARTIES));
        const FrameId groups = CtlViewGetPage(FrameGetChild(page, PT_SEARCH_LIST_CHILD_VIEW));
        const FrameId group = CtlFrameListGetItemFrameId(groups, int32_t(CATEGORY));
        const FrameId row = PtSearchTestRow(group, ASKING);
        ASSERT_TRUE(row);
        const FrameId image = FrameGetChild(row, PT_SEARCH_ENTRY_CHILD_ICON);
        shown = FrameIsShown(image) && FrameIsShown(row) && FrameIsShown(group);
        icon = FrameGetFrameRect(image);
        entry = FrameGetFrameRect(row);
    });
    ASSERT_TRUE(shown);
    // Icon at its size, 4 units in from the entry's left,
    // vertically centred.
    EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 32);
    EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 16);
    EXPECT_NEAR(icon.x0 - entry.x0, 4, 0.5f);
    EXPECT_NEAR((icon.y0 + icon.y1) / 2, (entry.y0 + entry.y1) / 2, 0.5f);
    const uint32_t incoming = DataShellPtSearchIconColour(0);
    ExpectPixel((icon.x0 + icon.x1) / 2, (icon.y0 + icon.y1) / 2, incoming, "incoming-request icon");
    ExpectPixel(icon.x0 + 4, icon.y0 + 4, incoming, "icon's corner");
}

}  // namespace
