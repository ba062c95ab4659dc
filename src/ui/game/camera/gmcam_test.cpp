/*
 * Drives the game camera through its public calls and checks the state, the rig and the running
 * controller behind them. The camera is one global object, so the fixture restarts it around the
 * tests and builds a small world of three agents on flat ground for it to look at. A typical test
 * picks an agent and some requests, steps a frame with GmCamUpdate and reads either the outs or
 * the state from GmCamGetState. Several tests write the rig's trackers or distances directly,
 * which gives exact numbers without waiting for the smoothing. Since z points down, heights above
 * the ground are negative.
 */
#include "ui/game/camera/gmcam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/camera/gmcamctl.h"
#include "engine/map/testsupport/mapterraintest.h"

namespace {

// GONE never enters the world, so it stands for an agent id that has no view.
constexpr uint32_t ME = 5, OTHER = 6, THIRD = 7, GONE = 99;

class GmCamTest : public testing::Test {
protected:
    // The restart comes first because settings survive GmCamReset and would otherwise leak from
    // one test into the next. Taking the log at the end drops lines written during the setup,
    // which lets a test count its own.
    void SetUp() override {
        GmCamRestart();
        // The world's map, its ground flat at 0.
        MapTestShapeTerrain([](float, float) { return 0.0f; });
        world.EnterControlled(ME, 1);
        world.Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2);
        world.Enter(THIRD, CHAR_CLASS_PLAYER_BASE + 3);
        Place(ME, 1000, 1000, -200);
        world.TakeLog();
    }
    // Runs before the world member is destroyed, so the camera drops its controller and agent
    // while the agents still exist.
    void TearDown() override {
        GmCamRestart();
    }
    static void FlatGround(float height) {
        MapTestShapeTerrain([=](float, float) { return height; });
    }
    static GmCamState &S() { return *GmCamGetState(); }
    // Null when no controller runs as well as when the running one is of another class, so a
    // non-null result proves both.
    template <class T>
    static T *Controller() {
        return dynamic_cast<T *>(S().m_controller);
    }
    static void Place(uint32_t agent, float x, float y, float z) {
        CAgentView *view = ManagerFindAgent(agent);
        view->m_position[0] = x;
        view->m_position[1] = y;
        view->m_position[2] = z;
        view->m_cylinder[1][1] = 0;
    }
    static void SetModes(std::initializer_list<uint32_t> modes) {
        for (uint32_t mode : modes)
            GmCamSetMode(mode, 1);
    }
    // Outs filled with a mark that an update that places nothing leaves.
    void Update(float dt = 0.1f) { GmCamUpdate(dt, position, target, &fov); }
    // No test places the camera at -7, so a surviving mark means that the update wrote nothing.
    void MarkOuts() {
        for (int i = 0; i < 3; ++i)
            position[i] = target[i] = -7;
        fov = -7;
    }
    // Samples one value from each of the three outs instead of comparing all seven floats.
    bool OutsMarked() const { return position[0] == -7 && target[2] == -7 && fov == -7; }

    CharCliTestWorld world;
    float position[3] = {}, target[3] = {}, fov = 0;
};

