#include "ui/game/camera/gmwalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "agentview/avghost.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/agapi.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grtrans.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "main/testsupport/nbrecord.h"
#include "ui/game/camera/gmcam.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr float X = 1000, Y = 1000;  // where the character stands

uint32_t Bits(float value) {
    return CharCliTestBits(value);
}

CharTestWords Move(float dx, float dy, uint32_t kind) {
    return {CHAR_MSG_MOVE_DIRECTION, Bits(X), Bits(Y), 0, Bits(dx), Bits(dy), kind};
}

// One direction move sent, its vector within rounding.
void ExpectMove(const std::vector<CharTestWords> &sent, float dx, float dy, uint32_t kind) {
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 7u);
    EXPECT_EQ(sent[0][0], CHAR_MSG_MOVE_DIRECTION);
    EXPECT_NEAR(CharCliTestFloat(sent[0][4]), dx, 1e-3f);
    EXPECT_NEAR(CharCliTestFloat(sent[0][5]), dy, 1e-3f);
    EXPECT_EQ(sent[0][6], kind);
}

// A point move sent to (x, y) on the ground plane, within rounding of the ray.
void ExpectWalkTo(const std::vector<CharTestWords> &sent, float x, float y) {
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 4u);
    EXPECT_EQ(sent[0][0], CHAR_MSG_WALK_TO_POINT);
    EXPECT_NEAR(CharCliTestFloat(sent[0][1]), x, 0.05f);
    EXPECT_NEAR(CharCliTestFloat(sent[0][2]), y, 0.05f);
    EXPECT_EQ(sent[0][3], 0u);
}

// The middle of the screen, where the camera looks.
constexpr float CENTRE[2] = {0, 0};

CharTestWords StopAt() {
    return {CHAR_MSG_POSITION, Bits(X), Bits(Y), 0};
}

CharTestWords Turn(float angle, float rate) {
    return {CHAR_MSG_TURN, Bits(angle), Bits(rate)};
}

class GmWalkTest : public testing::Test {
protected:
    void SetUp() override {
        world.EnterControlled(ME, PLAYER);
        GmCamRestart();
        View(0, 1);
        GmWalkReset();
        GmWalkSetPlayer(PLAYER);
        // Flat ground at height 0 under the whole map, which the rays hit.
        MapTestShapeTerrain([](float, float) { return 0.0f; });
        world.TakeSent();
        NbRecordsClear();
    }
    void TearDown() override {
        GmWalkReset();
        GmCamRestart();
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    }
    // The view's camera high over a ground point, looking straight down: the
    // ray through the middle of the screen meets the ground there.
    static void CameraOver(float x, float y) {
        const float eye[3] = {x, y, -1000}, target[3] = {x, y, 0}, north[3] = {0, 1, 0};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 5000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, north);
    }
    // The camera looks along (x, y) and a little down.
    static void View(float x, float y) {
        GmCamState *cam = GmCamGetState();
        cam->rig.positionTracker.current = MathVec3{X - x * 100, Y - y * 100, -50};
        cam->rig.focusTracker.current = MathVec3{X, Y, 0};
    }
    static void Down(std::initializer_list<uint32_t> keys) {
        for (uint32_t key : keys) {
            bool taken = false;
            GmWalkKeyDown(key, &taken);
            EXPECT_TRUE(taken) << key;
        }
    }
    static void Up(std::initializer_list<uint32_t> keys) {
        for (uint32_t key : keys) {
            bool taken = false;
            GmWalkKeyUp(key, &taken);
        }
    }
    static void Tick(uint32_t ms) {
        TimeAdvanceContext(ms);
        GmWalkTick(float(ms) / 1000);
    }
    std::vector<CharTestWords> Sent() { return world.TakeSent(); }
    // The walker afresh, the character standing.
    void Restart() {
        GmWalkReset();
        GmWalkSetPlayer(PLAYER);
        CharCliControlledStopMoving();
        AgentStopMoving(ME, 0);
        View(0, 1);
        Sent();
    }
    // The facing the character client was given.
    static float FacingAngle() {
        float f[2];
        CharCliControlledGetFacingGoal(f);
        return std::atan2(f[1], f[0]);
    }

    CharCliTestWorld world;
};

