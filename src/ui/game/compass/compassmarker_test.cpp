// The compass's markers headless: which markers it takes, where and how
// opaque they are drawn, the explored-grid rule and the two lookups.
#include "ui/game/compass/compassmarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/testsupport/compasstestmission.h"

namespace {

constexpr float RECT[4] = {0, 14, 128, 142};  // dial side 128, y0 14
constexpr float CENTRE[2] = {60000, 60000};
constexpr float UP[2] = {0, 1};

class CompassMarkerTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_client = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        m_mission = std::make_unique<CCompassTestMission>();
    }
    void TearDown() override {
        m_markers.reset();
        m_mission.reset();
        m_wire.reset();
        m_client.reset();
        GrDeviceTest::TearDown();
    }
    // A marker dx, dy world units from the centre.
    void Add(uint32_t id, float dx, float dy, uint32_t flags = COMPASS_MARKER_FLAG_COMPASS) {
        ASSERT_TRUE(m_wire->Send(CharTestRecv(
            141, {id, CharTestBits(CENTRE[0] + dx), CharTestBits(CENTRE[1] + dy), 0, 0, flags, 0, u"camp"})));
        if (m_markers)
            m_markers->OnMarkerChanged(id);
    }
    void Open() {
        m_markers = std::make_unique<CCompassMarkers>(RECT);
        m_markers->Update(CENTRE, UP);
    }
    // The colour of the first vertex drawn for the n-th drawn marker of page 0.
    uint32_t DrawnArgb(uint32_t n) const {
        auto *set = dynamic_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(m_markers->pages[0]->dynaset));
        EXPECT_NE(set, nullptr);
        if (!set || set->m_vertexCount < 4 * (n + 1))
            return 0;
        return reinterpret_cast<const CCompassMarkers::Vertex *>(set->m_vertices.Ptr())[4 * n].argb;
    }

    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CharTestWire> m_wire;
    std::unique_ptr<CCompassTestMission> m_mission;
    std::unique_ptr<CCompassMarkers> m_markers;
};

TEST_F(CompassMarkerTest, OnlyMarkersForTheCompassTakeASlot) {
    Add(1, 100, 0, 0);
    Add(2, 100, 0, COMPASS_MARKER_FLAG_ALWAYS);
    Add(3, 100, 0);
    Open();
    ASSERT_EQ(m_markers->entries.Count(), 4u);
    EXPECT_EQ(m_markers->entries[1].slot, CCompassMarkers::NO_SLOT);
    EXPECT_EQ(m_markers->entries[2].slot, CCompassMarkers::NO_SLOT);
    EXPECT_EQ(m_markers->entries[3].slot, 0u);
    EXPECT_EQ(m_markers->nextSlot, 1u);
    // Refreshing keeps the slot.
    Add(3, 200, 0);
    EXPECT_EQ(m_markers->entries[3].slot, 0u);
    EXPECT_EQ(m_markers->nextSlot, 1u);
}

TEST_F(CompassMarkerTest, DistanceSetsPlaceAndOpacity) {
    struct Case {
        float dx, dy;
        uint32_t alpha;
        float x, y;  // where it is drawn
    } cases[] = {
        // Beyond 4500 world units: pinned to the rim (0.40625 of 128 = 52 from the centre).
        {9000, 0, 191, 64 + 52, 78},
        {0, -6000, 191, 64, 78 - 52},
        // The rim band fades in from 158.
        {4000, 0, uint32_t(std::floor((4000 * COMPASS_DIAL_SCALE - 0.328125f) / 0.078125f * 33.149994f + 158.1f)),
         64 + 4000 * COMPASS_DIAL_SCALE * 128, 78},
        {2000, 0, 158, 64 + 2000 * COMPASS_DIAL_SCALE * 128, 78},
        // Near the player it fades out.
        {500, 0, uint32_t(std::floor(500 * COMPASS_DIAL_SCALE * 158.1f / 0.1015625f)),
         64 + 500 * COMPASS_DIAL_SCALE * 128, 78},
    };
    uint32_t id = 1;
    for (const Case &c : cases)
        Add(id++, c.dx, c.dy);
    Open();
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const CCompassMarkers::Entry &e = m_markers->entries[i + 1];
        // Pinning divides by the math library's fast square root.
        EXPECT_NEAR(e.x, cases[i].x, 0.25f) << i;
        EXPECT_NEAR(e.y, cases[i].y, 0.25f) << i;
        EXPECT_EQ(DrawnArgb(i), cases[i].alpha << 24 | 0xFFFFFF) << i;
    }
    m_markers->SetHovered(5);
    m_markers->Update(CENTRE, UP);
    EXPECT_EQ(DrawnArgb(4), 0xFFFFFFFFu);
    // A quarter turn of the dial: east goes down.
    const float turned[2] = {1, 0};
    m_markers->Update(CENTRE, turned);
    EXPECT_NEAR(m_markers->entries[1].x, 64, 1e-3f);
    EXPECT_NEAR(m_markers->entries[1].y, 78 + 52, 0.25f);
}