// Each two-request row but the last pairs neighbours in the priority, and together they pin the
// whole chain: free, observe auto, observe, cinematic, orbit, duo, facing, facing lock, steer,
// then follow. The winner is requested second, so a camera that stuck to its first request would
// fail. The last row shows that the two stored-only slots choose nothing.
TEST_F(GmCamTest, TheFirstActiveRequestInPriorityOrderChoosesTheKind) {
    struct Case {
        std::vector<uint32_t> modes;
        uint32_t kind;
    };
    const Case cases[] = {
        {{}, GMCAM_KIND_FOLLOW},
        {{GMCAM_MODE_OBSERVE_AUTO, GMCAM_MODE_FREE}, GMCAM_KIND_FREE},
        {{GMCAM_MODE_OBSERVE, GMCAM_MODE_OBSERVE_AUTO}, GMCAM_KIND_OBSERVE_AUTO},
        {{GMCAM_MODE_CINEMATIC, GMCAM_MODE_OBSERVE}, GMCAM_KIND_OBSERVE},
        {{GMCAM_MODE_ORBIT, GMCAM_MODE_CINEMATIC}, GMCAM_KIND_CINEMATIC},
        {{GMCAM_MODE_DUO, GMCAM_MODE_ORBIT}, GMCAM_KIND_ORBIT},
        {{GMCAM_MODE_FACING, GMCAM_MODE_DUO}, GMCAM_KIND_DUO},
        {{GMCAM_MODE_FACING_LOCK, GMCAM_MODE_FACING}, GMCAM_KIND_FACING},
        {{GMCAM_MODE_STEER, GMCAM_MODE_FACING_LOCK}, GMCAM_KIND_FACING_LOCK},
        {{GMCAM_MODE_STEER}, GMCAM_KIND_STEER},
        {{GMCAM_MODE_MOUSE, GMCAM_MODE_OUTPOST}, GMCAM_KIND_FOLLOW},
    };
    for (const Case &c : cases) {
        GmCamReset();
        // The agent has to be set again after the reset, which clears it along with the requests.
        GmCamSetAgent(ME);
        for (uint32_t mode : c.modes)
            GmCamSetMode(mode, 1);
        EXPECT_EQ(S().kind, c.kind) << c.modes.size() << " requests, first " << (c.modes.empty() ? 99 : c.modes[0]);
        // The losing requests must stay stored too, since they take over once the winner is
        // switched off.
        for (uint32_t mode : c.modes)
            EXPECT_EQ(GmCamGetMode(mode), 1u);
    }
    // A reset switches every request off and leaves the camera idle.
    GmCamReset();
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_STEER), 0u);
    EXPECT_EQ(S().m_controller, nullptr);
}

// The value 77 is planted in the live controller as a tag: a rebuilt controller would start with
// its own value, so finding 77 again proves that the same object is still running. Steer ranks
// below facing lock, and observe auto below free, so neither change alters the kind.
TEST_F(GmCamTest, ARequestThatLeavesTheKindKeepsTheRunningController) {
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_FACING_LOCK, 1);
    ASSERT_NE(Controller<CGmCamFacingLock>(), nullptr);
    Controller<CGmCamFacingLock>()->holding = 77;
    GmCamSetMode(GMCAM_MODE_STEER, 1);
    ASSERT_NE(Controller<CGmCamFacingLock>(), nullptr);
    EXPECT_EQ(Controller<CGmCamFacingLock>()->holding, 77u);

    SetModes({GMCAM_MODE_FREE, GMCAM_MODE_OBSERVE_AUTO});
    ASSERT_NE(Controller<CGmCamFree>(), nullptr);
    Controller<CGmCamFree>()->moveSpeed = 77;
    GmCamSetMode(GMCAM_MODE_OBSERVE_AUTO, 0);
    ASSERT_NE(Controller<CGmCamFree>(), nullptr);
    EXPECT_EQ(Controller<CGmCamFree>()->moveSpeed, 77.0f);
}

// The kind keeps naming what was requested while the controller is a stand-by follow camera, so
// the two can disagree. Setting a live agent rebuilds the controller and brings them together
// again.
TEST_F(GmCamTest, AnAgentWithoutAViewGetsTheFollowCameraWhichWaitsForIt) {
    GmCamSetMode(GMCAM_MODE_FACING, 1);
    GmCamSetAgent(GONE);
    EXPECT_EQ(S().kind, GMCAM_KIND_FACING);
    ASSERT_NE(Controller<CGmCamFollow>(), nullptr);
    MarkOuts();
    Update();
    EXPECT_TRUE(OutsMarked());
    GmCamSetAgent(ME);
    EXPECT_NE(Controller<CGmCamFacing>(), nullptr);
    Update();
    EXPECT_FALSE(OutsMarked());
}

