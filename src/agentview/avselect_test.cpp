#include "agentview/avselect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcycle.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avtrigger.h"
#include "agentview/avview.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "mission/cli/mscliapi.h"

namespace {

// A model-less view of any kind at a point.
class PlainView : public CAgentView {
public:
    PlainView(uint32_t id, uint32_t kind, float x, float y, float z) : CAgentView(0, kind) {
        m_agentId = id;
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
        m_cylinder[1][0] = 10;
        m_cylinder[1][1] = 100;
    }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        AvMapLoad();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        TriggerClockReset();
        SelectInitialize();
        ManagerSetFocusPoint({5000, 5000, 0});
        // Looking along +x.
        AvSetViewPoint({4000, 5000, -500}, {5000, 5000, 0});
    }
    void TearDown() override {
        SelectShutdown();
        CharViewShutdown();
        ManagerShutdown();
        AvMapUnload();
        MapTestUnload();
        TriggerShutdown();
        TriggerClockReset();
    }
    static CCharView *Char(uint32_t id, uint8_t allegiance, float x, float y) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, allegiance, 0);
        view->m_agentId = id;
        view->m_position[0] = x;
        view->m_position[1] = y;
        ManagerAddView(view);
        return view;
    }
    static CAgentView *Gadget(uint32_t id, float x, float y, float z = 0) {
        auto *view = new PlainView(id, AV_VIEW_GADGET, x, y, z);
        ManagerAddView(view);
        return view;
    }
    static AvTargetNotice Notice(const FrameTestNotice &n) {
        AvTargetNotice r{};
        EXPECT_EQ(n.bytes.size(), sizeof(r));
        std::memcpy(&r, n.bytes.data(), std::min(sizeof(r), n.bytes.size()));
        return r;
    }
    static uint32_t Marks(uint32_t id) {
        return ManagerFindAgent(id)->m_viewFlags &
               (AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_AUTO_TARGET | AV_VIEW_FLAG_HOVER);
    }

    AgentTestWorld m_world;
};

TEST_F(AvSelectTest, TargetMarksAndTheNoticeWithItsSixWords) {
    Gadget(1, 5100, 5000);
    Gadget(2, 5200, 5000);
    Char(3, 3, 5300, 5000);
    FrameTestRecorder rec({AV_MSG_TARGET_CHANGE}, sizeof(AvTargetNotice));

    SelectSetTargets(0, 2);
    EXPECT_EQ(Marks(2), AV_VIEW_FLAG_TARGET);  // no manual target: no auto mark
    SelectSetTargets(1, 2);
    EXPECT_EQ(Marks(1), AV_VIEW_FLAG_TARGET);
    EXPECT_EQ(Marks(2), AV_VIEW_FLAG_AUTO_TARGET);
    EXPECT_EQ(AvSelectGetTarget(), 1u);
    // The automatic target made the manual one: one ring, no auto mark.
    SelectSetTargets(2, 2);
    EXPECT_EQ(Marks(1), 0u);
    EXPECT_EQ(Marks(2), AV_VIEW_FLAG_TARGET);
    // A hostile manual target hides the auto mark.
    SelectSetTargets(3, 2);
    EXPECT_EQ(Marks(3), AV_VIEW_FLAG_TARGET);
    EXPECT_EQ(Marks(2), 0u);
    // The same pair again says nothing.
    SelectSetTargets(3, 2);

    ASSERT_EQ(rec.notices.size(), 4u);
    const AvTargetNotice expected[4] = {
        {2, 1, 2, 1, 0, 0},
        {1, 1, 2, 0, 1, 1},
        {2, 1, 2, 0, 2, 1},
        {3, 1, 2, 0, 3, 1},
    };
    for (size_t i = 0; i < 4; ++i) {
        const AvTargetNotice n = Notice(rec.notices[i]);
        EXPECT_EQ(std::memcmp(&n, &expected[i], sizeof(n)), 0) << i << ": " << n.target << n.targetChanged
                                                               << n.autoTarget << n.autoChanged << n.manualTarget
                                                               << n.manualChanged;
    }
    EXPECT_DEATH(SelectSetTargets(9, 0), "manualAgentId && !ManagerFindAgent");
}

