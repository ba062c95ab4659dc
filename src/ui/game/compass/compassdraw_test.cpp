/*
 * Drives a compass canvas through strokes, pings, paths and painting, checking both its own state
 * and the messages that reach a loopback server. Mouse calls go straight to the canvas, while
 * server messages come back through the wire as frame notifications, which a listener frame hands
 * to it. Time stands still unless a test advances it, and sending, fading and expiry are seen only
 * after a following Update. The last test needs no fixture and checks the spline and clamp
 * arithmetic alone.
 */
#include "ui/game/compass/compassdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclirelay.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "mission/cli/mscliapi.h"

namespace {

using Words = std::vector<uint32_t>;

// ME is the agent the test controls and PLAYER its player number; tests that play another sender
// use different numbers, such as 42 or 9.
constexpr uint32_t ME = 7, PLAYER = 3;
constexpr float SIDE = 256.0f;
// A dial of 256 units whose strip translation is 28 (the 1.1 shape).
constexpr float RECT[4] = {0, 28, 256, 284};
constexpr float NORTH[2] = {0, 1};
constexpr float ORIGIN[2] = {0, 0};

// A frame procedure gets no pointer to the test, so the canvas reaches ListenerProc through this
// variable. SetUp fills it, and TearDown clears it before the canvas is destroyed.
CCompassCanvas *s_canvas;

// A frame that hands the canvas its notifications, as the compass does.
int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // OnNotify returns true for the codes it handles, even when it drops their content; other
    // messages go on to the default procedure.
    if (s_canvas && s_canvas->OnNotify(hdr->msgId, msg, nullptr))
        return 1;
    return FrameDefProc(hdr, msg, out);
}

// Set only while the painting test runs, and kept apart from s_canvas because that test makes a
// second canvas on a frame of its own.
CCompassCanvas *s_painted;

// A frame whose picture is the canvas's, as the compass paints it.
int32_t PainterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT && s_painted) {
        s_painted->Paint();
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// Client point of a dial offset (dial units from the centre, north up).
void At(float u, float v, float out[2]) {
    // The offset is a fraction of the dial's side, not world units: At(0.125, 0) gives x = 0.625 *
    // 256 = 160 and y = 28 + 128 = 156.
    out[0] = RECT[0] + (0.5f + u) * SIDE;
    out[1] = RECT[1] + (0.5f + v) * SIDE;
}

// Turns a world distance into the whole units a packed knot carries, rounding to nearest so that
// expected knots don't depend on truncation.
int32_t Wire(float world) {
    return int32_t(std::lround(world / COMPASS_WIRE_UNIT));
}

// The canvas of a compass on a game map, with the game server on loopback
// and the context clock driven by the test.
class CompassDrawTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The context clock has to be chosen before anything takes a time stamp, since the tests
        // advance that clock only.
        TimeSetModeContext();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        world->EnterControlled(ME, PLAYER);
        wire = std::make_unique<CharTestWire>();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        m_log = LogQueueCreate(0);
        listener = FrameCreate(0, 0, 0, ListenerProc, 0, u"Listener");
        // The listener must be registered for each code, as the notifications arrive by broadcast
        // and not addressed to a frame.
        for (uint32_t code : {COMPASS_NOTE_STROKE, COMPASS_NOTE_PING, COMPASS_NOTE_HERO_FLAG,
                              COMPASS_NOTE_PARTY_FLAG, COMPASS_NOTE_AGENT_PING})
            FrameRegisterMsg(listener, code);
        canvas = CCompassCanvas::Create(0, RECT, nullptr);
        s_canvas = canvas;
        canvas->Update(ORIGIN, NORTH);
        // Throws away what the setup logged, so a test that counts log lines sees only its own.
        RtlTestLogTake(m_log);
    }
    void TearDown() override {
        // Cleared first, so a notification raised during the rest of the teardown finds no canvas
        // and falls to FrameDefProc.
        s_canvas = nullptr;
        CCompassCanvas::Destroy(canvas);
        FrameDestroy(listener);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        TimeSetModeSystem();
        FrameTest::TearDown();
    }
    // Moves the clock on and runs one tick.
    void Tick(uint32_t ms) {
        // The clock moves before the update, so Update already sees the new time; the view stays
        // centred on the origin with north up.
        TimeAdvanceContext(ms);
        canvas->Update(ORIGIN, NORTH);
    }
    // Compass stroke messages the server got since the last call.
    std::vector<Words> Sent50() {
        // Received returns the whole history, so m_seen marks where the last call stopped.
        // Messages with other ids are passed over for good, and Sent50Records moves the same mark:
        // a message taken by one helper is not seen by the other.
        std::vector<Words> out;
        const std::vector<CharTestWire::Message> all = wire->Received();
        for (size_t i = m_seen; i < all.size(); ++i) {
            if (all[i].id != 50)
                continue;
            Words w(all[i].record.size() / 4);
            std::memcpy(w.data(), all[i].record.data(), w.size() * 4);
            out.push_back(w);
        }
        m_seen = all.size();
        return out;
    }
    // Encodes the expected message with the client's own send table, so a test can compare the
    // whole record and not just chosen words.
    static CharTestRecord Stroke50(uint32_t id, std::vector<uint32_t> knots) {
        return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, 50, {id, std::move(knots)});
    }
    std::vector<CharTestRecord> Sent50Records() {
        std::vector<CharTestRecord> out;
        const std::vector<CharTestWire::Message> all = wire->Received();
        for (size_t i = m_seen; i < all.size(); ++i)
            if (all[i].id == 50)
                out.push_back(all[i].record);
        m_seen = all.size();
        return out;
    }
    // The server forwards another player's stroke (message 146).
    void Receive(uint32_t sender, uint32_t strokeId, std::vector<std::pair<int32_t, int32_t>> points) {
        // The stroke is delivered within Send, so callers look at the canvas right after this
        // without a tick. The ASSERT ends only this helper, not the test that called it.
        std::vector<uint32_t> knots;
        for (auto [x, y] : points)
            knots.push_back(CharCliMsgPackKnot(x, y));
        ASSERT_TRUE(wire->Send(CharTestRecv(146, {sender, strokeId, std::move(knots)})));
    }
    // Counts the points with an intensity above zero as the last Update left them, so call it
    // after a tick.
    uint32_t Lit() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < canvas->m_intensities.Count(); ++i)
            n += canvas->m_intensities[i] > 0 ? 1 : 0;
        return n;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    CCompassCanvas *canvas = nullptr;
    FrameId listener = 0;
    HLogQueue m_log = nullptr;
    // Index of the first received message that neither Sent50 nor Sent50Records has looked at.
    size_t m_seen = 0;
};