TEST_F(GmCamTest, ObserversWithoutAnAgentOrAKnownMarkerHaveNoController) {
    GmCamSetMode(GMCAM_MODE_OBSERVE, 1);
    EXPECT_EQ(S().m_controller, nullptr);
    // The marker comes from the server: an unknown one is logged, not fatal.
    GmCamSetMarker(1234);
    EXPECT_EQ(S().m_controller, nullptr);
    // Exactly one line is expected, so the observe request made earlier with neither agent nor
    // marker must not have logged anything.
    const std::vector<std::string> log = world.TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("marker 1234"), std::string::npos) << log[0];
    MarkOuts();
    Update();
    EXPECT_TRUE(OutsMarked());
    // The next rebuild makes one.
    GmCamSetAgent(ME);
    ASSERT_NE(Controller<CGmCamObserve>(), nullptr);
    Update();
    EXPECT_FALSE(OutsMarked());

    // A known marker is looked at from 100 above the ground under it.
    CharCliMarkerInstall();
    CharTestWire wire;
    // The message carries marker id 4 and its position as the raw bits of two floats, 1500 and
    // 2500.
    ASSERT_TRUE(wire.Send(CharTestRecv(
        141, {4, CharCliTestBits(1500.0f), CharCliTestBits(2500.0f), 0, 8, 9, 10, u"camp"})));
    // The ground must be shaped before the marker is set, because the goal's height is read once,
    // when the controller is made.
    FlatGround(30);
    GmCamSetMarker(4);
    ASSERT_NE(Controller<CGmCamObserve>(), nullptr);
    // With the ground at 30 the goal's z is 30 - 100 = -70. ObserveGoal prefers an agent to a
    // marker, so getting the marker's position also shows that setting the marker dropped ME.
    const MathVec3 goal = Controller<CGmCamObserve>()->tracker.goal;
    EXPECT_EQ(goal.x, 1500);
    EXPECT_EQ(goal.y, 2500);
    EXPECT_EQ(goal.z, -70);
}

// Comparing controller pointers detects a rebuild. During the cut-scene the lost agent's id is
// still cleared, so nothing later looks up a dead agent, but the scene's controller runs on.
TEST_F(GmCamTest, OnlyTheFollowedAgentsLossRebuildsAndNotDuringACutScene) {
    GmCamSetAgent(ME);
    CGmCamController *follow = S().m_controller;
    GmCamOnAgentDestroyed(OTHER);
    EXPECT_EQ(S().agent, ME);
    EXPECT_EQ(S().m_controller, follow);

    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    CGmCamController *scene = S().m_controller;
    ASSERT_NE(dynamic_cast<CGmCamCinematic *>(scene), nullptr);
    GmCamOnAgentDestroyed(ME);
    EXPECT_EQ(S().agent, 0u);
    EXPECT_EQ(S().m_controller, scene);
    // A cut-scene request without a running script places nothing.
    MarkOuts();
    Update();
    EXPECT_TRUE(OutsMarked());
}

TEST_F(GmCamTest, SecondAgentTogglesAndReachesTheFollowCamera) {
    GmCamSetAgent(ME);
    struct Step {
        uint32_t agent;
        uint32_t second;
    };
    // The steps share one state, so the order matters: the second OTHER clears because OTHER is
    // already set, ME clears because it is the followed agent, and 0 clears whether or not
    // something was set.
    const Step steps[] = {{OTHER, OTHER}, {OTHER, 0}, {THIRD, THIRD}, {ME, 0}, {0, 0}, {THIRD, THIRD}, {0, 0}};
    for (const Step &s : steps) {
        GmCamSetSecondAgent(s.agent);
        EXPECT_EQ(S().secondAgent, s.second) << "after " << s.agent;
        ASSERT_NE(Controller<CGmCamFollow>(), nullptr);
        // The follow controller holds its own copy, taken when it is created, so a change in the
        // state has to reach it as well.
        EXPECT_EQ(Controller<CGmCamFollow>()->secondAgent, s.second);
    }
}

