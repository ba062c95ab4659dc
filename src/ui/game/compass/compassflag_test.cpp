/*
 * Runs the hero and party flags end to end. Key presses, drops and mouse events go in through the
 * CompassFlag functions, and the tests read back the flag mode, the pictures and the messages that
 * reached a loopback server. In the other direction the server's flag messages pass through the
 * frame procedure to the canvas's icons. The fixture puts the compass together by hand on a bare
 * frame, whose procedure finds it through one file-wide pointer. Key timing depends on the tests
 * advancing the frame timers themselves.
 */
#include "ui/game/compass/compassflag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/game/compass/compassmarker.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t ME = 7, PLAYER = 3;
// Flag n belongs to HERO_AGENTS[n - 1], so flag 2 goes to agent 22.
constexpr uint32_t HERO_AGENTS[3] = {21, 22, 23};
constexpr float SIDE = 256.0f;
// The dial starts 28 units above the frame's bottom edge, so points on the dial add RECT[1] while
// points on the button ring do not.
constexpr float RECT[4] = {0, 28, 256, 284};

// Null except between the end of SetUp and the start of TearDown. Messages the frame gets while it
// is built or torn down then fall through to the default handling instead of reaching a half-made
// compass.
CCompass *s_compass;

// Timers and the flag notifications, as the compass hands them on.
int32_t CompassLikeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (s_compass && hdr->msgId == FRAME_MSG_TIMER) {
        CompassFlagOnTimer(s_compass, static_cast<const FrameMsgTimer *>(msg)->code);
        return 1;
    }
    if (s_compass && s_compass->canvas && s_compass->canvas->OnNotify(hdr->msgId, msg, s_compass->markers))
        return 1;
    return FrameDefProc(hdr, msg, out);
}

float Bits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// A compass on a game map with three heroes, its flag messages going to the
// game server on loopback; the context clock and the frame timers are the
// test's.
class CompassFlagTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        TimeSetModeContext();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        world->EnterControlled(ME, PLAYER);
        wire = std::make_unique<CharTestWire>();
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t values[8] = {i + 1, 10};
            CharCliHeroDataAdd(values, 0, nullptr, nullptr, u"Hero");
            CharCliHeroActivate(i + 1, HERO_AGENTS[i], 0, 0);
        }
        m_log = LogQueueCreate(0);
        compass.frame = FrameCreate(0, 0, 13, CompassLikeProc, 0, u"Compass");
        for (uint32_t code : {COMPASS_NOTE_HERO_FLAG, COMPASS_NOTE_PARTY_FLAG})
            FrameRegisterMsg(compass.frame, code);
        compass.aiControl = CCompassAiControl::Create(SIDE, nullptr);
        compass.canvas = CCompassCanvas::Create(compass.frame, RECT, nullptr);
        const float centre[2] = {0, 0}, north[2] = {0, 1};
        compass.canvas->Update(centre, north);
        s_compass = &compass;
        RtlTestLogTake(m_log);
    }
    void TearDown() override {
        s_compass = nullptr;
        CCompassCanvas::Destroy(compass.canvas);
        CCompassAiControl::Destroy(compass.aiControl);
        FrameDestroy(compass.frame);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        TimeSetModeSystem();
        FrameTest::TearDown();
    }
    // Flag messages (29, 30) the server got since the last call.
    std::vector<Words> Flags() {
        std::vector<Words> out;
        // Received gives everything since the wire was made, so m_seen marks where the last call
        // stopped. A second call in a row comes back empty.
        const std::vector<CharTestWire::Message> all = wire->Received();
        for (size_t i = m_seen; i < all.size(); ++i) {
            if (all[i].id != 29 && all[i].id != 30)
                continue;
            // Word 0 is the message id. A hero's flag (29) goes on with agent, x, y and plane, the
            // party's (30) directly with x and y.
            Words w(all[i].record.size() / 4);
            std::memcpy(w.data(), all[i].record.data(), w.size() * 4);
            out.push_back(w);
        }
        m_seen = all.size();
        return out;
    }
    // The server moves a hero's flag (message 102) or the party flag (103).
    void ServerHeroFlag(uint32_t agent, float x, float y) {
        ASSERT_TRUE(wire->Send(CharTestRecv(102, {agent, CharTestBits(x), CharTestBits(y), 0})));
    }
    void ServerPartyFlag(float x, float y) {
        ASSERT_TRUE(wire->Send(CharTestRecv(103, {CharTestBits(x), CharTestBits(y), 0})));
    }
    void Key(uint32_t flag) { CompassFlagOnKey(&compass, flag); }
    void Wait(float seconds) { FrameTimersAdvance(seconds); }
    // A client point of the ring at a cosine (below the dial's middle).
    static void RingPoint(float cosine, float out[2]) {
        // The point lies sqrt(0.18), about 0.424, of the side from the centre. Cosine 0.2 gives x
        // = (0.5 + 0.085) * 256, about 150, and y = (0.5 - 0.416) * 256, about 22.
        const float r = std::sqrt(0.18f);
        out[0] = (0.5f + r * cosine) * SIDE;
        out[1] = (0.5f - r * std::sqrt(1 - cosine * cosine)) * SIDE;
    }

    CCompass compass;
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    size_t m_seen = 0;
};