TEST_F(CompassMarkerTest, UnexploredAndOutOfGridMarkersHideUntilExplored) {
    // 64 x 64 explored blocks; the centre lies in map texel (625, 1423.3), block (19, 44).
    CMapTestWorld::SetExplored(64, 64);
    Add(1, 0, 100);                   // block (19, 44): unexplored yet
    Add(2, 0, 0, COMPASS_MARKER_FLAG_COMPASS | COMPASS_MARKER_FLAG_ALWAYS);
    Add(3, 200000, 0);                // beyond the grid: unexplored, not an assertion
    Open();
    EXPECT_FALSE(m_markers->entries[1].visible);
    EXPECT_TRUE(m_markers->entries[2].visible);
    EXPECT_FALSE(m_markers->entries[3].visible);
    EXPECT_EQ(m_markers->entries[1].slot, 0u);  // a slot all the same: it is meant for the compass
    CMapTestWorld::Explore(19, 44);
    m_markers->Refresh();
    EXPECT_TRUE(m_markers->entries[1].visible);
    EXPECT_FALSE(m_markers->entries[3].visible);
}

TEST_F(CompassMarkerTest, TheSeventeenthSlotStartsASecondPage) {
    for (uint32_t id = 1; id <= 17; ++id)
        Add(id, float(id) * 10, 0);
    Open();
    EXPECT_EQ(m_markers->pages.Count(), 2u);
    EXPECT_EQ(m_markers->entries[17].slot, 16u);
}

TEST_F(CompassMarkerTest, LookupsBreakTiesByIdOppositeWays) {
    Add(4, 1000, 0);
    Add(7, -1000, 0);
    Open();
    // Both 1000 world units from the centre.
    const float centreClient[2] = {64, 78};
    float drawn[2] = {};
    EXPECT_EQ(m_markers->FindAt(centreClient, drawn), 0u);  // too far for a hover
    const float between[2] = {64 + 1000 * COMPASS_DIAL_SCALE * 128, 78 + 1};
    EXPECT_EQ(m_markers->FindAt(between, drawn), 4u);
    EXPECT_NEAR(drawn[0], between[0], 1e-3f);
    const float q[2] = {CENTRE[0], CENTRE[1] + 100};
    EXPECT_EQ(m_markers->FindNearWorldPoint(q), 0u);  // 1005 units: beyond about 519
    // Halfway between two markers 800 units apart: both 400 away.
    Add(5, 2000, 3000);
    Add(9, 2800, 3000);
    const float mid[2] = {CENTRE[0] + 2400, CENTRE[1] + 3000};
    EXPECT_EQ(m_markers->FindNearWorldPoint(mid), 9u);
    m_markers->Update(CENTRE, UP);
    const float midClient[2] = {64 + 2400 * COMPASS_DIAL_SCALE * 128, 78 + 3000 * COMPASS_DIAL_SCALE * 128};
    EXPECT_EQ(m_markers->FindAt(midClient, nullptr), 5u);
}

}  // namespace