TEST_F(AvSelectTest, HoverMovesAndARefreshAppliesTheMarksAgain) {
    Gadget(1, 5100, 5000);
    Gadget(2, 5200, 5000);
    SelectSetHover(1);
    SelectSetHover(2);
    EXPECT_EQ(Marks(1), 0u);
    EXPECT_EQ(Marks(2), AV_VIEW_FLAG_HOVER);
    SelectSetTargets(1, 2);
    ManagerFindAgent(1)->SetFlags(AV_VIEW_FLAG_TARGET, false);
    ManagerFindAgent(2)->SetFlags(AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_AUTO_TARGET, false);
    SelectRefreshAgent(1);
    SelectRefreshAgent(2);
    EXPECT_EQ(Marks(1), AV_VIEW_FLAG_TARGET);
    EXPECT_EQ(Marks(2), AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_AUTO_TARGET);
    EXPECT_DEATH(SelectSetHover(9), "agentId && !ManagerFindAgent");
}

TEST_F(AvSelectTest, ACharacterTargetComesBackWithItsViewButNotInAnOutpost) {
    for (uint32_t map : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
        SCOPED_TRACE(map);
        AvMapUnload();
        MissionCliContextGet()->map = map;
        AvMapLoad();
        CCharView *view = Char(4, 3, 5100, 5000);
        SelectSetTargets(4, 0);
        ManagerDestroyView(view);
        EXPECT_EQ(AvSelectGetManualTarget(), 0u);
        Char(4, 3, 5100, 5000);
        SelectOnViewCreated(4);
        EXPECT_EQ(AvSelectGetManualTarget(), map == MISSION_MAP_OUTPOST ? 0u : 4u);
        ManagerDestroyView(ManagerFindAgent(4));
    }
    // A gadget is not waited for, nor a character the player chose away from.
    Gadget(5, 5100, 5000);
    SelectSetTargets(5, 0);
    ManagerDestroyView(ManagerFindAgent(5));
    Gadget(5, 5100, 5000);
    SelectOnViewCreated(5);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
}

TEST_F(AvSelectTest, HiddenInterfaceKeepsTheTargetsOutsideOutposts) {
    Gadget(1, 5100, 5000);
    Gadget(2, 5200, 5000);
    for (uint32_t map : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
        SCOPED_TRACE(map);
        AvMapUnload();
        MissionCliContextGet()->map = map;
        AvMapLoad();
        SelectSetTargets(1, 0);
        SelectSetHover(2);
        ManagerHideInterface();
        EXPECT_EQ(AvSelectGetManualTarget(), 0u);
        EXPECT_EQ(AvSelectGetHover(), 0u);
        EXPECT_EQ(Marks(1) | Marks(2), 0u);
        // Changes while hidden are ignored.
        SelectSetTargets(2, 0);
        SelectSetHover(1);
        EXPECT_EQ(AvSelectGetManualTarget(), 0u);
        EXPECT_EQ(AvSelectGetHover(), 0u);
        ManagerShowInterface();
        const bool restored = map != MISSION_MAP_OUTPOST;
        EXPECT_EQ(AvSelectGetManualTarget(), restored ? 1u : 0u);
        EXPECT_EQ(AvSelectGetHover(), restored ? 2u : 0u);
        EXPECT_EQ(Marks(1), restored ? AV_VIEW_FLAG_TARGET : 0u);
        SelectSetTargets(0, 0);
        SelectSetHover(0);
    }
}

TEST_F(AvSelectTest, AutomaticTargetScoresUpTo1250Units) {
    struct Case {
        float x;
        uint32_t chosen;
    } cases[] = {{6250.0f, 7}, {6250.001f, 0}, {5000.0f, 7},
                 {3750.0f, 0}};  // behind and beyond 168 units scores 0
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        Char(7, 3, c.x, 5000);
        SelectSetAutoOptionA(1);
        EXPECT_EQ(AvSelectGetAutoTarget(), c.chosen);
        SelectSetAutoOptionA(0);
        EXPECT_EQ(AvSelectGetAutoTarget(), 0u);  // both options off: none
        ManagerDestroyView(ManagerFindAgent(7));
    }
}

