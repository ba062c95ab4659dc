// The compass frame headless: its shape and dial, the quest notifications
// with their burst child, the flag-mode queries and the mouse it ignores.
#include "ui/game/compass/compass.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "char/cli/charcliquest.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/game/compass/compassflag.h"
#include "ui/game/compass/compasstarget.h"
#include "ui/game/compass/testsupport/compasstestmission.h"
#include "ui/game/gmcontext.h"

namespace {

// Used as a coordinate that marks no point: in a quest notice it hides the marker, in a mouse
// message it makes the press ignored.
constexpr float INF = std::numeric_limits<float>::infinity();

TEST(CompassGeometry, ThePreferredShapeIsOneByOnePointOne) {
    struct Case {
        float maxW, maxH, w, h;
    } cases[] = {
        {200, 110, 100, 110},  // height-bound
        {100, 500, 100, 110},  // width-bound
        {100, 110, 100, 110},  // exactly the shape
    };
    // The tighter side decides: 200 x 110 allows a width of 110 / 1.1 = 100, while 100 x 500 is
    // held by its width and gets a height of 100 x 1.1 = 110.
    for (const Case &c : cases) {
        float size[2];
        CompassMeasure(c.maxW, c.maxH, size);
        EXPECT_FLOAT_EQ(size[0], c.w) << c.maxW << " x " << c.maxH;
        EXPECT_FLOAT_EQ(size[1], c.h) << c.maxW << " x " << c.maxH;
    }
}

TEST(CompassGeometry, TheDialIsTheSquareAtTheTopLeft) {
    struct Case {
        float w, h;
        float rect[4];
    } cases[] = {
        {100, 110, {0, 10, 100, 110}},
        {300, 110, {0, 10, 100, 110}},  // wider: a dial of h / 1.1 at its left
        {50, 110, {0, 60, 100, 110}},   // narrower: the side is the width
    };
    // The third case has a side of min(110 / 1.1, 50) = 50, so y0 is 110 - 50 = 60, yet x1 stays h
    // / 1.1 = 100. The rectangle is then wider than it is high, which is why placement goes by its
    // shorter side.
    for (const Case &c : cases) {
        float rect[4];
        CompassGetDialRect(c.w, c.h, rect);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rect[i], c.rect[i], 1e-4f) << c.w << " x " << c.h << " [" << i << "]";
    }
    // World to client: east right, north up with the fixed rotation; a quarter turn moves east down.
    CompassDial dial;
    CompassGetDialRect(100, 110, dial.rect);
    dial.centre[0] = 500;
    dial.centre[1] = 700;
    const float east[2] = {500 + 2000, 700};
    float at[2];
    EXPECT_FALSE(CompassWorldToClient(dial, east, COMPASS_DIAL_RIM, at));
    // 2000 x 0.40625 / 4500 is about 0.1806 of the side, or 18.06 units on this dial of side 100,
    // added to the middle at x 50. The middle's y is 10 + 50 = 60.
    EXPECT_NEAR(at[0], 50 + 2000 * COMPASS_DIAL_SCALE * 100, 1e-3f);
    EXPECT_NEAR(at[1], 60, 1e-3f);
    dial.rotation[0] = 1;
    dial.rotation[1] = 0;
    // Rotation (1, 0) turns the offset (x, 0) into (0, x), so the same 18.06 units now show in y
    // and x falls back to the middle.
    CompassWorldToClient(dial, east, COMPASS_DIAL_RIM, at);
    EXPECT_NEAR(at[0], 50, 1e-3f);
    EXPECT_NEAR(at[1], 60 + 2000 * COMPASS_DIAL_SCALE * 100, 1e-3f);
    const float far[2] = {500 + 9000, 700};
    EXPECT_TRUE(CompassWorldToClient(dial, far, COMPASS_DIAL_RIM, at));
}