// A first press has to wait, as its meaning depends on whether a second one follows within
// COMPASS_FLAG_KEY_SECONDS. The waits of 0.19 and 0.02 end just before and just after that limit
// of 0.2 seconds.
TEST_F(CompassFlagTest, AHeroKeyOncePlacesAfterAFifthOfASecondTwiceClearsAPlacedFlag) {
    Key(2);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    Wait(0.19f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    Wait(0.02f);
    EXPECT_EQ(compass.flagMode, 2u);
    EXPECT_EQ(compass.dragStart, 1u);
    // The same key once more while placing leaves the mode.
    compass.dragStart = 0;
    Key(2);
    Wait(0.25f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);

    // Twice quickly with no flag placed: nothing at all.
    Key(2);
    // 0.1 seconds is inside the limit, so the next press makes a double press; the wait of 0.5
    // then shows that no late single press follows.
    Wait(0.1f);
    Key(2);
    Wait(0.5f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    EXPECT_TRUE(Flags().empty());

    // Twice quickly with hero 2's flag placed: it is cleared.
    ServerHeroFlag(HERO_AGENTS[1], 100, 200);
    ASSERT_TRUE(CompassIsFlagPlaced(2));
    Key(2);
    Wait(0.1f);
    Key(2);
    Wait(0.5f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    const std::vector<Words> sent = Flags();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 29u);
    EXPECT_EQ(sent[0][1], HERO_AGENTS[1]);
    // An infinite point is how a flag is taken off the map, so a clear is an ordinary flag
    // message.
    EXPECT_TRUE(std::isinf(Bits(sent[0][2])));
    EXPECT_TRUE(std::isinf(Bits(sent[0][3])));
}

TEST_F(CompassFlagTest, FlagsAreSentOnlyOnAGameMap) {
    // {world point 71, flag}: the party flag goes as 30, a hero's as 29.
    compass.flagMode = 0;
    CompassPlaceFlagAtPoint(&compass, 300, -400);
    compass.flagMode = 3;
    CompassPlaceFlagAtPoint(&compass, 10, 20);
    std::vector<Words> sent = Flags();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], 30u);
    EXPECT_FLOAT_EQ(Bits(sent[0][1]), 300.0f);
    EXPECT_FLOAT_EQ(Bits(sent[0][2]), -400.0f);
    EXPECT_EQ(sent[1][0], 29u);
    EXPECT_EQ(sent[1][1], HERO_AGENTS[2]);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);

    // The three heroes are still active, so it is the map alone that takes the flags away.
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    for (uint32_t f = 0; f < 4; ++f)
        EXPECT_FALSE(CCompassAiControl::IsAvailable(f)) << f;
    // The mode is forced here, past the availability check, to show that the send itself is held
    // back too; the mode must still end.
    compass.flagMode = 1;
    CompassPlaceFlagAtPoint(&compass, 10, 20);
    Key(1);
    Wait(0.5f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    EXPECT_TRUE(Flags().empty());
}

TEST_F(CompassFlagTest, ADropInsideTheDrawingCircleSendsItsWorldPointOutsideNothing) {
    compass.flagMode = 1;
    // A quarter of the dial east of the centre, north up: 0.25 x 11076.9 units.
    const float inside[2] = {0.75f * SIDE, RECT[1] + 0.5f * SIDE};
    CompassFlagOnDrop(&compass, inside, false);
    std::vector<Words> sent = Flags();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], HERO_AGENTS[0]);
    EXPECT_NEAR(Bits(sent[0][2]), 0.25f * COMPASS_DIAL_WORLD, 0.5f);
    EXPECT_NEAR(Bits(sent[0][3]), 0.0f, 0.5f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);

    compass.flagMode = 1;
    const float outside[2] = {0.95f * SIDE, RECT[1] + 0.5f * SIDE};
    CompassFlagOnDrop(&compass, outside, false);
    EXPECT_TRUE(Flags().empty());
    // A double click clears every flag.
    ServerPartyFlag(5, 5);
    // This point was refused a moment ago, so the double click does not depend on where it lands.
    // One message is expected because flag 1, though sent above, never came back from the server
    // and does not count as placed.
    CompassFlagOnDrop(&compass, outside, true);
    sent = Flags();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 30u);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
}