TEST_F(GmWalkTest, ForwardWalksAlongTheCameraAndStopsOnRelease) {
    View(1, 0);
    Down({GMWALK_KEY_FORWARD});
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{Move(768, 0, 1)}));
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_STEER), 1u);
    EXPECT_NEAR(FacingAngle(), 0, 1e-6f);
    // Holding on: the camera turning does not steer any more, nothing new is sent.
    View(0, 1);
    Tick(16);
    EXPECT_TRUE(Sent().empty());
    Up({GMWALK_KEY_FORWARD});
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{StopAt()}));
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_STEER), 0u);
    // Standing still: quiet ticks.
    Tick(16);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmWalkTest, KeysMapToKindsAndWeightedVectors) {
    const float r5 = 768 / std::sqrt(5.0f), r2 = 768 / std::sqrt(2.0f);
    struct Case {
        std::initializer_list<uint32_t> keys;
        float dx, dy;
        uint32_t kind;
    };
    // The camera looks along +y; right of it is +x.
    const Case cases[] = {
        {{GMWALK_KEY_FORWARD, GMWALK_KEY_STRAFE_RIGHT}, r5, 2 * r5, 3},
        {{GMWALK_KEY_BACK, GMWALK_KEY_STRAFE_RIGHT}, r2, -r2, 6},
        {{GMWALK_KEY_FORWARD, GMWALK_KEY_STRAFE_LEFT}, -r5, 2 * r5, 2},
        {{GMWALK_KEY_BACK}, 0, -768, 4},
        {{GMWALK_KEY_STRAFE_LEFT}, -768, 0, 7},
        {{GMWALK_KEY_AUTO_RUN}, 0, 768, 1},
    };
    for (const Case &c : cases) {
        Restart();
        Down(c.keys);
        Tick(16);
        SCOPED_TRACE(c.kind);
        ExpectMove(Sent(), c.dx, c.dy, c.kind);
    }
}

TEST_F(GmWalkTest, ReleasingOneStrafeKeyResumesTheOtherStillHeld) {
    uint32_t saved[FRAME_KEYS], table[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, saved);
    FrameKeyGetRemapTable(FRAME_KEYS, table);
    constexpr uint32_t OS_KEY = 68;
    table[OS_KEY] = GMWALK_KEY_STRAFE_RIGHT;
    FrameKeySetRemapTable(FRAME_KEYS, table);
    const uint32_t record[3] = {OS_KEY, 0, 0};
    // Not held: releasing strafe left stops.
    Down({GMWALK_KEY_STRAFE_RIGHT, GMWALK_KEY_STRAFE_LEFT});
    Up({GMWALK_KEY_STRAFE_LEFT});
    Tick(16);
    EXPECT_TRUE(Sent().empty());
    // Held down: strafing right resumes.
    EvtOsApply(EVENT_KEY_DOWN, sizeof(record), record);
    Down({GMWALK_KEY_STRAFE_RIGHT, GMWALK_KEY_STRAFE_LEFT});
    Up({GMWALK_KEY_STRAFE_LEFT});
    Tick(16);
    ExpectMove(Sent(), 768, 0, 8);
    EvtOsApply(EVENT_KEY_UP, sizeof(record), record);
    FrameKeySetRemapTable(FRAME_KEYS, saved);
}