class CompassFrameTest : public FrameTest {
protected:
    // The device, game context, client world, wire and mission all stand before the compass frame
    // is created, and the layout has run before a test sees it. A size of 150 x 165 has the
    // preferred shape, so the dial fills the whole width.
    void SetUp() override {
        FrameTest::SetUp();
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GmContextCreate();
        m_client = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        m_mission = std::make_unique<CCompassTestMission>();
        m_frame = FrameCreate(root, 0, 13, CompassProc, 0, u"Compass");
        FrameSetRect(m_frame, {100, 100}, {150, 165});
        FrameLayoutAll();
        FrameLayoutUpdate();
        m_compass = CompassGet(m_frame);
    }
    // Undoes SetUp backwards: the frame goes first, while the world and context it was made in
    // still exist. The validity test covers a frame that is already gone.
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        m_mission.reset();
        m_wire.reset();
        m_client.reset();
        GmContextDestroy();
        if (m_device)
            GrDeviceDestroy(m_device);
        DdiRecReset();
        FrameTest::TearDown();
    }
    void Send(uint32_t msgId, const void *msg, void *out) { IFrameSend(FrameLookup(m_frame), msgId, msg, out); }
    // The parts are made on the first paint, so a test calls this before it reads any of them.
    // Invalidating first makes the content update repaint the frame.
    void Paint() {
        FrameInvalidate(m_frame);
        FrameContentUpdate(0);
    }
    void Quest(uint32_t msgId, uint32_t questId, float x, float y) {
        const CharQuestNotice notice{questId, {x, y, 0, 0}, 5, 0};
        Send(msgId, &notice, nullptr);
    }
    uint32_t Reply(uint32_t msgId, int32_t value = 0) {
        // Prefilled so that a message nobody answers fails the comparison instead of passing as 0.
        uint32_t out = 0xDEAD;
        FrameSendMsg(m_frame, msgId, FrameMsgFromValue(value), &out);
        return out;
    }

    HGrDevice m_device = nullptr;
    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CharTestWire> m_wire;
    std::unique_ptr<CCompassTestMission> m_mission;
    FrameId m_frame = 0;
    CCompass *m_compass = nullptr;
};

TEST_F(CompassFrameTest, ThePartsAreMadeOnTheFirstPaintOverTheDial) {
    ASSERT_NE(m_compass, nullptr);
    Paint();
    ASSERT_NE(m_compass->minimap, nullptr);
    ASSERT_NE(m_compass->markers, nullptr);
    ASSERT_NE(m_compass->target, nullptr);
    ASSERT_NE(m_compass->face, nullptr);
    // 165 / 1.1 = 150 equals the width, so the side is 150 and the dial begins at y 165 - 150 =
    // 15.
    EXPECT_NEAR(m_compass->dial.rect[1], 15, 1e-3f);
    EXPECT_NEAR(m_compass->dial.rect[2], 150, 1e-3f);
    EXPECT_NEAR(m_compass->dialSize[0], 150, 1e-3f);
    // Off a map with heroes the flag buttons are not made.
    EXPECT_EQ(m_compass->aiControl, nullptr);
}

TEST_F(CompassFrameTest, WithoutAnAgentOrAFocusMarkerTheCentreStays) {
    Paint();
    m_compass->centre[0] = 1234;
    m_compass->centre[1] = 5678;
    const FrameMsgRenderBegin tick{0.1f};
    Send(FRAME_MSG_RENDER_BEGIN, &tick, nullptr);
    EXPECT_EQ(m_compass->centre[0], 1234);
    EXPECT_EQ(m_compass->centre[1], 5678);
}