TEST_F(CompassFlagTest, TheRingButtonsFollowTheCosineAndTheClearButtonNeedsAPlacedFlag) {
    // The buttons lie 0.3 apart in cosine, 0 to 3 from left to right. The clear button has its
    // place at 0.7, but no flag is placed yet, so that point counts as empty.
    const struct {
        float cosine;
        uint32_t button;
    } rows[] = {
        {-0.4f, 0}, {-0.1f, 1}, {0.2f, 2}, {0.5f, 3}, {0.7f, COMPASS_FLAG_NONE}, {-0.6f, COMPASS_FLAG_NONE},
    };
    float p[2];
    for (const auto &row : rows) {
        RingPoint(row.cosine, p);
        EXPECT_EQ(compass.aiControl->ButtonAt(p), row.button) << row.cosine;
    }
    // Inside the ring and in its upper half there is no button.
    const float middle[2] = {0.5f * SIDE, 0.45f * SIDE};
    EXPECT_EQ(compass.aiControl->ButtonAt(middle), COMPASS_FLAG_NONE);
    // 0.4 of the side above the centre is close to the ring's radius, so it is the upper half that
    // rules this point out.
    const float above[2] = {0.5f * SIDE, 0.9f * SIDE};
    EXPECT_EQ(compass.aiControl->ButtonAt(above), COMPASS_FLAG_NONE);

    ServerPartyFlag(5, 5);
    RingPoint(0.7f, p);
    EXPECT_EQ(compass.aiControl->ButtonAt(p), COMPASS_BUTTON_CLEAR);
    EXPECT_EQ(compass.aiControl->ClearImage(), 24u);
    // Up on the clear button clears the placed flag and leaves the mode.
    compass.flagMode = 2;
    CompassFlagOnMouseUp(&compass, p);
    const std::vector<Words> sent = Flags();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 30u);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);
    // Up on a hero button enters its mode and starts the drag.
    RingPoint(0.2f, p);
    CompassFlagOnMouseUp(&compass, p);
    EXPECT_EQ(compass.flagMode, 2u);
    EXPECT_EQ(compass.dragStart, 1u);
}

TEST_F(CompassFlagTest, ButtonPicturesShowWhatEachFlagCanDo) {
    ServerHeroFlag(HERO_AGENTS[0], 1, 1);
    // A picture is its row's start plus the button number, four pictures to a row: 0 plain, 4
    // hovered, 8 placed, 12 hovered and in its mode, 16 in its mode, 20 not available. Button 2,
    // hovered in mode 2, gives 14.
    compass.aiControl->hoveredButton = 2;
    EXPECT_EQ(compass.aiControl->ButtonImage(0, 3), 0u);        // plain
    EXPECT_EQ(compass.aiControl->ButtonImage(1, 3), 8u + 1);    // placed
    EXPECT_EQ(compass.aiControl->ButtonImage(2, 3), 4u + 2);    // hovered
    EXPECT_EQ(compass.aiControl->ButtonImage(3, 3), 16u + 3);   // the mode
    EXPECT_EQ(compass.aiControl->ButtonImage(2, 2), 12u + 2);   // hovered and the mode
    CharCliHeroDeactivate(HERO_AGENTS[2]);
    EXPECT_EQ(compass.aiControl->ButtonImage(3, 8), 20u + 3);   // no third hero
}