TEST_F(CompassDrawTest, ADrawnStrokeReachesTheServerAsMessage50WithEachPoint) {
    float p[2];
    At(0, 0, p);
    canvas->OnMouseDown(p);
    TimeAdvanceContext(30);
    At(0.125f, 0, p);
    canvas->OnMouseMove(p);
    TimeAdvanceContext(10);
    At(0.125f, 0.0625f, p);
    // Only 10 ms have passed since the last move, so the position at 0.0625 gets no knot of its
    // own and is missing from the message expected below.
    canvas->OnMouseMove(p);  // within 25 ms: moves the last point
    TimeAdvanceContext(30);
    At(0.125f, 0.125f, p);
    canvas->OnMouseMove(p);
    canvas->OnMouseUp(p);
    // The mouse calls only queue points; the message leaves from Update.
    EXPECT_TRUE(Sent50Records().empty());

    Tick(250);
    const int32_t d = Wire(0.125f * COMPASS_DIAL_WORLD);
    const std::vector<CharTestRecord> sent = Sent50Records();
    // Four knots are expected: the start, the point at 30 ms, the point at 70 ms and the release.
    // The last two are equal because the button came up where the last move ended.
    ASSERT_EQ(sent.size(), 1u);
    // The first stroke takes id 7; the start point goes first, the release last.
    EXPECT_EQ(sent[0], Stroke50(7, {CharCliMsgPackKnot(0, 0), CharCliMsgPackKnot(d, 0), CharCliMsgPackKnot(d, d),
                                    CharCliMsgPackKnot(d, d)}));
    EXPECT_EQ(canvas->pending.Count(), 0u);
    EXPECT_EQ(canvas->PingCount(), 0u);
    EXPECT_EQ(canvas->FindStroke(COMPASS_SENDER_LOCAL, 7)->points.Count(), 4u);
}

