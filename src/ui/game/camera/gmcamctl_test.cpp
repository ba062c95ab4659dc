/*
 * Checks the camera controllers in two ways: through the camera state, by setting an agent and a
 * mode and then stepping frames, and directly on a local rig where a single formula or rule is
 * tested. The fixture resets the camera state around each test and supplies a controlled
 * character, a second player and flat ground. Key and wheel calls change the settings or the rig
 * at once, while speed ramps, spinning and first-person limits appear only after an Update. A
 * controller pointer belongs to the camera state, so it is good only until the mode changes or the
 * camera restarts.
 */
#include "ui/game/camera/gmcamctl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "comm/commcli.h"
#include "engine/frame/frapi.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/camera/gmcam.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/testsupport/mapterraintest.h"

namespace {

// The fixture enters ME and OTHER only. PARTNER has the highest id and is entered by the duo test
// itself.
constexpr uint32_t ME = 5, OTHER = 6, PARTNER = 8;
// A literal of its own, not GMCAM_DRAG_TURN, so changing the turn per drag unit makes the drag
// tests fail.
constexpr float TURN = -0.0013962634f;
// Ten frames make one second, which is how the per-second rates below are read off.
constexpr float DT = 0.1f;

// Outlives a test, so a test that reads it has to clear it first.
std::vector<uint32_t> s_posts;

// Notes the channel of each chat post and then hands every message on to the default procedure, so
// the recording frame otherwise behaves like a plain one. The cast of msg is valid only under the
// message id check.
int32_t ChatRecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_CHAT_POST)
        s_posts.push_back(static_cast<const CommChatPost *>(msg)->channel);
    return FrameDefProc(hdr, msg, out);
}

class GmCamCtlTest : public testing::Test {
protected:
    // The map and the agents come first because Place needs the agent's view to exist. Smaller z
    // is higher, so ME stands 200 above the ground. Clearing the records last drops what the
    // set-up itself recorded.
    void SetUp() override {
        GmCamRestart();
        // The world's map, its ground flat at 0.
        MapTestShapeTerrain([](float, float) { return 0.0f; });
        world.EnterControlled(ME, 1);
        world.Enter(OTHER, CHAR_CLASS_PLAYER_BASE + 2);
        Place(ME, 1000, 1000, -200);
        NbRecordsClear();
    }
    // Runs before the members are destroyed, so the camera is reset while the world and its agents
    // still exist.
    void TearDown() override {
        GmCamRestart();
    }
    // The terrain's work budget of the current map, in thousands of units.
    static uint32_t TerrainBudget() { return MapGetCurrent()->terrain->update.budget; }
    static GmCamRig &Rig() { return GmCamGetState()->rig; }
    // Null when there is no controller or it is of another kind, so this also checks which kind
    // the mode produced.
    template <class T>
    static T *Controller() {
        return dynamic_cast<T *>(GmCamGetState()->m_controller);
    }
    // Writes the view's position directly, with no movement involved. The agent must already have
    // entered the world, since the lookup result is used unchecked.
    static void Place(uint32_t agent, float x, float y, float z) {
        CAgentView *view = ManagerFindAgent(agent);
        view->m_position[0] = x;
        view->m_position[1] = y;
        view->m_position[2] = z;
    }
    // Runs whole camera frames of dt seconds each; the camera's position, target and field of view
    // land in the fixture's members.
    void Update(float dt = DT, int frames = 1) {
        for (int i = 0; i < frames; ++i)
            GmCamUpdate(dt, position, target, &fov);
    }
    // Returns whether the free camera took the key. Starting handled at 0 makes an untouched value
    // read as not taken.
    static bool Key(bool down, uint32_t key) {
        uint32_t handled = 0;
        if (down)
            GmCamFreeKeyDown(key, &handled);
        else
            GmCamFreeKeyUp(key, &handled);
        return handled != 0;
    }

    CharCliTestWorld world;
    float position[3] = {}, target[3] = {}, fov = 0;
};