TEST_F(GmWalkTest, DoubleTapForwardRunsAndDoubleTapBackFacesTheCamera) {
    GmWalkSetDoubleTap(true);
    // A single tap walks; a second tap after the window walks again.
    Down({GMWALK_KEY_FORWARD});
    Up({GMWALK_KEY_FORWARD});
    TimeAdvanceContext(250);
    Down({GMWALK_KEY_FORWARD});
    Up({GMWALK_KEY_FORWARD});
    Tick(16);
    EXPECT_TRUE(Sent().empty());  // released: nothing walks
    // Two taps within 0.2 s: auto-run.
    TimeAdvanceContext(100);
    Down({GMWALK_KEY_FORWARD});
    Up({GMWALK_KEY_FORWARD});
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{Move(0, 768, 1)}));
    Up({GMWALK_KEY_FORWARD});
    Down({GMWALK_KEY_AUTO_RUN});  // off again
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{StopAt()}));

    // Back twice: turn toward the camera, 2 units, and hold the steering
    // camera for half a second even though no key walks.
    TimeAdvanceContext(1000);
    Down({GMWALK_KEY_BACK});
    Up({GMWALK_KEY_BACK});
    TimeAdvanceContext(100);
    Down({GMWALK_KEY_BACK});
    Up({GMWALK_KEY_BACK});
    Tick(16);
    std::vector<CharTestWords> sent = Sent();
    ASSERT_FALSE(sent.empty());
    ExpectMove({sent.back()}, 0, -2, 1);
    EXPECT_NEAR(FacingAngle(), -1.5707963f, 1e-5f);
    for (uint32_t ms = 16; ms < 480; ms += 16) {
        Tick(16);
        EXPECT_EQ(GmCamGetMode(GMCAM_MODE_STEER), 1u) << ms;
    }
    Tick(32);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_STEER), 0u);
}

TEST_F(GmWalkTest, TurnKeysRampUpWhileWalkingAndTurnAtOnceInPlace) {
    struct Case {
        uint32_t heldMs;
        float rate;
    };
    // Held for the time given before the tick measured (16 ms steps).
    for (Case c : {Case{304, 0.425f}, Case{896, 0.752f}, Case{1008, 1.0f}}) {
        Restart();
        Down({GMWALK_KEY_FORWARD, GMWALK_KEY_TURN_LEFT});
        for (uint32_t ms = 0; ms < c.heldMs; ms += 16)
            Tick(16);
        Sent();
        const float before = FacingAngle();
        Tick(16);
        EXPECT_NEAR(FacingAngle() - before, c.rate * 0.016f * CHAR_TURN_RATE, 1e-4f) << c.heldMs;
    }
}

TEST_F(GmWalkTest, TurningInPlaceIsFullSpeedAndItsEndIsAStop) {
    const float before = FacingAngle();
    Down({GMWALK_KEY_TURN_RIGHT});
    Tick(100);
    EXPECT_NEAR(FacingAngle() - before, -0.1f * CHAR_TURN_RATE, 1e-4f);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{Turn(-INFINITY, 1)}));
    // Ending the turn sends the rate 0 and counts as a change: a stop.
    Up({GMWALK_KEY_TURN_RIGHT});
    Tick(16);
    const std::vector<CharTestWords> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], CHAR_MSG_TURN);
    EXPECT_EQ(sent[1], StopAt());
}

TEST_F(GmWalkTest, TurnKeysWaitWhileTheCharacterStillMoves) {
    CharCliControlledWalkToPoint({X + 500, Y, 0, 0});
    Sent();
    ASSERT_TRUE(CharCliControlledIsMoving());
    const float before = FacingAngle();
    Down({GMWALK_KEY_TURN_LEFT});
    Tick(100);
    EXPECT_EQ(FacingAngle(), before);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GmWalkTest, ClickOnTheGroundTakesOverFromTheKeys) {
    Down({GMWALK_KEY_FORWARD});
    Tick(16);
    Sent();
    CameraOver(X + 300, Y + 400);
    const uint32_t ghosts = GhostGetActiveCount();
    GmWalkClickGround(CENTRE);
    ExpectWalkTo(Sent(), X + 300, Y + 400);
    // The agent view marks the point with its ground cursor.
    EXPECT_EQ(GhostGetActiveCount(), ghosts + 1);
    // The same point again is not sent again.
    GmWalkClickGround(CENTRE);
    EXPECT_TRUE(Sent().empty());
    // Held on the ground: re-aim at the mouse every 750 ms, then every
    // 100 ms once the mouse-follow camera is on.
    Tick(740);
    EXPECT_TRUE(Sent().empty());
    Tick(16);
    ExpectMove(Sent(), 768 * 0.6f, 768 * 0.8f, 1);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FACING), 1u);
    CameraOver(X - 400, Y + 300);
    Tick(96);
    EXPECT_TRUE(Sent().empty());
    Tick(16);
    ExpectMove(Sent(), -768 * 0.8f, 768 * 0.6f, 1);
    // Letting go faces the camera and stops.
    GmWalkLeftUp();
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{StopAt()}));
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FACING), 0u);
}