TEST_F(AvSelectTest, TheAutomaticTargetIsKeptUntilBeatenByAMargin) {
    Char(10, 3, 5100, 5000);  // 100 ahead
    SelectSetAutoOptionA(1);
    ASSERT_EQ(AvSelectGetAutoTarget(), 10u);
    // 95 ahead scores about 0.6 % better; the fresh switch timer gives
    // the current target up to 10 %.
    Char(11, 3, 5095, 5000);
    SelectUpdate(0.01f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
    // Evaluations run every second frame; the timer has run out by then.
    SelectUpdate(0.2f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
    SelectUpdate(0.2f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 11u);
    // Hostiles behind the camera's direction score lower than ahead.
    ManagerDestroyView(ManagerFindAgent(11));
    Char(12, 3, 4900, 5000);
    SelectUpdate(1.0f);
    SelectUpdate(1.0f);
    EXPECT_EQ(AvSelectGetAutoTarget(), 10u);
}

TEST_F(AvSelectTest, OptionBTakesTheNearestWithin200Units) {
    Gadget(1, 5150, 5000);
    Gadget(2, 5000, 5120);
    Gadget(3, 5000, 5000, -201);  // straight above, out of range in 3-D
    SelectSetAutoOptionB(1);
    EXPECT_EQ(AvSelectGetAutoTarget(), 2u);
    // A hostile within scoring range is preferred with option A on.
    Char(4, 3, 6000, 5000);
    SelectSetAutoOptionA(1);
    EXPECT_EQ(AvSelectGetAutoTarget(), 4u);
    // Hidden, the choice is none.
    ManagerHideInterface();
    EXPECT_EQ(SelectEvaluateAuto(), 0u);
    ManagerShowInterface();
}

TEST_F(AvSelectTest, RingArtsAreOverlays) {
    for (uint32_t art = 0; art < SELECT_ART; ++art) {
        HMapOverlay ring = SelectCreateRing(0.5f, art);
        EXPECT_NE(ring, nullptr) << art;
        HandleCloseSafe(HandleToRec(ring));
    }
    EXPECT_DEATH(SelectCreateRing(10, SELECT_ART), "art < SELECT_ART");
    // A target gets its ring through the view.
    Gadget(1, 5100, 5000);
    SelectSetTargets(1, 0);
    EXPECT_NE(ManagerFindAgent(1)->m_selectRing, nullptr);
    SelectSetTargets(0, 0);
    EXPECT_EQ(ManagerFindAgent(1)->m_selectRing, nullptr);
}

TEST_F(AvSelectTest, TheGroundCursorIsOneGhostAndNoneWhileHidden) {
    AvSelectSetTargetCursor(MapPoint{5000, 5000, 0});
    AvSelectSetTargetCursor(MapPoint{5100, 5000, 0});
    ASSERT_EQ(GhostGetActiveCount(), 1u);
    EXPECT_FLOAT_EQ(GhostGetFirst()->position[0], 5100);
    EXPECT_FLOAT_EQ(GhostGetFirst()->position[2], -100);  // on the ground
    ManagerHideInterface();
    AvSelectSetTargetCursor(MapPoint{5200, 5000, 0});
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    ManagerShowInterface();
    GhostShutdown();
}

// The world view's shutdown ends the ghosts before the selection: the
// selection's shutdown must not touch the cursor they took with them.
TEST_F(AvSelectTest, TheGroundCursorEndedWithTheGhostsIsLeftAlone) {
    AvSelectSetTargetCursor(MapPoint{5000, 5000, 0});
    ASSERT_EQ(GhostGetActiveCount(), 1u);
    GhostShutdown();
    SelectShutdown();
    SelectInitialize();
}

// Cycling from a focus character at (1000, 1000) facing +x.
class AvCycleTest : public AvSelectTest {
protected:
    void SetUp() override {
        AvSelectTest::SetUp();
        m_focus = Char(1, 1, 1000, 1000);
        m_focus->m_facingAngle = 0;
        ManagerSetFocusAgent(1);
        Gadget(2, 1100, 1000);  // score 100
        Gadget(3, 1000, 1300);  // 300 + 5 for a quarter turn
        Gadget(4, 800, 1000);   // 200 + 10 for a half turn
        Gadget(5, 6000, 1000);  // beyond 4500
    }
    CCharView *m_focus = nullptr;
};

TEST_F(AvCycleTest, NextVisitsByScoreThenStartsAgain) {
    float score = 0;
    ASSERT_TRUE(CycleScoreView(ManagerFindAgent(3), AV_VIEW_GADGET, &score));
    EXPECT_NEAR(score, 305.0f, 1e-3f);
    EXPECT_FALSE(CycleScoreView(ManagerFindAgent(5), AV_VIEW_GADGET, &score));
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(AvTargetNext(AV_VIEW_GADGET));
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 3, 2, 4}));
    EXPECT_EQ(AvSelectGetManualTarget(), 4u);
    EXPECT_EQ(AvTargetNearest(AV_VIEW_GADGET), 2u);
    seen.clear();
    for (int i = 0; i < 4; ++i)
        seen.push_back(AvTargetPrevious(AV_VIEW_GADGET));
    // From 2 backwards there is nothing visited: the highest unvisited first.
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 2, 3}));
}