// Each row starts from yaw 0 and pitch 0.224. One unit of vertical drag zooms by 750, so 10 units
// from 400 would pass the minimum and stop at 25, while -1 gives 1150 and stops at 900. The slowed
// row moves 0.1 * 750 / 5 = 15, from 100 to 85.
TEST_F(GmCamCtlTest, DefaultDragTurnsWithBit4ElseZoomsWithBit2) {
    struct Case {
        uint32_t buttons;
        MathVec2 delta;
        float distance;
        float yaw, pitch, distanceAfter;
    };
    const Case cases[] = {
        // Zooming in by 7500 stops at the minimum distance.
        {GMCAM_BUTTON_ZOOM, {0, 10}, 400, 0, 0.224f, 25},
        {GMCAM_BUTTON_ZOOM, {0, -1}, 400, 0, 0.224f, 900},
        // Near the minimum a zoom in is slowed to a fifth.
        {GMCAM_BUTTON_ZOOM, {0, 0.1f}, 100, 0, 0.224f, 85},
        // Both bits: rotation only.
        {GMCAM_BUTTON_ZOOM | GMCAM_BUTTON_TURN, {100, 10}, 400, 100 * TURN, 0.224f + 10 * TURN, 400},
        {GMCAM_BUTTON_TURN, {0, -20}, 400, 0, 0.224f - 20 * TURN, 400},
    };
    for (const Case &c : cases) {
        GmCamRig rig;
        RigInit(&rig, GMCAM_DEFAULT_FOV);
        rig.yaw = rig.yawTarget = 0;
        rig.distanceTarget = rig.distance = c.distance;
        GmCamDefaultDrag(&rig, c.buttons, c.delta);
        EXPECT_NEAR(rig.yawTarget, c.yaw, 1e-6f) << c.buttons << " " << c.delta.y;
        EXPECT_EQ(rig.yaw, rig.yawTarget);
        EXPECT_NEAR(rig.pitchTarget, c.pitch, 1e-6f);
        // RigInit leaves the current pitch at 0 and only the wanted one at 0.224, so the current
        // pitch becomes nonzero only if the drag really changed the pitch.
        EXPECT_EQ(rig.pitch != 0, c.pitch != 0.224f);
        EXPECT_NEAR(rig.distanceTarget, c.distanceAfter, 1e-3f);
        EXPECT_EQ(rig.distance, rig.distanceTarget);
        // The zoom timer restarts exactly when the distance changed; a rotation must leave it
        // alone.
        EXPECT_EQ(rig.zoomTimer == 0, c.distanceAfter != c.distance);
    }
}

// A step is 93.75, so two steps in take 400 to 212.5. Twenty steps out would reach 2087.5 and stop
// at 900. The remembered distance is checked with the remember flag set on the rig.
TEST_F(GmCamCtlTest, AWheelStepMoves93AndAHalfAtOnceAndIsRemembered) {
    GmCamRig rig;
    RigInit(&rig, GMCAM_DEFAULT_FOV);
    rig.flags = GMCAM_FLAG_REMEMBER;
    GmCamDefaultWheel(&rig, 2);
    EXPECT_EQ(rig.distanceTarget, 400 - 187.5f);
    EXPECT_EQ(rig.distance, rig.distanceTarget);
    EXPECT_EQ(rig.rememberedDistance, rig.distanceTarget);
    GmCamDefaultWheel(&rig, -20);
    EXPECT_EQ(rig.distanceTarget, 900);
}