TEST_F(GmWalkTest, OrderedWalkIgnoresHeldKeysUntilAWalkingKeyIsPressed) {
    Down({GMWALK_KEY_FORWARD});
    Tick(16);
    Sent();
    GmWalkToPoint(X + 100, Y, 0);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{CHAR_MSG_WALK_TO_POINT, Bits(X + 100), Bits(Y), 0}}));
    for (int i = 0; i < 40; ++i)
        Tick(16);
    EXPECT_TRUE(Sent().empty());
    Down({GMWALK_KEY_STRAFE_RIGHT});
    Tick(16);
    // Steered from the facing the point move gave: along +x.
    const float r5 = 768 / std::sqrt(5.0f);
    ExpectMove(Sent(), 2 * r5, -r5, 3);
}

TEST_F(GmWalkTest, BothButtonsWalkForwardAndTheRightButtonTurnsKeysIntoStrafes) {
    GmWalkBothButtons();
    GmWalkButtons(GMWALK_BUTTON_RIGHT, true);
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{Move(0, 768, 1)}));
    GmWalkLeftUp();
    Down({GMWALK_KEY_TURN_RIGHT});
    Tick(16);
    ExpectMove(Sent(), 768, 0, 8);
}

TEST_F(GmWalkTest, AnalogVectorTurnsWithTheCameraAndStopsAtRest) {
    View(1, 0);
    GmWalkSetAnalog(0, 1);  // straight ahead of the camera
    Tick(16);
    ExpectMove(Sent(), 768, 0, 1);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FACING_LOCK), 1u);
    GmWalkSetAnalog(1, 0);  // to the right of the camera: -y
    Tick(8);
    EXPECT_TRUE(Sent().empty());  // at most every 16 ms
    Tick(8);
    ExpectMove(Sent(), 0, -768, 1);
    GmWalkSetAnalog(0, 0);
    Tick(16);
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{StopAt()}));
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FACING_LOCK), 0u);
    EXPECT_NEAR(FacingAngle(), 0, 1e-6f);
}

TEST_F(GmWalkTest, DeveloperWalkGoesStraightToTheServerAndLeavesTheWalkAlone) {
    CharTestWire wire;  // message 79 goes out on the game connection
    CameraOver(X + 300, Y + 400);
    const uint32_t ghosts = GhostGetActiveCount();
    GmWalkDevToScreenPoint(CENTRE);
    EXPECT_EQ(GhostGetActiveCount(), ghosts);  // no ground cursor
    std::vector<CharTestWire::Message> received = wire.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, 79u);
    // No stored target: the same point as a click is still sent.
    GmWalkClickGround(CENTRE);
    ExpectWalkTo(Sent(), X + 300, Y + 400);
    // A ray that meets no ground (the camera off the map): nothing.
    const size_t before = wire.Received().size();
    CameraOver(1e7f, Y);
    GmWalkDevToScreenPoint(CENTRE);
    EXPECT_EQ(wire.Received().size(), before);
    GmWalkClickGround(CENTRE);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(GhostGetActiveCount(), ghosts + 1);  // only the click's cursor
}

TEST_F(GmWalkTest, NoPlayerOrResetLeavesEverythingAlone) {
    GmWalkReset();
    Down({GMWALK_KEY_FORWARD});
    Tick(16);
    GmWalkToPoint(X + 100, Y, 0);
    EXPECT_TRUE(Sent().empty());
    // A reset lets go of every camera request the walker held.
    GmWalkSetPlayer(PLAYER);
    Down({GMWALK_KEY_FORWARD});
    GmWalkSetAnalog(1, 0);
    Tick(16);
    GmWalkSetAnalog(0, 0);
    Down({GMWALK_KEY_FORWARD});
    Tick(16);
    GmWalkReset();
    for (uint32_t mode : {GMCAM_MODE_FACING_LOCK, GMCAM_MODE_STEER, GMCAM_MODE_FACING})
        EXPECT_EQ(GmCamGetMode(mode), 0u) << mode;
}

}  // namespace
