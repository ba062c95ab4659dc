#include "agentview/avmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchardata.h"
#include "agentview/avprefs.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/mapapi.h"

namespace {

// Shared by all tests in the file, so each SetUp has to clear it.
std::vector<std::string> s_calls;

// A detached view under a chosen id that records what the manager asks of it.
class RecView : public CAgentView {
public:
    // The id, position and radius are in place before ManagerAddView sees the view, which files it
    // by them.
    RecView(uint32_t id, uint32_t kind, float x = 0, float y = 0) : CAgentView(0, kind) {
        m_agentId = id;
        m_position[0] = x;
        m_position[1] = y;
        m_cylinder[1][0] = 10;
    }
    void Update(float) override { s_calls.push_back("Update " + std::to_string(m_agentId)); }
    void FlushActions() override { s_calls.push_back("Flush " + std::to_string(m_agentId)); }
    // Returning false leaves the view with an empty model range, so the render passes in these
    // tests yield 0 models.
    bool AddRenderModels(bool culled, float, TArray<HGrModel> *) override {
        s_calls.push_back("Render " + std::to_string(m_agentId) + (culled ? " culled" : ""));
        return false;
    }
};

class AvManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    }
    // Destroying the remaining views still calls into the selection, so that is shut down second.
    void TearDown() override {
        ManagerShutdown();
        SelectShutdown();
    }
    static RecView *Add(uint32_t id, uint32_t kind, float x = 0, float y = 0) {
        auto *v = new RecView(id, kind, x, y);
        ManagerAddView(v);
        return v;
    }
    static std::vector<uint32_t> Ids(const TArray<uint32_t> &ids) {
        return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
    }
};

// Ids 3, 9 and 12 need 13 slots. Removing 9 leaves a gap below 12 and changes nothing; removing 12
// then trims past that gap down to 4.
TEST_F(AvManagerTest, TableShrinksOnlyWhenTheLastEntryGoes) {
    Add(3, AV_VIEW_CHAR);
    CAgentView *item = Add(9, AV_VIEW_ITEM);
    CAgentView *gadget = Add(12, AV_VIEW_GADGET);
    EXPECT_EQ(ManagerGetTableCount(), 13u);
    SelectSetTargets(3, 9);
    EXPECT_EQ(ManagerFindChar(3), ManagerFindAgent(3));
    EXPECT_EQ(ManagerFindGadget(3), nullptr);
    EXPECT_EQ(ManagerFindItem(9), item);
    EXPECT_EQ(ManagerFindAgent(400), nullptr);

    // The selection lets go of views that leave.
    ManagerDestroyView(item);
    EXPECT_EQ(AvSelectGetAutoTarget(), 0u);
    EXPECT_EQ(ManagerGetTableCount(), 13u);
    ManagerDestroyView(gadget);
    EXPECT_EQ(ManagerGetTableCount(), 4u);
    ManagerDestroyView(ManagerFindAgent(3));
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(ManagerGetTableCount(), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Flush 9", "Flush 12", "Flush 3"}));
}

// The views are added as 5, 2, 4 but updated as 2, 4, 5. The gadget is not flushed, because a
// stalled order clears the actions of character views only.
TEST_F(AvManagerTest, UpdatePassVisitsEveryViewInIdOrderAndFlushesAStalledOrder) {
    Add(5, AV_VIEW_GADGET);
    Add(2, AV_VIEW_CHAR);
    Add(4, AV_VIEW_CHAR);
    // An action queued more than 5 s ago once the clock is past 30 s.
    CCharView holder(0, AV_VIEW_CHAR, 0, 1, 0);
    QueueCastTime(&holder, 1.0f);
    TriggerAdvance(31.0f);
    CharDataApplyStatRate(CharDataGet(2), AV_CHAR_STAT_ENERGY, -1.0f);
    ManagerUpdatePass(0.5f);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Flush 2", "Flush 4", "Update 2", "Update 4", "Update 5"}));
    EXPECT_FALSE(IsActionOrderStalled());
    // The trigger clock outlives this test, so it is set back for the ones that follow.
    TriggerClockReset();
    // The rate of -1 acted for the half second of the pass, which shows that the pass advances
    // character data too.
    EXPECT_FLOAT_EQ(CharDataFind(2)->stat[AV_CHAR_STAT_ENERGY].valueB, 0.5f);
    CharDataShutdown();
}

TEST_F(AvManagerTest, ZeroSecondsUpdateDoesNothing) {
    Add(1, AV_VIEW_GADGET);
    AvUpdate(0);
    EXPECT_TRUE(s_calls.empty());
}

// The item lies more than 26000 units from the eye, far beyond the range of 5000. It is still
// asked for models, only with the culled argument set.
TEST_F(AvManagerTest, RenderPassCullsViewsOutOfRange) {
    Add(1, AV_VIEW_GADGET, 1000, 1000);
    Add(2, AV_VIEW_ITEM, 20000, 20000);
    AvSetViewPoint({1000, 1200, -500}, {1000, 1000, 0});
    TArray<HGrModel> models;
    EXPECT_EQ(ManagerRenderPass(0.25f, &models), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Render 1", "Render 2 culled"}));
    models.Free();
}

// Character views render between a pushed and popped transform level, on a
// device that records its requests.
class AvManagerDeviceTest : public GrDeviceTest {
protected:
    // The device comes up before the manager and goes down after it, so it is there while views
    // are rendered and destroyed.
    void SetUp() override {
        GrDeviceTest::SetUp();
        s_calls.clear();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    }
    void TearDown() override {
        ManagerShutdown();
        GrDeviceTest::TearDown();
    }
};

// The gadget is added first, yet the character renders before it, because the character list is
// walked ahead of the other one.
TEST_F(AvManagerDeviceTest, CharacterViewsRenderFirst) {
    ManagerAddView(new RecView(4, AV_VIEW_GADGET, 1000, 1000));
    ManagerAddView(new RecView(2, AV_VIEW_CHAR, 1000, 1100));
    AvSetViewPoint({1000, 1200, -500}, {1000, 1000, 0});
    TArray<HGrModel> models;
    EXPECT_EQ(ManagerRenderPass(0.25f, &models), 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"Render 2", "Render 4"}));
    models.Free();
}