TEST_F(CompassDrawTest, ASlowFrameSendsItsPointsInBatchesOfSixteen) {
    float p[2];
    At(0, 0, p);
    canvas->OnMouseDown(p);
    // No tick while 20 points gather: 21 pending with the start point.
    for (int i = 1; i <= 20; ++i) {
        // Steps of 30 ms are longer than the 25 ms limit, so each move adds a point instead of
        // shifting the last one.
        TimeAdvanceContext(30);
        At(0.01f * float(i), 0, p);
        canvas->OnMouseMove(p);
    }
    Tick(1);
    const std::vector<Words> sent = Sent50();
    // One Update sends everything that is pending: 21 points become a message of 16 and one of 5,
    // both under the same stroke id.
    ASSERT_EQ(sent.size(), 2u);
    // {50, stroke id, count, knots...}
    EXPECT_EQ(sent[0][1], 7u);
    EXPECT_EQ(sent[0][2], 16u);
    EXPECT_EQ(sent[1][1], 7u);
    EXPECT_EQ(sent[1][2], 5u);
    // {50, id, count, 16 knot slots}: the last point is the fifth.
    EXPECT_EQ(sent[1][3 + 4], CharCliMsgPackKnot(Wire(0.2f * COMPASS_DIAL_WORLD), 0));
    EXPECT_EQ(canvas->pending.Count(), 0u);
}

TEST_F(CompassDrawTest, AClickPingsAtOnceAndGoesOutAsAOnePointStroke) {
    float p[2];
    At(0.1f, 0, p);
    canvas->OnMouseDown(p);
    canvas->OnMouseUp(p);
    // The ping shows before any tick, and the click leaves no stroke behind on the local canvas.
    EXPECT_EQ(canvas->PingCount(), 1u);
    EXPECT_EQ(canvas->pings[0].colour, COMPASS_COLOUR_CLICK);
    EXPECT_EQ(canvas->StrokeCount(), 0u);
    // While the click waits to be sent no new stroke starts.
    canvas->OnMouseDown(p);
    EXPECT_EQ(canvas->drawing, 0u);
    Tick(250);
    const std::vector<Words> sent = Sent50();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 1u);
    // Its id went back to the queue's end: the next stroke takes 6.
    canvas->OnMouseDown(p);
    // Ids are taken from the front of a queue that starts with 7 and then 6. The id 7 is free
    // again after the click went out, but it waits behind the others.
    EXPECT_EQ(canvas->ownStrokeId, 6u);
}