TEST_F(CompassFlagTest, FlagIconsFollowTheServerAndAnUnlistedHeroIsIgnored) {
    ServerHeroFlag(HERO_AGENTS[2], 700, 0);
    ServerPartyFlag(-50, 60);
    // The icons are indexed by flag number, with the party at 0. Flag 1 got no message and stays
    // at infinity, the mark of an icon that is not shown.
    EXPECT_FLOAT_EQ(compass.canvas->icons[3].x, 700.0f);
    EXPECT_FLOAT_EQ(compass.canvas->icons[0].y, 60.0f);
    EXPECT_TRUE(std::isinf(compass.canvas->icons[1].x));
    ServerPartyFlag(INFINITY, INFINITY);
    EXPECT_TRUE(std::isinf(compass.canvas->icons[0].x));
    // Half a point cannot stand on the dial: the icon goes.
    ServerHeroFlag(HERO_AGENTS[2], 700, INFINITY);
    EXPECT_TRUE(std::isinf(compass.canvas->icons[3].x));

    // The notice of an agent the character client does not list as a hero.
    struct {
        uint32_t agent;
        AgentPoint point;
    } stray{99, {5, 5, 0, 0}};
    // An ignored notice still counts as handled, so it does not go on to the default procedure.
    EXPECT_TRUE(compass.canvas->OnNotify(COMPASS_NOTE_HERO_FLAG, &stray, nullptr));
    for (const CompassFlagIcon &icon : compass.canvas->icons)
        EXPECT_NE(icon.x, 5.0f);
    size_t ignored = 0;
    for (const std::string &line : RtlTestLogTake(m_log))
        ignored += line.find("agent 99 ignored: not a listed hero") != std::string::npos;
    EXPECT_EQ(ignored, 1u);
}

}  // namespace

namespace {

TEST_F(CompassFlagTest, HeroesFourToSevenArePlacedByKeysAndShowTheFirstHerosPicture) {
    for (uint32_t hero = 4; hero <= 5; ++hero) {
        const uint32_t values[8] = {hero, 10};
        CharCliHeroDataAdd(values, 0, nullptr, nullptr, u"Hero");
        CharCliHeroActivate(hero, 20 + hero * 2, 0, 0);  // agents 28 and 30
    }
    Key(5);
    Wait(0.25f);
    EXPECT_EQ(compass.flagMode, 5u);
    // Reset by hand, or Key(6) would be tried while flag 5 is still being placed.
    compass.flagMode = COMPASS_FLAG_NONE;
    Key(6);  // no sixth hero
    Wait(0.25f);
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);

    ServerHeroFlag(30, 400, 400);
    EXPECT_FLOAT_EQ(compass.canvas->icons[5].x, 400.0f);
    EXPECT_EQ(compass.canvas->icons[5].image, 1u);
    ServerHeroFlag(HERO_AGENTS[2], 400, 400);
    EXPECT_EQ(compass.canvas->icons[3].image, 3u);
}

}  // namespace

namespace {

TEST_F(CompassFlagTest, ADropOnAMarkerSendsItsPointAndAFlagNearOneShowsTheSecondRow) {
    // A compass marker shown whatever is explored, 2000 units east.
    const uint32_t flags = COMPASS_MARKER_FLAG_COMPASS | COMPASS_MARKER_FLAG_ALWAYS;
    ASSERT_TRUE(wire->Send(CharTestRecv(141, {5, CharTestBits(2000), CharTestBits(0), 3, 0, flags, 0, u"Gate"})));
    CCompassMarkers markers(RECT);
    compass.markers = &markers;
    const float centre[2] = {0, 0}, north[2] = {0, 1};
    markers.Update(centre, north);
    // 2000 units are about 0.18 of a dial 11076.9 units wide, so the marker stands near x = 0.68 *
    // 256, about 174.
    const float at[2] = {(0.5f + 2000 * COMPASS_DIAL_SCALE) * SIDE, RECT[1] + 0.5f * SIDE};
    ASSERT_EQ(markers.FindAt(at, nullptr), 5u);

    compass.flagMode = 2;
    CompassFlagOnDrop(&compass, at, false);
    const std::vector<Words> sent = Flags();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], HERO_AGENTS[1]);
    // This is the marker's own x, not one worked back from the client point, for which the dial
    // test allows half a unit of error.
    EXPECT_FLOAT_EQ(Bits(sent[0][2]), 2000.0f);
    EXPECT_EQ(sent[0][4], 3u);  // the marker's plane
    EXPECT_EQ(compass.flagMode, COMPASS_FLAG_NONE);

    // About 112 units from the marker, near enough for the second row of pictures, which starts 4
    // later. Flag 1 below stands 5000 units off and keeps its plain picture.
    ServerHeroFlag(HERO_AGENTS[1], 2100, 50);
    EXPECT_EQ(compass.canvas->icons[2].image, 2u + 4);
    ServerHeroFlag(HERO_AGENTS[0], -3000, 0);
    EXPECT_EQ(compass.canvas->icons[1].image, 1u);
    // The markers object ends with this scope, while the compass lives on until TearDown.
    compass.markers = nullptr;
}

}  // namespace