TEST_F(AvCycleTest, ViewsThatLeaveOrNoLongerQualifyAreSkipped) {
    EXPECT_EQ(AvTargetNext(AV_VIEW_GADGET), 2u);
    EXPECT_EQ(AvTargetNext(AV_VIEW_GADGET), 4u);
    EXPECT_EQ(AvTargetNext(AV_VIEW_GADGET), 3u);
    // The current view goes: the next visited one after it, else before it.
    ManagerDestroyView(ManagerFindAgent(3));
    EXPECT_EQ(CycleGetCurrent(), ManagerFindAgent(4));
    // 2 walks out of range.
    ManagerFindAgent(2)->m_position[0] = 9000;
    EXPECT_EQ(AvTargetNext(AV_VIEW_GADGET), 4u);
    EXPECT_EQ(AvTargetNext(AV_VIEW_GADGET), 4u);
    AvTargetClear();
    EXPECT_EQ(CycleGetCurrent(), nullptr);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
}

TEST_F(AvCycleTest, WithoutAFocusViewNothingIsFoundAndTheTargetClears) {
    EXPECT_EQ(AvTargetNearest(AV_VIEW_GADGET), 2u);
    ManagerSetFocusAgent(99);
    for (auto entry : {AvTargetNearest, AvTargetNext, AvTargetPrevious, AvTargetRight, AvTargetLeft}) {
        SelectSetTargets(2, 0);
        EXPECT_EQ(entry(AV_VIEW_GADGET), 0u);
        EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    }
}

TEST_F(AvCycleTest, ScreenCyclingGoesToTheNearestOnTheSideThenWraps) {
    // Identity transforms: screen x is x / z. The focus at the origin, three
    // gadgets ahead 5000 deep at screen x 0.1, 0.3 and 0.6.
    GrTransformResetAll();
    GrTransformSetIdentity(0);
    GrTransformSetIdentity(1);
    m_focus->m_position[0] = m_focus->m_position[1] = 0;
    const float xs[3] = {500, 1500, 3000};
    for (uint32_t i = 0; i < 4; ++i)
        ManagerDestroyView(ManagerFindAgent(2 + i));
    for (uint32_t i = 0; i < 3; ++i)
        Gadget(2 + i, xs[i], 0, 5000);
    std::vector<uint32_t> right, left;
    for (int i = 0; i < 4; ++i)
        right.push_back(AvTargetRight(AV_VIEW_GADGET));
    for (int i = 0; i < 3; ++i)
        left.push_back(AvTargetLeft(AV_VIEW_GADGET));
    EXPECT_EQ(right, (std::vector<uint32_t>{2, 3, 4, 2}));
    EXPECT_EQ(left, (std::vector<uint32_t>{4, 3, 2}));
    GrTransformResetAll();
}