TEST_F(GmCamCtlTest, FreeCameraSpeedsRampWhileKeysAreHeld) {
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    EXPECT_EQ(TerrainBudget(), 5u);
    CGmCamFree *free = Controller<CGmCamFree>();
    ASSERT_NE(free, nullptr);
    Update();
    const MathVec3 start = free->position;
    EXPECT_TRUE(Key(true, 87));
    Update(DT, 10);
    // One second of holding adds 1750 to the starting 50. The turn speed has its own ramp and must
    // not move with a movement key.
    EXPECT_NEAR(free->moveSpeed, 1800, 0.05f);
    EXPECT_EQ(free->turnSpeed, 50);
    EXPECT_GT(MathDot3(MathSub3(free->position, start), MathSub3(free->position, start)), 100.0f * 100.0f);
    EXPECT_TRUE(Key(false, 87));
    Update(DT, 4);
    // Release slows twice as fast as holding speeds up: 0.4 seconds at 3500 per second take off
    // 1400. The next full second would go below zero, so it stops at the base speed of 50.
    EXPECT_NEAR(free->moveSpeed, 1800 - 1400, 0.05f);
    Update(DT, 10);
    EXPECT_EQ(free->moveSpeed, 50);

    // Turning keys ramp the turn speed and turn at once.
    const float yaw = Rig().yawTarget;
    Key(true, 81);
    Update();
    // The turn uses the speed from before this frame's ramp, 50 and not 225.
    EXPECT_NEAR(Rig().yawTarget - yaw, 50 * 0.0008726647f * DT, 1e-5f);
    EXPECT_NEAR(free->turnSpeed, 50 + 175, 1e-3f);
    Key(false, 81);

    EXPECT_TRUE(Key(true, 7));
    Key(false, 7);
    Key(true, 7);
    // Each press of key 7 multiplies the scale by 0.75, so two presses give 0.5625, and key 8
    // undoes one of them. The release in between makes the second call a new press.
    EXPECT_EQ(GmCamGetState()->settings.freeSpeedScale, 0.5625f);
    EXPECT_TRUE(Key(true, 8));
    EXPECT_EQ(GmCamGetState()->settings.freeSpeedScale, 0.75f);
    EXPECT_FALSE(Key(true, 12));

    // The free camera keeps the terrain budget raised while it runs.
    GmCamSetMode(GMCAM_MODE_FREE, 0);
    EXPECT_EQ(TerrainBudget(), 3u);
    EXPECT_EQ(Rig().flags & (GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_NO_TERRAIN), 0u);
}

// The later key of an opposite pair clears the earlier one's bit, so releasing the earlier key
// afterwards must not disturb the later. The reference shows the live bits after each call.
TEST_F(GmCamCtlTest, OppositeFreeKeysReplaceEachOther) {
    const uint32_t &bits = GmCamGetState()->settings.freeKeys;
    Key(true, 83);
    Key(true, 87);
    EXPECT_EQ(bits, 0x1u);
    Key(false, 83);
    EXPECT_EQ(bits, 0x1u);
    Key(true, 27);
    Key(true, 26);
    Key(true, 50);
    EXPECT_EQ(bits, 0x1u | 0x20 | 0x200);
    Key(false, 87);
    Key(false, 26);
    Key(false, 50);
    EXPECT_EQ(bits, 0u);
}

// Holding the key over five frames gives one post on channel 10; only a release followed by a new
// press gives another. The key is reported as not handled both down and up.
TEST_F(GmCamCtlTest, TheReadoutKeyPrintsOncePerPressAndIsNotTaken) {
    const FrameId recorder = FrameCreate(0, 0, 0, ChatRecorderProc, 0, nullptr);
    FrameRegisterMsg(recorder, UI_MSG_CHAT_POST);
    s_posts.clear();
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    EXPECT_FALSE(Key(true, 0));
    Update(DT, 5);
    EXPECT_EQ(s_posts, std::vector<uint32_t>({10}));
    EXPECT_FALSE(Key(false, 0));
    Update();
    Key(true, 0);
    Update();
    EXPECT_EQ(s_posts, std::vector<uint32_t>({10, 10}));
    FrameDestroy(recorder);
}