// Both flags are kept side by side even though the low view wins when the focus is computed.
// Removing buff 11 must therefore leave highFocus from buff 12 in place.
TEST_F(GmCamTest, BuffsReachTheControllerAndAreReplayedForTheFollowingKinds) {
    GmCamSetAgent(ME);
    GmCamBuffAdd({GMCAM_SKILL_LOW_VIEW, 0, 11});
    GmCamBuffAdd({GMCAM_SKILL_HIGH_FOCUS, 0, 12});
    EXPECT_EQ(Controller<CGmCamFollow>()->lowView, 1u);
    GmCamSetMode(GMCAM_MODE_FACING, 1);
    ASSERT_NE(Controller<CGmCamFacing>(), nullptr);
    EXPECT_EQ(Controller<CGmCamFacing>()->lowView, 1u);
    EXPECT_EQ(Controller<CGmCamFacing>()->highFocus, 1u);
    // Removal names the buff id, not the skill; the stored record is what links 11 back to the
    // low-view skill.
    GmCamBuffRemove(11);
    GmCamBuffRemove(11);  // no node: nothing
    EXPECT_EQ(Controller<CGmCamFacing>()->lowView, 0u);
    EXPECT_EQ(Controller<CGmCamFacing>()->highFocus, 1u);
    // The follow camera made for want of a live agent gets no replay.
    GmCamSetAgent(GONE);
    ASSERT_NE(Controller<CGmCamFollow>(), nullptr);
    EXPECT_EQ(Controller<CGmCamFollow>()->highFocus, 0u);
}

TEST_F(GmCamTest, DuoSkillsRequestTheDuoCameraOnlyInTheirMissions) {
    GmCamSetAgent(ME);
    struct Case {
        uint32_t mission, skill, duo;
    };
    // The same skill 2310 counts in mission 686 but not in 685, and in mission 687 skill 2410
    // counts while its neighbour 2409 does not.
    const Case cases[] = {{686, 2310, 1}, {688, 2327, 1}, {687, 2410, 1}, {687, 2409, 0}, {685, 2310, 0}};
    for (const Case &c : cases) {
        // The mission has to be set before the buff arrives, because the skill is judged against
        // the mission current at that moment.
        MissionCliContextGet()->missionId = c.mission;
        GmCamBuffAdd({c.skill, 0, 40});
        EXPECT_EQ(GmCamGetMode(GMCAM_MODE_DUO), c.duo) << c.mission << " " << c.skill;
        EXPECT_EQ(S().kind, c.duo ? GMCAM_KIND_DUO : GMCAM_KIND_FOLLOW);
        GmCamBuffRemove(40);
        EXPECT_EQ(GmCamGetMode(GMCAM_MODE_DUO), 0u);
        EXPECT_EQ(S().kind, GMCAM_KIND_FOLLOW);
    }
}

TEST_F(GmCamTest, TheOwnCharacterFadesOutBetween65And55) {
    GmCamSetAgent(ME);
    CAgentView *view = ManagerFindAgent(ME);
    const CCharCliChar *me = CharCliCharGet(ME);
    struct Case {
        float distance;
        int alpha;
        bool inside;
    };
    // Each case moves the agent far enough for the trackers to jump, so the
    // camera stands exactly at the distance.
    const Case cases[] = {{50, 0, true}, {60, 128, false}, {65, 255, false}, {40, 0, true}, {300, 255, false}};
    float x = 1000;
    for (const Case &c : cases) {
        x += 1000;
        Place(ME, x, 1000, -200);
        // Distance and target are set together so that no smoothing moves the camera away from the
        // tested value during the frame.
        S().rig.distance = S().rig.distanceTarget = c.distance;
        Update();
        EXPECT_NEAR(view->m_baseOpacity, c.alpha, 8) << c.distance;
        EXPECT_EQ((me->m_flags & CHAR_FLAG_FACING) != 0, c.inside) << c.distance;
    }
    // Under the low-view buff the fade holds its last alpha.
    Place(ME, x += 1000, 1000, -200);
    S().rig.distance = S().rig.distanceTarget = 40;
    Update();
    ASSERT_EQ(view->m_baseOpacity, 0);
    GmCamBuffAdd({GMCAM_SKILL_LOW_VIEW, 0, 3});
    // Ten frames let the distance grow past 65, where the fade would normally give full alpha; the
    // opacity staying at 0 shows that the buff holds it.
    for (int i = 0; i < 10; ++i)
        Update();
    EXPECT_GT(S().rig.distance, 65.0f);
    EXPECT_EQ(view->m_baseOpacity, 0);
    // A reset gives a faded character back its alpha.
    GmCamBuffRemove(3);
    S().rig.distance = S().rig.distanceTarget = 40;
    Place(ME, x += 1000, 1000, -200);
    Update();
    ASSERT_EQ(view->m_baseOpacity, 0);
    GmCamReset();
    EXPECT_EQ(view->m_baseOpacity, 255);
    EXPECT_EQ(me->m_flags & CHAR_FLAG_FACING, 0u);
}