TEST_F(AvCycleTest, FocusAgentAndMarker) {
    FrameTestRecorder agents({AV_MSG_FOCUS_AGENT}, 4);
    FrameTestRecorder markers({AV_MSG_FOCUS_MARKER}, sizeof(AvFocusMarkerNotice));
    EXPECT_TRUE(m_focus->IsControlled());
    EXPECT_TRUE(ManagerTestMode(AV_MODE_OBSERVER));  // not the player's own agent
    CCharView *other = Char(6, 1, 1500, 1000);
    AvSetFocusAgent(6);
    EXPECT_FALSE(m_focus->IsControlled());
    EXPECT_TRUE(other->IsControlled());
    EXPECT_EQ(ManagerGetFocusAgent(), 6u);
    AvSetFocusMarker(12);  // unknown: logged, the focus point stays
    EXPECT_FALSE(other->IsControlled());
    EXPECT_EQ(ManagerGetFocusAgent(), 0u);
    EXPECT_EQ(AvGetFocusMarker(), 12u);
    EXPECT_TRUE(ManagerTestMode(AV_MODE_OBSERVER));
    AvSetFocusAgent(1);
    EXPECT_EQ(AvGetFocusMarker(), 0u);
    ASSERT_EQ(agents.notices.size(), 2u);
    ASSERT_EQ(markers.notices.size(), 1u);
    uint32_t word = 0;
    std::memcpy(&word, agents.notices[0].bytes.data(), 4);
    EXPECT_EQ(word, 6u);
    std::memcpy(&word, markers.notices[0].bytes.data(), 4);
    EXPECT_EQ(word, 12u);
}

// Picking along rays from a point: a gadget at (1000, 0, 0) of radius 10
// and height 100.
class AvPickTest : public AvSelectTest {
protected:
    void SetUp() override {
        AvSelectTest::SetUp();
        m_view = Gadget(1, 1000, 0);
    }
    CAgentView *m_view = nullptr;
};

TEST_F(AvPickTest, RayOverMarginsForEnteringAndStaying) {
    // A ray along +x at height -50 passing y away from the axis: 1000
    // units on, entering allows 10 + 25, staying 10 + 125.
    struct Case {
        float y;
        bool enter, stay;
    } cases[] = {{0, true, true}, {34.9f, true, true}, {35.1f, false, true}, {134.9f, false, true},
                 {135.1f, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        const MathVec3 o{0, c.y, -50}, d{1, 0, 0};
        EXPECT_EQ(RayNearView(m_view, o, d, 5000, AV_RAY_OVER_ENTER), c.enter);
        EXPECT_EQ(RayNearView(m_view, o, d, 5000, AV_RAY_OVER_STAY), c.stay);
        EXPECT_FALSE(RayNearView(m_view, o, d, 999, AV_RAY_OVER_STAY));  // beyond the range
    }
    // Straight down from 1000 above: the horizontal distance decides.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        const MathVec3 o{1000, c.y, -1000}, d{0, 0, 1};
        EXPECT_EQ(RayNearView(m_view, o, d, 5000, AV_RAY_OVER_ENTER), c.enter);
        EXPECT_EQ(RayNearView(m_view, o, d, 5000, AV_RAY_OVER_STAY), c.stay);
    }
    m_view->m_opacity = 0;
    EXPECT_FALSE(RayNearView(m_view, {0, 0, -50}, {1, 0, 0}, 5000, AV_RAY_OVER_STAY));
}

TEST_F(AvPickTest, PickingKeepsTheRayOverMarks) {
    // Straight through the cylinder.
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 0, -50}, {1, 0, -50}), m_view);
    EXPECT_TRUE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_ITEM, {0, 0, -50}, {1, 0, -50}), nullptr);
    EXPECT_FALSE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);  // no longer matching
    // 100 to the side: not entered, but kept once entered.
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 100, -50}, {1, 100, -50}), nullptr);
    EXPECT_FALSE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    ManagerPickRayFrom(AV_VIEW_GADGET, {0, 30, -50}, {1, 30, -50});
    ManagerPickRayFrom(AV_VIEW_GADGET, {0, 100, -50}, {1, 100, -50});
    EXPECT_TRUE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    ManagerPickRayFrom(AV_VIEW_GADGET, {0, 200, -50}, {1, 200, -50});
    EXPECT_FALSE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    // A vertical ray is no fault; it ends on the ground at -100, so the view
    // stands above it here.
    m_view->m_position[2] = -150;
    ManagerPickRayFrom(AV_VIEW_GADGET, {1000, 20, -1000}, {1000, 20, 0});
    EXPECT_TRUE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    m_view->m_position[2] = 0;
    // Hidden, picking still finds agents but nobody keeps or gets the mark.
    ManagerHideInterface();
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 0, -50}, {1, 0, -50}), m_view);
    EXPECT_FALSE(m_view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER);
    ManagerShowInterface();
}