TEST_F(GmCamCtlTest, OrbitSpinsUntilTheFirstDragOrWheel) {
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_ORBIT, 1);
    CGmCamOrbit *orbit = Controller<CGmCamOrbit>();
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(Rig().pitchMode, 0u);
    EXPECT_EQ(Rig().distanceTarget, 700);
    Update();
    const float yaw = Rig().yawTarget;
    Update(DT, 10);
    // One second turns the wanted yaw by 0.04 radians. The absolute value leaves the direction of
    // the spin open.
    EXPECT_NEAR(std::fabs(Rig().yawTarget - yaw), 0.04f, 1e-4f);
    GmCamMouseWheel(1);
    EXPECT_EQ(orbit->spinning, 0.0f);
    // The wheel also moves the pitch mode from 0 to 1, so the player's zoom ends more than the
    // spin.
    EXPECT_EQ(Rig().pitchMode, 1u);
    const float stopped = Rig().yawTarget;
    Update(DT, 10);
    EXPECT_EQ(Rig().yawTarget, stopped);
    // Leaving the orbit gives the minimum distance back.
    GmCamSetMode(GMCAM_MODE_ORBIT, 0);
    EXPECT_EQ(Rig().minDistance, 25);
}

// The two cases differ only in the time between zoom-out steps: at half a second the tally builds
// up and first person ends at distance 25, at two seconds it decays and the distance stays at the
// first-person maximum of 2.
TEST_F(GmCamCtlTest, FollowEntersFirstPersonAtTheMinimumAndLeavesOnQuickZoomOuts) {
    struct Case {
        float gap;  // seconds between the zoom-out steps
        bool leaves;
    };
    for (const Case c : {Case{0.5f, true}, Case{2.0f, false}}) {
        GmCamRestart();
        GmCamSetAgent(ME);
        Update();
        // Four steps of 93.75 take 400 to exactly 25, the value that enters first person.
        for (int i = 0; i < 4; ++i)
            GmCamMouseWheel(1);
        ASSERT_EQ(GmCamGetState()->settings.firstPerson, 1u);
        Update();
        EXPECT_EQ(Rig().maxDistance, 2);
        EXPECT_EQ(Rig().minDistance, 1);
        for (int i = 0; i < 3; ++i) {
            GmCamMouseWheel(-1);
            // Adding 0.5 rounds to the nearest frame count, 5 or 20, since the float division may
            // fall just short of it.
            Update(DT, int(c.gap / DT + 0.5f));
        }
        EXPECT_EQ(GmCamGetState()->settings.firstPerson, c.leaves ? 0u : 1u) << c.gap;
        EXPECT_EQ(Rig().distanceTarget, c.leaves ? 25 : 2) << c.gap;
    }
}

TEST_F(GmCamCtlTest, FacingKindsHandOnTheirViewYawAndObserversTheirLimits) {
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_FACING, 1);
    Update(DT, 3);
    // The camera is put 100 behind the agent along y, so its view runs along +y and the yaw handed
    // on must be atan2(100, 0), a quarter turn.
    Rig().positionTracker.current = MathVec3{1000, 900, -300};
    // Recent mouse input: the follow camera after it keeps that yaw.
    Rig().mouseTimer = 0;
    GmCamSetMode(GMCAM_MODE_FACING, 0);
    EXPECT_NEAR(Rig().yawTarget, std::atan2(100.0f, 0.0f), 1e-5f);
    EXPECT_EQ(Rig().yaw, Rig().yawTarget);
    EXPECT_EQ(Rig().m_persistentAngle, Rig().yawTarget);

    GmCamSetMode(GMCAM_MODE_OBSERVE, 1);
    EXPECT_EQ(Rig().maxDistance, 1400);
    EXPECT_EQ(Rig().distanceTarget, 700);
    // Without the remember flag, the observer's distance of 700 does not replace the player's own.
    EXPECT_EQ(Rig().flags & GMCAM_FLAG_REMEMBER, 0u);
    Update();
    GmCamSetMode(GMCAM_MODE_OBSERVE, 0);
    EXPECT_EQ(Rig().maxDistance, 900);
    EXPECT_EQ(Rig().minDistance, 25);
    EXPECT_EQ(Rig().flags & (GMCAM_FLAG_NO_COLLIDE | GMCAM_FLAG_CLAMP_TERRAIN), 0u);
    // The observer's curve stays until the player drags the pitch.
    EXPECT_EQ(Rig().pitchMode, 0u);
    EXPECT_EQ(Rig().curveMaxDistance, 1400);
}