TEST_F(CompassDrawTest, ReceivedPointsAppearEvery25MsAndFadeFiveSecondsAfterArrival) {
    Receive(42, 3, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    CCompassStroke *stroke = canvas->FindStroke(42, 3);
    ASSERT_NE(stroke, nullptr);
    ASSERT_EQ(stroke->points.Count(), 4u);
    // At 0 ms no point is lit, and each further 25 ms lights one more, up to all four at 100 ms.
    // The loop advances the clock once more at its end, so the second batch arrives at 125 ms.
    for (uint32_t k = 0; k <= 4; ++k) {
        canvas->Update(ORIGIN, NORTH);
        EXPECT_EQ(Lit(), k) << k * 25 << " ms";
        TimeAdvanceContext(25);
    }
    // A second batch extends the stroke, even as one point.
    Receive(42, 3, {{40, 0}});
    EXPECT_EQ(stroke->points.Count(), 5u);
    EXPECT_EQ(canvas->PingCount(), 0u);
    // Takes the clock to 4999 ms, just short of the first batch's five seconds.
    Tick(4999 - 125);
    EXPECT_EQ(stroke->points.Count(), 5u);
    EXPECT_GT(canvas->m_intensities[0], 0.0f);
    Tick(2);  // 5001 ms after the first batch
    // Each batch ages from its own arrival: the four points from 0 ms are gone at 5001 ms, while
    // the one from 125 ms stays.
    EXPECT_EQ(stroke->points.Count(), 1u);
    // At 5126 ms the last point is older than five seconds too, and a stroke without points is
    // removed.
    Tick(125);
    EXPECT_EQ(canvas->FindStroke(42, 3), nullptr);
    EXPECT_EQ(canvas->StrokeCount(), 0u);
}

// A single point makes a ping only if its sender has no stroke with that id; the test above shows
// one extending a stroke that exists.
TEST_F(CompassDrawTest, AOnePointStrokeOfANewSenderIsARedPing) {
    Receive(42, 5, {{12, -4}});
    EXPECT_EQ(canvas->StrokeCount(), 0u);
    ASSERT_EQ(canvas->PingCount(), 1u);
    EXPECT_EQ(canvas->pings[0].colour, COMPASS_COLOUR_CLICK);
    EXPECT_FLOAT_EQ(canvas->pings[0].x, 12 * COMPASS_WIRE_UNIT);
    EXPECT_FLOAT_EQ(canvas->pings[0].y, -4 * COMPASS_WIRE_UNIT);
}

TEST_F(CompassDrawTest, EightPingsAtMostEachLivingThreeSeconds) {
    // Nine are added but only eight kept: the ninth is dropped and doesn't push out an older one.
    for (int i = 0; i < 9; ++i)
        canvas->AddPointPing(float(i), 0, 0xFF00FF00);
    EXPECT_EQ(canvas->PingCount(), COMPASS_PINGS);
    // The server's ping notification is dropped as well while eight show.
    ASSERT_TRUE(wire->Send(CharTestRecv(147, {CharCliMsgPackKnot(1, 1), 0xFF0000FF})));
    EXPECT_EQ(canvas->PingCount(), COMPASS_PINGS);
    // A ping still lives at exactly 3000 ms and ends at 3001, so the age must exceed the limit.
    Tick(3000);
    EXPECT_EQ(canvas->PingCount(), COMPASS_PINGS);
    Tick(1);
    EXPECT_EQ(canvas->PingCount(), 0u);
    ASSERT_TRUE(wire->Send(CharTestRecv(147, {CharCliMsgPackKnot(2, 3), 0xFF0000FF})));
    ASSERT_EQ(canvas->PingCount(), 1u);
    EXPECT_EQ(canvas->pings[0].colour, 0xFF0000FFu);
    EXPECT_FLOAT_EQ(canvas->pings[0].y, 3 * COMPASS_WIRE_UNIT);
}

TEST_F(CompassDrawTest, AnAgentPingFollowsItsAgentUntilItLeaves) {
    world->SetMakesViews(true);
    world->Enter(40, CHAR_CLASS_MONSTER_BASE + 4, 0, 700, -300);
    // The second word is the agent to follow. Its position, not the notice, gives the ping its
    // place.
    const uint32_t notice[2] = {0, 40};
    FrameBroadcastMsg(COMPASS_NOTE_AGENT_PING, notice, nullptr);
    ASSERT_EQ(canvas->PingCount(), 1u);
    EXPECT_EQ(canvas->pings[0].followsAgent, 1u);
    EXPECT_FLOAT_EQ(canvas->pings[0].x, 700.0f);
    world->Leave(40);
    // The ping goes at the next Update, when its agent can no longer be found.
    Tick(16);
    EXPECT_EQ(canvas->PingCount(), 0u);
    // An agent nobody knows gets no ping.
    FrameBroadcastMsg(COMPASS_NOTE_AGENT_PING, notice, nullptr);
    EXPECT_EQ(canvas->PingCount(), 0u);
}

TEST_F(CompassDrawTest, AStrokeBeyondTheDialRunsAlongItsRim) {
    // 20000 world units east and north: far outside the dial.
    Receive(9, 1, {{0, 0}, {208, 0}, {208, 208}});
    Tick(100);
    ASSERT_EQ(canvas->m_points.Count(), 3u);
    const float r = COMPASS_STROKE_RADIUS * SIDE;
    for (uint32_t i = 1; i < 3; ++i) {
        // m_points is measured within the dial, with the centre at 128, 128; the strip translation
        // of 28 is not in it.
        const float dx = canvas->m_points[i].x - SIDE / 2, dy = canvas->m_points[i].y - SIDE / 2;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), r, 0.01f) << i;
    }
    EXPECT_NEAR(canvas->m_points[1].y, SIDE / 2, 0.01f);
    // Three knots: 3 + 3 x 2 samples, two vertices each; 24 indices a segment.
    EXPECT_EQ(canvas->vertexCount, 2u * 9u);
    EXPECT_EQ(canvas->indexCount, 48u);
}

TEST_F(CompassDrawTest, ThePathStrokeIsReplacedWhole) {
    const float first[4] = {0, 0, 500, 0};
    // The count is in points, so the array holds two floats for each.
    canvas->SetPath(2, first);
    const float second[6] = {0, 0, 0, 500, 0, 900};
    canvas->SetPath(3, second);
    CCompassStroke *path = canvas->FindStroke(COMPASS_SENDER_PATH, COMPASS_SENDER_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->points.Count(), 3u);
    EXPECT_EQ(path->colour, COMPASS_COLOUR_PATH);
    EXPECT_EQ(canvas->StrokeCount(), 1u);
    Tick(16);
    // After 16 ms all three points are lit, where a received stroke would still show none: the
    // path doesn't use the 25 ms reveal.
    EXPECT_EQ(Lit(), 3u);
}