TEST_F(CompassFrameTest, QuestNoticesSetTheMarkerWithABurstAndHideIt) {
    Paint();
    CCompassTarget *target = m_compass->target;
    Quest(UI_MSG_QUEST_PLACED, 4, 2000, 3000);
    EXPECT_EQ(target->QuestId(), 4u);
    const FrameId burst = FrameGetChild(m_frame, COMPASS_CHILD_BURST);
    ASSERT_NE(burst, 0u);
    ASSERT_NE(CompassQuestEffectGet(burst), nullptr);
    // Set again while it runs: a new burst.
    CompassQuestEffectGet(burst)->age = 0.5f;
    Quest(UI_MSG_QUEST_ACTIVE_MOVED, 4, 2100, 3000);
    const FrameId again = FrameGetChild(m_frame, COMPASS_CHILD_BURST);
    ASSERT_NE(again, 0u);
    // The first burst was set to 0.5, so an age of 0 proves that it was replaced and not left
    // running.
    EXPECT_EQ(CompassQuestEffectGet(again)->age, 0.0f);
    // The burst follows the marker and ends after a second.
    const FrameMsgRenderBegin tick{0.3f};
    // Four ticks of 0.3 make 1.2 seconds, past the burst's one second, and the fifth is spare. The
    // child is looked up again after the compass's tick because that tick may have removed it.
    for (int i = 0; i < 5 && FrameGetChild(m_frame, COMPASS_CHILD_BURST); ++i) {
        Send(FRAME_MSG_RENDER_BEGIN, &tick, nullptr);
        if (const FrameId b = FrameGetChild(m_frame, COMPASS_CHILD_BURST))
            IFrameSend(FrameLookup(b), FRAME_MSG_RENDER_BEGIN, &tick, nullptr);
    }
    EXPECT_EQ(FrameGetChild(m_frame, COMPASS_CHILD_BURST), 0u);
    // Removing another quest leaves it; an infinite point hides it.
    const uint32_t other = 9;
    // This message carries the bare quest id, not a notice. The marker belongs to quest 4, so id 9
    // must not touch it.
    Send(UI_MSG_QUEST_REMOVED, &other, nullptr);
    EXPECT_EQ(target->questPoint[0], 2100);
    Quest(UI_MSG_QUEST_UPDATED, 4, INF, INF);
    EXPECT_EQ(target->questPoint[0], INF);
    Quest(UI_MSG_QUEST_PLACED, 4, 2000, 3000);
    const uint32_t same = 4;
    Send(UI_MSG_QUEST_REMOVED, &same, nullptr);
    EXPECT_EQ(target->questPoint[0], INF);
    EXPECT_EQ(FrameGetChild(m_frame, COMPASS_CHILD_BURST), 0u);
}

TEST_F(CompassFrameTest, FlagQueriesAnswerAndInfiniteMouseIsIgnored) {
    Paint();
    EXPECT_EQ(Reply(COMPASS_MSG_IS_PLACING), 0u);
    EXPECT_EQ(Reply(COMPASS_MSG_GET_MODE), COMPASS_FLAG_NONE);
    EXPECT_EQ(Reply(COMPASS_MSG_IS_FLAG_PLACED, 0), 0u);
    // Set in the object directly, which tests the answers of the two queries without going through
    // the placing code.
    m_compass->flagMode = 2;
    EXPECT_EQ(Reply(COMPASS_MSG_IS_PLACING), 1u);
    EXPECT_EQ(Reply(COMPASS_MSG_GET_MODE), 2u);
    // A flag drag ending where nothing took it leaves the mode.
    FrameMsgDrag drag{};
    drag.kind = 0;
    drag.accept = 0;
    Send(FRAME_MSG_DRAG_MOVE, &drag, nullptr);
    Send(FRAME_MSG_DRAG_END, &drag, nullptr);
    EXPECT_EQ(Reply(COMPASS_MSG_GET_MODE), COMPASS_FLAG_NONE);
    const FrameMsgMouse down{0, 0, INF, 50, 0, 1, 0};
    Send(FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    Send(FRAME_MSG_MOUSE_MOVE, &down, nullptr);
    Send(FRAME_MSG_MOUSE_UP, &down, nullptr);
    ASSERT_NE(m_compass->canvas, nullptr);
    EXPECT_EQ(m_compass->canvas->drawing, 0u);
    // A finite press inside the dial starts a stroke.
    const FrameMsgMouse inside{0, 0, 75, 90, 0, 1, 0};
    // (75, 90) is the exact middle of the dial from (0, 15) to (150, 165).
    Send(FRAME_MSG_MOUSE_DOWN, &inside, nullptr);
    EXPECT_EQ(m_compass->canvas->drawing, 1u);
}

}  // namespace