// The drag passes no button bits, because this controller turns without them. Only the wanted yaw
// and pitch move; the current ones stay at 0 for later updates to smooth.
TEST_F(GmCamCtlTest, FacingLockDragsAreSmoothedAndIgnoredWithASecondAgent) {
    GmCamRig rig;
    RigInit(&rig, GMCAM_DEFAULT_FOV);
    CGmCamFacingLock facing(&rig, OTHER);
    rig.yaw = rig.yawTarget = 0;
    facing.OnDrag(&rig, 0, MathVec2{100, 0});
    EXPECT_EQ(rig.yawTarget, 0);
    facing.secondAgent = 0;
    facing.OnDrag(&rig, 0, MathVec2{100, 10});
    EXPECT_NEAR(rig.yawTarget, 100 * TURN, 1e-6f);
    EXPECT_EQ(rig.yaw, 0);
    EXPECT_NEAR(rig.pitchTarget, 0.224f + 10 * TURN, 1e-6f);
    EXPECT_EQ(rig.pitch, 0);
}

// One frame of 0.1 seconds takes 0.5 off the distance, 5 units per second. After a wheel step,
// five more frames must change nothing.
TEST_F(GmCamCtlTest, AutoZoomEasesInUntilThePlayerFirstZooms) {
    GmCamSetAgent(ME);
    GmCamSetMode(GMCAM_MODE_STEER, 1);
    Update();
    EXPECT_NEAR(Rig().distanceTarget, 400 - 0.5f, 1e-4f);
    GmCamMouseWheel(1);
    const float zoomed = Rig().distanceTarget;
    Update(DT, 5);
    EXPECT_EQ(Rig().distanceTarget, zoomed);
}

TEST_F(GmCamCtlTest, ObserveAutoTurnWaitsTwoSecondsAfterInputThenBlendsBackIn) {
    struct Case {
        float mouseTimer;
        float k;
    };
    const Case cases[] = {{0, 0}, {1.9f, 0}, {4.5f, 0.5f}, {7, 1}, {GMCAM_UNSET, 1}};
    for (const Case &c : cases) {
        GmCamRig rig;
        RigInit(&rig, GMCAM_DEFAULT_FOV);
        CGmCamObserveAuto observe(&rig, ME, MathVec3{1000, 1000, -300});
        // The lead point is straight along +x from the camera: e = -1.
        rig.positionTracker.current = MathVec3{500, 1000, -300};
        rig.yaw = rig.yawTarget = 1;
        rig.mouseTimer = c.mouseTimer;
        ASSERT_EQ(observe.Update(&rig, DT, ME), 1u);
        // The spin speed grows from 1 by dt while the error is large.
        EXPECT_NEAR(rig.yawTarget - 1, -std::min(1.1f * c.k * DT, 1.0f), 1e-5f) << c.mouseTimer;
    }
}

// OTHER is found by the fallback filter alone. PARTNER, entered later and with a higher id, must
// still win, because the team search runs first. With both gone the result is 0, never the
// followed agent itself.
TEST_F(GmCamCtlTest, DuoPartnerByTeamWinsOverAnEarlierAgent) {
    GmCamRig rig;
    RigInit(&rig, GMCAM_DEFAULT_FOV);
    CGmCamDuo duo(&rig);
    // Allegiance 3 passes view filter 8, allegiance 6 filter 0x80.
    static_cast<CCharView *>(ManagerFindChar(OTHER))->m_allegiance = 3;
    EXPECT_EQ(duo.FindPartner(ME), OTHER);
    world.Enter(PARTNER, CHAR_CLASS_PLAYER_BASE + 4, 0x6e6f6e63);
    static_cast<CCharView *>(ManagerFindChar(PARTNER))->m_allegiance = 6;
    EXPECT_EQ(duo.FindPartner(ME), PARTNER);
    world.Leave(PARTNER);
    world.Leave(OTHER);
    EXPECT_EQ(duo.FindPartner(ME), 0u);
}

}  // namespace