TEST_F(CompassDrawTest, BadStrokeNoticesAreLoggedAndDropped) {
    const int32_t pairs[2] = {1, 2};
    // The fields are sender, stroke id, point count and points. The array holds one pair only, so
    // the first row has to be refused by its count before its points are read.
    const UiMinimapDrawing rows[] = {
        {1, 2, 17, pairs},    // more than a message holds
        {1, 2, 2, nullptr},   // points missing
        {0, 7, 1, pairs},     // the own strokes' sender
        {0xFFFFFFFF, 0xFFFFFFFF, 1, pairs},  // the path's
    };
    for (const UiMinimapDrawing &n : rows)
        EXPECT_TRUE(canvas->OnNotify(COMPASS_NOTE_STROKE, &n, nullptr));
    EXPECT_TRUE(canvas->OnNotify(COMPASS_NOTE_PING, nullptr, nullptr));
    EXPECT_EQ(canvas->StrokeCount(), 0u);
    EXPECT_EQ(canvas->PingCount(), 0u);
    const std::vector<std::string> log = RtlTestLogTake(m_log);
    // One line for each of the four rows and one for the ping without data.
    EXPECT_EQ(log.size(), 5u);
    // A code the canvas doesn't know returns false, which lets ListenerProc pass it on.
    EXPECT_FALSE(canvas->OnNotify(0x10000001, nullptr, nullptr));
}

TEST_F(CompassDrawTest, StripsPaintBelowThePingsAndFlagIcons) {
    const FrameId painter = FrameCreate(0, 0, 0, PainterProc, 0, u"Painter");
    FrameSetRect(painter, {0, 0}, {256, 284});
    CCompassCanvas *painted = CCompassCanvas::Create(painter, RECT, nullptr);
    s_painted = painted;
    painted->AddPointPing(100, 100, COMPASS_COLOUR_CLICK);
    const float path[4] = {0, 0, 2000, 0};
    painted->SetPath(2, path);
    // Update builds the models that Paint hands over, so it comes before the frame is invalidated
    // and its content updated.
    painted->Update(ORIGIN, NORTH);
    FrameInvalidate(painter);
    FrameLayoutUpdate();
    FrameContentUpdate(0);
    const HGrModel *models = nullptr;
    ASSERT_NE(painted->stripModel, nullptr);
    ASSERT_NE(painted->pings[0].markerModel, nullptr);
    // The strip is one model on layer 4 and the ping's models are on layer 8; the loop below
    // checks that nothing strays onto other layers.
    EXPECT_EQ(FrameContentGetModels(painter, 4, &models), 1u);
    const uint32_t top = FrameContentGetModels(painter, 8, &models);
    // The ripple may have no model at this moment, so the count follows what the ping really
    // holds.
    EXPECT_EQ(top, (painted->pings[0].rippleModel ? 1u : 0u) + (painted->pings[0].markerModel ? 1u : 0u));
    for (uint32_t layer : {0u, 1u, 2u, 3u, 5u, 6u, 9u})
        EXPECT_EQ(FrameContentGetModels(painter, layer, &models), 0u) << layer;
    s_painted = nullptr;
    CCompassCanvas::Destroy(painted);
    FrameDestroy(painter);
}

TEST(CompassDrawSplineTest, TheSegmentRunsThroughItsKnotsAndTheClampKeepsToTheDisc) {
    const CompassDialPoint p[4] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}};
    CompassDialPoint c[4];
    CompassSplineSegment(p[0], p[1], p[2], p[3], c);
    // The segment runs from p1 to p2. With the parameter at 1 the cubic is the sum of its four
    // coefficients, which must give p2, here (2, 1).
    EXPECT_FLOAT_EQ(c[0].x + c[1].x + c[2].x + c[3].x, 2.0f);
    EXPECT_FLOAT_EQ(c[0].y + c[1].y + c[2].y + c[3].y, 1.0f);
    EXPECT_FLOAT_EQ(c[2].x, 1.0f);  // (p2 - p0) / 2
    const CompassDialPoint in = CompassClampToDisc({1, 1}, {0, 0}, 2);
    EXPECT_FLOAT_EQ(in.x, 1.0f);
    // The point (3, 4) is 5 from the centre, so a radius of 2 scales it by 2/5 to (1.2, 1.6). The
    // point (1, 1) above lies inside and comes back unchanged.
    const CompassDialPoint out = CompassClampToDisc({3, 4}, {0, 0}, 2);
    EXPECT_FLOAT_EQ(out.x, 1.2f);
    EXPECT_FLOAT_EQ(out.y, 1.6f);
}

}  // namespace