// A view is vertical when position and focus share x and y, as they do before anything is placed,
// and then has no horizontal direction to look along. The first call therefore returns the initial
// last view.
TEST_F(GmCamTest, AVerticalViewReturnsTheLastViewAndLookBehindTakesTheFarSide) {
    float p[3], t[3], f;
    GmCamGetView(p, t, &f);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>({1, 1, 1}));
    EXPECT_EQ(std::vector<float>(t, t + 3), std::vector<float>({0, 0, 0}));
    EXPECT_FLOAT_EQ(f, GMCAM_DEFAULT_FOV);

    GmCamRig &rig = S().rig;
    rig.positionTracker.current = MathVec3{0, 0, -100};
    rig.farTracker.current = MathVec3{20, 0, -100};
    rig.focusTracker.current = MathVec3{10, 0, 0};
    GmCamGetView(p, t, &f);
    EXPECT_EQ(p[0], 0);
    // Straight above the focus at x 10, so GmCamGetView repeats the view it stored from the call
    // before: position 0, 0, -100.
    rig.positionTracker.current = MathVec3{10, 0, -300};
    GmCamGetView(p, t, &f);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], -100);
    EXPECT_EQ(t[0], 10);

    float dir[3];
    GmCamSetLookBehind(1);
    // Focus minus far tracker is 10 - 20 = -10 in x. The second call uses the near position, 10 -
    // 10 = 0: the direction comes from the trackers and not from the last view.
    GmCamGetViewDir(dir, 1);
    EXPECT_EQ(dir[0], -10);
    GmCamGetViewDir(dir, 0);
    EXPECT_EQ(dir[0], 0);
    GmCamGetView(p, t, &f);
    EXPECT_EQ(p[0], 20);
    // The free camera ignores switching it on, not off.
    GmCamSetLookBehind(0);
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    GmCamSetLookBehind(1);
    EXPECT_EQ(S().lookBehind, 0u);
}

// No agent is followed here, so the trackers stay where the test puts them and any movement of the
// view comes from the shake.
TEST_F(GmCamTest, AJitterDuringAShakeOnlyExtendsTheShake) {
    GmCamRig &rig = S().rig;
    rig.positionTracker.current = MathVec3{0, 0, -100};
    rig.focusTracker.current = MathVec3{100, 0, -100};
    GmCamShake(8, 0.5f, 2);
    GmCamJitter(3, 1);
    // The shake keeps its period of 0.5 and its keys, while the remaining time becomes the
    // jitter's 1 second.
    EXPECT_EQ(S().shakeActive, 0.5f);
    EXPECT_EQ(S().jitterTime, 1.0f);
    for (const MathVec3 &key : S().shakeKey)
        EXPECT_NE(MathDot3(key, key), 0.0f);
    // At phase 0 the curve passes through the middle key.
    float p[3], t[3], f;
    GmCamGetView(p, t, &f);
    // The same offset is added to position and target, so a shake moves the view sideways without
    // turning it.
    const MathVec3 key1 = S().shakeKey[1];
    EXPECT_FLOAT_EQ(p[0], key1.x);
    EXPECT_FLOAT_EQ(t[0], 100 + key1.x);
    EXPECT_FLOAT_EQ(p[2], -100 + key1.z);
    // A period's time shifts the keys once.
    const MathVec3 key2 = S().shakeKey[2];
    // 0.5 seconds over a period of 0.5 advances the phase by 1: the keys move down one place and
    // the phase returns to 0. Half a second of shake remains, which the next step of 0.6 uses up.
    Update(0.5f);
    EXPECT_EQ(S().shakeKey[1].x, key2.x);
    EXPECT_FLOAT_EQ(S().shakePhase, 0);
    // When the time runs out the shake ends and the view is still.
    Update(0.6f);
    EXPECT_EQ(S().jitterTime, 0.0f);
    EXPECT_EQ(S().shakeActive, 0.0f);
    EXPECT_EQ(S().shakeKey[2].x, 0.0f);
    GmCamGetView(p, t, &f);
    EXPECT_EQ(p[0], 0);
    // A tiny period shifts the keys no more than three times a frame.
    GmCamShake(8, 1e-30f, 2);
    // The raw phase step is 0.5 / 1e-30. Without a bound on the shifts the frame would loop almost
    // endlessly, and three shifts already replace all three keys.
    Update(0.5f);
    EXPECT_GE(S().shakePhase, 0.0f);
    EXPECT_LT(S().shakePhase, 1.0f);
    EXPECT_NE(S().shakeKey[0].x, 0.0f);
    // A period of 0 is a jitter of amplitude 0.
    GmCamShake(8, 0, 2);
    GmCamGetView(p, t, &f);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(t[2], -100);
}