// View 2 at (5000, 5000) falls outside the cells the rectangle touches. The array is cleared
// between the calls because enumeration appends.
TEST_F(AvManagerTest, EnumerationByFilterAndRectangle) {
    Add(1, AV_VIEW_CHAR, 100, 100);
    Add(2, AV_VIEW_GADGET, 5000, 5000);
    Add(3, AV_VIEW_ITEM, 120, 100);
    Add(4, AV_VIEW_GADGET, 150, 150);
    TArray<uint32_t> ids;
    ManagerEnumAgents(AV_VIEW_GADGET | AV_VIEW_ITEM, &ids);
    EXPECT_EQ(Ids(ids), (std::vector<uint32_t>{2, 3, 4}));
    ids.Clear();
    ManagerEnumAgentsInRect(MapRect{0, 0, 1000, 1000}, 0xFFFFFFFF, &ids);
    EXPECT_EQ(Ids(ids), (std::vector<uint32_t>{1, 3, 4}));
    ids.Free();
}

// The depth runs -1, -2, -1, 0 over two hides and two shows, then 1 and 0 again. The selection
// goes at the first hide and returns only when the depth is back at 0.
TEST_F(AvManagerTest, HideInterfaceDepth) {
    CAgentView *v = Add(1, AV_VIEW_GADGET);
    SelectSetTargets(1, 0);
    ManagerHideInterface();
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    ManagerHideInterface();
    EXPECT_EQ(v->m_viewFlags & AV_VIEW_FLAG_NO_INTERFACE, AV_VIEW_FLAG_NO_INTERFACE);
    ManagerShowInterface();
    EXPECT_FALSE(ManagerIsInterfaceShown());
    ManagerShowInterface();
    EXPECT_TRUE(ManagerIsInterfaceShown());
    EXPECT_EQ(v->m_viewFlags & AV_VIEW_FLAG_NO_INTERFACE, 0u);
    EXPECT_EQ(AvSelectGetManualTarget(), 1u);
    // Showing while shown raises the depth; one hide then only lowers it.
    ManagerShowInterface();
    ManagerHideInterface();
    EXPECT_TRUE(ManagerIsInterfaceShown());
    EXPECT_EQ(AvSelectGetManualTarget(), 1u);
}

// Covers both ways to a flag: views already present are marked when the filter is set, and view 3
// when it is added under a filter already in force.
TEST_F(AvManagerTest, HighlightFiltersMarkTheViews) {
    CAgentView *gadget = Add(1, AV_VIEW_GADGET);
    CAgentView *item = Add(2, AV_VIEW_ITEM);
    EXPECT_EQ(ManagerSetFilterA(AV_VIEW_GADGET), 1u);
    EXPECT_EQ(ManagerSetFilterA(AV_VIEW_GADGET), 0u);
    EXPECT_TRUE(gadget->m_viewFlags & AV_VIEW_FLAG_FILTER_A);
    EXPECT_FALSE(item->m_viewFlags & AV_VIEW_FLAG_FILTER_A);
    ManagerSetFilterB(AV_VIEW_ITEM);
    CAgentView *later = Add(3, AV_VIEW_ITEM);
    EXPECT_TRUE(later->m_viewFlags & AV_VIEW_FLAG_FILTER_B);
    ManagerSetFilterA(0);
    EXPECT_FALSE(gadget->m_viewFlags & AV_VIEW_FLAG_FILTER_A);
    ManagerSetFilterB(0);
}

// Two raises need two drops before the alert ends. The focus set on agent 6 reads as 0 until its
// view is added, then as 6 without being set again.
TEST_F(AvManagerTest, AlertCountAndFocus) {
    ManagerAlertRaise();
    ManagerAlertRaise();
    ManagerAlertDrop();
    EXPECT_TRUE(ManagerIsAlert());
    ManagerAlertDrop();
    EXPECT_FALSE(ManagerIsAlert());
    AgentTestWorld world;  // the player's own agent is asked for
    ManagerSetFocusAgent(6);
    EXPECT_EQ(ManagerGetFocusAgent(), 0u);  // no view yet
    Add(6, AV_VIEW_CHAR);
    EXPECT_EQ(ManagerGetFocusAgent(), 6u);
}

}  // namespace