TEST_F(AvPickTest, ViewsBeforeTheFollowedCharacterAreNotPicked) {
    // Without a focus view hits nearer than 500 are ignored.
    CAgentView *nearView = Gadget(2, 400, 0);
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 0, -50}, {1, 0, -50}), m_view);
    // The followed character 2000 away: nothing nearer than 1800 is picked.
    Char(3, 1, 2000, 0);
    ManagerSetFocusAgent(3);
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 0, -50}, {1, 0, -50}), nullptr);
    nearView->m_position[0] = 1900;
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, {0, 0, -50}, {1, 0, -50}), nearView);
}

// A view drawing one quad 10 units wide at height z, facing up; graphics
// models need the device for their geometry.
class QuadView : public PlainView {
public:
    QuadView(uint32_t id, float x, float y, float z, HGrMaterial material) : PlainView(id, AV_VIEW_GADGET, x, y, z) {
        m_quad = GrBuildQuadModel(x - 5, y - 5, x + 5, y + 5, z, 1, material);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_quad, 0);
        SetFlags(AV_VIEW_FLAG_ANIMATED, true);
        m_cylinder[1][0] = 0;
    }
    ~QuadView() override { HandleClose(HandleToRec(m_quad)); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *models) override {
        models->Add(m_quad);  // the manager takes its own handle
        return true;
    }
    HGrModel m_quad = nullptr;
};

class AvPickModelTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_world = std::make_unique<AgentTestWorld>();
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        AvSetViewPoint({4000, 5000, -500}, {5000, 5000, 0});
        m_material = GrTestMaterialCreate(GrMaterialDrawInfo{1, 0, 0, 0, 1}, 0, 0);
    }
    void TearDown() override {
        m_models.Free();  // the frame's handles are the manager's
        CharViewShutdown();
        ManagerShutdown();
        SelectShutdown();
        HandleClose(HandleToRec(m_material));
        MapTestUnload();
        m_world.reset();
        GrDeviceTest::TearDown();
    }
    QuadView *Quad(uint32_t id, float x, float y, float z) {
        auto *view = new QuadView(id, x, y, z, m_material);
        ManagerAddView(view);
        return view;
    }
    // The render pass lists the views' models of the frame; the views count
    // as seen in it (the default map's visibility sets see nothing).
    void Render() {
        ManagerRenderPass(0, &m_models);
        for (uint32_t id = 0; id < ManagerGetTableCount(); ++id)
            if (CAgentView *view = ManagerFindAgent(id))
                view->m_visibleStamp = ManagerGetRenderQuery();
    }

    std::unique_ptr<AgentTestWorld> m_world;
    HGrMaterial m_material = nullptr;
    TArray<HGrModel> m_models;
};

TEST_F(AvPickModelTest, AModelHitCloserThan20UnitsIsIgnored) {
    QuadView *view = Quad(2, 4500, 5000, -150);
    Render();
    ASSERT_EQ(view->m_renderCount, 1u);
    // Straight down onto the quad: no cylinder to hit, only the model.
    struct Case {
        float above;
        bool picked;
    } cases[] = {{19.5f, false}, {20.5f, true}, {45.0f, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.above);
        const MathVec3 o{4500, 5000, -150 - c.above};
        EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, o, {o.x, o.y, 0}), c.picked ? view : nullptr);
    }
}

TEST_F(AvPickModelTest, AnyCylinderHitWinsOverModelHits) {
    // A slanted ray meets a quad 864 units on and then, 1189 on, a gadget's
    // cylinder (radius 10, 100 high on the ground at -100).
    const MathVec3 o{4500, 4400, -1200}, through{4500, 5000, -150};
    Quad(2, 4500, 4828.7f, -450);
    auto *cylinder = new PlainView(3, AV_VIEW_GADGET, 4500, 5000, -100);
    ManagerAddView(cylinder);
    Render();
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, o, through), cylinder);
    cylinder->m_position[0] = 6000;  // out of the way: the model hit remains
    EXPECT_EQ(ManagerPickRayFrom(AV_VIEW_GADGET, o, through), ManagerFindAgent(2));
}

}  // namespace