// The speed multiplies every drag, so 0 would make turning impossible; it is raised to 0.001. The
// field of view is given in degrees and kept in radians, and the reset rig takes it from the
// settings.
TEST_F(GmCamTest, SettingsOutliveAResetAndTheRotationSpeedStaysPositive) {
    GmCamSetRotateSpeed(0);
    EXPECT_EQ(S().settings.rotateSpeed, 0.001f);
    GmCamSetFov(60);
    GmCamReset();
    EXPECT_EQ(S().settings.rotateSpeed, 0.001f);
    EXPECT_NEAR(S().rig.fov, 1.0471976f, 1e-6f);
    GmCamSetRotateSpeed(2.5f);
    EXPECT_EQ(S().settings.rotateSpeed, 2.5f);
}

TEST_F(GmCamTest, InvertedYNegatesVerticalDragsAndRotation) {
    GmCamSetAgent(ME);
    GmCamSetInvertY(1);
    const float drag[2] = {0, 10};
    GmCamMouseDrag(GMCAM_BUTTON_TURN, drag);
    // An upright drag of 10 would change the pitch by 10 * -0.0013962634; inverted it adds
    // 0.01396, giving about 0.238.
    EXPECT_NEAR(S().rig.pitchTarget, 0.224f + 10 * 0.0013962634f, 1e-6f);
    EXPECT_EQ(S().rig.mouseTimer, 0.0f);
    const float rotate[2] = {0.5f, 1};
    GmCamSetRotateVector(rotate);
    EXPECT_EQ(S().rotateVector.y, -1.0f);
    EXPECT_EQ(GmCamIsInvertY(), 1u);
    GmCamSetInvertY(0);
    EXPECT_EQ(GmCamIsInvertY(), 0u);
    GmCamSetFreeLook(1);
    EXPECT_EQ(GmCamIsFreeLook(), 1u);
    GmCamSetFreeLook(0);
    EXPECT_EQ(GmCamIsFreeLook(), 0u);
}

TEST_F(GmCamTest, TheRotateVectorTurnsAsADragEveryFrame) {
    GmCamSetAgent(ME);
    // This first frame places the rig, so that yawTarget holds a real angle to measure the turn
    // from.
    Update();
    const float before = S().rig.yawTarget;
    const float rotate[2] = {1, 0};
    GmCamSetRotateVector(rotate);
    Update(0.1f);
    // 1600 units a second at -0.08 degree each.
    EXPECT_NEAR(S().rig.yawTarget - before, 0.1f * 1600 * -0.0013962634f, 1e-4f);
    EXPECT_LT(S().rig.mouseTimer, 0.2f);
}

TEST_F(GmCamTest, AViewFromAPointStandsBehindItAtTheStandardDistance) {
    FlatGround(50);
    const float ground[2] = {100, 200};
    float p[3], t[3];
    GmCamViewFromPoint(ground, 0, p, t);
    // The target is 80 above the ground: 50 - 80 = -30. At yaw 0 the camera looks along positive
    // x, so it stands about 390 back at x -290 and about 89 higher at z -119.
    EXPECT_EQ(std::vector<float>(t, t + 3), std::vector<float>({100, 200, -30}));
    EXPECT_NEAR(p[0], 100 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(p[1], 200, 1e-3f);
    EXPECT_NEAR(p[2], -30 - 400 * std::sin(0.224f), 1e-3f);
}

}  // namespace
